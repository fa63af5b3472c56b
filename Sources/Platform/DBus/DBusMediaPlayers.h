// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace tessellon::platform {

// Whether a media player (an MPRIS name, org.mpris.MediaPlayer2.*) is on a session bus: the bus's
// names asked once, then followed through its NameOwnerChanged signals of those names only, so
// nothing runs while no player comes or goes. Main thread only.
class DBusMediaPlayers : public QObject {
    Q_OBJECT

public:
    static constexpr const char* prefix = "org.mpris.MediaPlayer2.";

    explicit DBusMediaPlayers(const QDBusConnection& bus, QObject* parent = nullptr);

    // None until the bus answered; false on a bus that could not be asked.
    std::optional<bool> present() const;

signals:
    // Once the bus answered, then whenever a player takes or drops its name.
    void changed();

private:
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

    QDBusServiceWatcher m_watcher;
    QSet<QString> m_players;
    bool m_known = false;
};

} // namespace tessellon::platform
