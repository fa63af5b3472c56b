// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <string>

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class TessButton;

// Shows the shortcut in force for a widget id (or "switch.previous"/"switch.next") and lets the
// user record another ("Record Shortcut", "Press keys…" while the controller records for this
// id) or remove it. Keeps no state: the controller holds the recording and the shortcuts.
class ShortcutButton : public QWidget {
    Q_OBJECT

public:
    ShortcutButton(widgets::WidgetController& widgets, std::string id, QWidget* parent = nullptr);

    // What the main button says now.
    QString label() const;
    bool recording() const;
    bool showsRemove() const;
    TessButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    widgets::WidgetController& m_widgets;
    std::string m_id;
    TessButton* m_button;
    QWidget* m_remove;
};

} // namespace tessellon::app
