// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"

#include <QWidget>

#include <optional>
#include <string>

class QKeyEvent;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class TessButton;

// Shows the shortcut in force for a widget id (or "switch.previous"/"switch.next") and lets the
// user record another ("Record Shortcut", "Press keys…" while the controller records for this
// id) or remove it. Keeps no state: the controller holds the recording and the shortcuts.
// A recording takes the keys its own window receives, never the keyboard of other windows, and
// only the keys that decide it; it ends when the button hides or its window loses the focus.
class ShortcutButton : public QWidget {
    Q_OBJECT

public:
    ShortcutButton(widgets::WidgetController& widgets, std::string id, QWidget* parent = nullptr);
    ~ShortcutButton() override;

    // What the shortcut opens or does, in the names a screen reader gives the recorder ("Open
    // Tessellon shortcut") and its remove button ("Remove the Open Tessellon shortcut"). The
    // launcher and the switching keys name themselves; a widget's recorder is named by its widget.
    void setSubject(const QString& subject);
    QString subject() const { return m_subject; }

    // What the main button says now.
    QString label() const;
    bool recording() const;
    bool showsRemove() const;
    TessButton* button() const { return m_button; }

    // The combination of a key press as the shortcut texts name it (Super is "cmd"); a key
    // without a name gives an unnamed combination; none for a modifier key alone.
    static std::optional<spec::KeyCombo> comboOf(const QKeyEvent& event);
    // The warning that another of Tessellon's own shortcuts has the same keys as `id`'s, saying
    // which of the two the keys act for; empty when none has.
    static QString clashText(const widgets::WidgetController& widgets, const std::string& id);
    // A combination's key caps as the desktop writes them ("Ctrl+Alt+V").
    static QString written(const spec::KeyCombo& combo);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void endRecording();

    widgets::WidgetController& m_widgets;
    std::string m_id;
    TessButton* m_button;
    QWidget* m_remove;
    QString m_subject;
    bool m_listening = false;
};

} // namespace tessellon::app
