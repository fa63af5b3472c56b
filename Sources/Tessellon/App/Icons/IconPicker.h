// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Controller/WidgetEditing.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class CurrentIcon;
class IconChoices;
class IconDraft;
class TessButton;

// The widget editor's icon row: the widget's current icon and a button that opens the chooser, in
// which the user makes a symbol icon on a named gradient, takes a picture from a file, or removes
// the icon. It changes the widget only through the controller's editing (which writes the file
// into the widget's own folder and names it in widget.json) and reports a failure as one
// sentence through `problem`. A symbol tile is encoded and a chosen file read (at most 20 MB of
// it) on a worker thread; only the latest of these is used. Main thread only.
class IconPicker : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int64_t maxImageBytes = 20 * 1024 * 1024;

    IconPicker(widgets::WidgetController& widgets, std::string id, std::function<void(const QString&)> problem,
        QWidget* parent = nullptr);
    ~IconPicker() override;

    bool isPicking() const;
    IconDraft& draft() { return *m_draft; }
    IconChoices* choices() const { return m_choices; }
    CurrentIcon* current() const { return m_current; }
    TessButton* button() const { return m_button; }
    // The open panel while it is open.
    QFileDialog* openPanel() const { return m_panel; }

    // The actions of the chooser's buttons.
    void open();
    void use();
    void chooseImage();
    void remove();

signals:
    // A tile was encoded or a chosen file read, and handed on (or refused); for those who wait on
    // the worker.
    void handled();
    // The widget's icon was written.
    void changed();

private:
    void refresh();
    void readImage(const QString& path);
    void save(const std::optional<widgets::WidgetEditing::Icon>& icon);
    std::optional<std::string> iconName() const;

    widgets::WidgetController& m_widgets;
    widgets::WidgetEditing m_editing;
    std::string m_id;
    std::function<void(const QString&)> m_problem;
    IconDraft* m_draft;
    CurrentIcon* m_current;
    TessButton* m_button;
    IconChoices* m_choices;
    QPointer<QFileDialog> m_panel;
    std::uint64_t m_latest = 0; // the tile or file whose result is still wanted
};

} // namespace tessellon::app
