// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusIdleInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>

#include <memory>

namespace tessellon::platform {

namespace {

Q_LOGGING_CATEGORY(lcInhibit, "sh.tessellon.app.inhibit")

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The descriptor of one inhibition, kept from logind's answer until the hold goes; the
// QDBusUnixFileDescriptor owns a duplicate and closes it when released.
struct Inhibition {
    QDBusUnixFileDescriptor descriptor;
    bool released = false;
};

class LogindHold : public IdleInhibitor::Hold {
public:
    explicit LogindHold(std::shared_ptr<Inhibition> inhibition) : m_inhibition(std::move(inhibition)) {}
    ~LogindHold() override
    {
        m_inhibition->released = true;
        m_inhibition->descriptor = QDBusUnixFileDescriptor();
    }

private:
    std::shared_ptr<Inhibition> m_inhibition;
};

} // namespace

DBusIdleInhibitor::DBusIdleInhibitor(QDBusConnection system)
    : m_system(std::move(system))
{
}

bool DBusIdleInhibitor::isSupported() const
{
    return m_system.isConnected() && QDBusUnixFileDescriptor::isSupported();
}

std::unique_ptr<IdleInhibitor::Hold> DBusIdleInhibitor::hold(const QString& why)
{
    auto inhibition = std::make_shared<Inhibition>();
    if (!isSupported())
        return std::make_unique<LogindHold>(inhibition);
    QDBusMessage call = QDBusMessage::createMethodCall(logind, managerPath, managerInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Tessellon") << why << QStringLiteral("block");
    // The watcher has no parent: it lives until the answer (or the bus's time-out) arrives.
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [inhibition](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (!reply.isValid()) {
            qCInfo(lcInhibit) << "logind did not keep the computer awake:" << reply.error().message();
            return;
        }
        // Released meanwhile: the answer's descriptor closes here, with the reply.
        if (!inhibition->released)
            inhibition->descriptor = reply.value();
    });
    return std::make_unique<LogindHold>(inhibition);
}

} // namespace tessellon::platform
