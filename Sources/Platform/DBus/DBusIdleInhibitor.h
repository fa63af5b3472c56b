// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/IdleInhibitor.h"

#include <QDBusConnection>

namespace tessellon::platform {

// logind's idle inhibitor: Inhibit("idle", "Tessellon", why, "block") on the system bus, held
// by the file descriptor logind hands back and ended by closing it. The call does not wait: a
// hold released before logind answered closes the descriptor as soon as it arrives. Without
// logind (or when it refuses) the hold does nothing.
class DBusIdleInhibitor : public IdleInhibitor {
public:
    explicit DBusIdleInhibitor(QDBusConnection system = QDBusConnection::systemBus());

    bool isSupported() const override;
    std::unique_ptr<Hold> hold(const QString& why) override;

private:
    QDBusConnection m_system;
};

} // namespace tessellon::platform
