// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SettingsBlocks.h"

#include <QLabel>
#include <QLocale>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>


namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AppModel;
class Switch;
class WrappedText;

// The warning that the launcher's shortcut is taken: by the desktop itself ("GNOME also uses
// Ctrl+Space for one of its shortcuts…") or by another launcher; or that one of Tessellon's own
// shortcuts has the same keys as another (the text of ShortcutButton::clashText). Shown by the
// General page and the onboarding's shortcut step.
class LauncherClash : public QWidget {
    Q_OBJECT

public:
    LauncherClash(const QString& owner, const QString& keys, bool ownerIsDesktop, QWidget* parent = nullptr);
    explicit LauncherClash(const QString& text, QWidget* parent = nullptr);
    static QString text(const QString& owner, const QString& keys, bool ownerIsDesktop);
    QString text() const;

private:
    WrappedText* m_text;
};

// The General settings page: the launcher's and the switching shortcuts, starting at login, the
// recording switch with its live status line and the data folder, the clash warning, the notice
// while recording is off, and the updates section. Every control reads and writes the model or the
// widget controller. Main thread only.
class GeneralSettings : public SettingsPage {
    Q_OBJECT

public:
    // `updatesSection` makes the updates section, placed at the foot of the page; none leaves it out.
    GeneralSettings(AppModel& app, widgets::WidgetController& widgets,
                    std::function<QWidget*()> updatesSection = {}, QWidget* parent = nullptr);

    // The status line: the write error, the session's event count, or that nothing is recorded.
    static QString statusText(const std::optional<QString>& writeError, bool recordsActivity, std::int64_t events,
                              const QLocale& locale = QLocale());

    bool otherShortcutsShown() const;
    void setOtherShortcutsShown(bool shown);
    QString shownStatus() const;
    bool showsClash() const;
    bool showsRecordingNotice() const;
    // The status line is rebuilt every 3 s only while the page is on screen.
    bool refreshesStatus() const { return m_statusTimer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void evaluate();
    void updateStatus();

    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    QWidget* m_otherShortcuts;
    QWidget* m_chevron;
    Switch* m_login;
    Switch* m_records;
    QWidget* m_dot;
    WrappedText* m_status;
    QWidget* m_clashHolder;
    QWidget* m_notice;
    QTimer m_statusTimer;
};

} // namespace tessellon::app
