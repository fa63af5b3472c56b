// SPDX-License-Identifier: MIT
#pragma once

#include "StandIns.h"
#include "Support/OpenBus.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <memory>
#include <string>

namespace tessellon::testing {

// The stand-in logind on a bus of its own, so that tests running side by side do not compete
// for its name; `bus` is the connection that plays the system bus.
class LogindStandIn {
public:
    LogindStandIn()
        : m_bus(R"(    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>)")
    {
        if (!m_bus.address)
            return;
        // The stand-ins take the bus from their environment.
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(*m_bus.address));
        m_services = std::make_unique<StandIns>(QStringList{QStringLiteral("logind")});
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
        bus = QDBusConnection::connectToBus(QString::fromStdString(*m_bus.address), QStringLiteral("logind-test"));
    }
    ~LogindStandIn() { QDBusConnection::disconnectFromBus(QStringLiteral("logind-test")); }

    bool ready() const { return m_services && m_services->ready() && bus.isConnected(); }
    StandIns& services() { return *m_services; }

    // The live inhibitors as logind lists them: a JSON array, null when it did not answer.
    core::JSONValue inhibitors()
    {
        QList<QByteArray> lines;
        if (!m_services->send("inhibitors", &lines) || lines.size() != 1)
            return {};
        return core::JSONValue::parse(lines.front().toStdString()).value_or(core::JSONValue());
    }

    std::size_t inhibitorCount()
    {
        const core::JSONValue listed = inhibitors();
        return listed.array() ? listed.array()->size() : 99;
    }

private:
    OpenBus m_bus;
    std::unique_ptr<StandIns> m_services;

public:
    QDBusConnection bus{QString()};
};

} // namespace tessellon::testing
