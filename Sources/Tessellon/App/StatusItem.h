// SPDX-License-Identifier: MIT
#pragma once

#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>
#include <vector>

namespace tessellon::app {

// The tray item: the application's permanent presence, and its menu. The menu is built anew
// each time it opens, so a failed write to the activity database shows at once. Main thread only.
class StatusItem : public QObject {
    Q_OBJECT

public:
    struct Entry {
        enum class Kind { writeFailure, separator, open, checkForUpdates, sendFeedback, quit };
        Kind kind;
        QString title;
        bool enabled = true;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The menu's entries, in order, for the recorder's last write error.
    static std::vector<Entry> entries(const std::optional<QString>& writeError);
    // The tray picture: the island as a small dark pill.
    static QIcon icon();

    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    std::function<std::optional<QString>()> writeError = [] { return std::optional<QString>(); };
    std::function<void()> onOpen = [] {};
    std::function<void()> onCheckForUpdates = [] {};
    std::function<void()> onSendFeedback = [] {};
    std::function<void()> onQuit = [] {};

    // Puts the item into the desktop's tray.
    void show();
    // Whether the desktop shows a tray at all (stock GNOME does not).
    static bool trayAvailable();
    bool isShown() const { return m_tray.isVisible(); }
    // A warning beside the item, where the tray shows messages.
    void showMessage(const QString& title, const QString& body);

    // The menu as it is now; rebuilt before each opening.
    QMenu& menu() { return m_menu; }
    void rebuild();

private:
    QMenu m_menu;
    QSystemTrayIcon m_tray;
};

} // namespace tessellon::app
