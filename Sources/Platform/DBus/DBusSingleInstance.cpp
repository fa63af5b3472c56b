// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusSingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>

#include <unistd.h>

namespace tessellon::platform {

namespace {

Q_LOGGING_CATEGORY(lcSingleInstance, "sh.tessellon.app.instance")

constexpr int forwardTimeoutMs = 5000;

} // namespace

DBusSingleInstance::DBusSingleInstance(QObject* parent, QString serviceName)
    : SingleInstance(parent)
    , m_service(std::move(serviceName))
{
}

DBusSingleInstance::~DBusSingleInstance()
{
    if (!m_claimed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(path));
    bus.unregisterService(m_service);
}

bool DBusSingleInstance::isSupported() const
{
    return QDBusConnection::sessionBus().isConnected();
}

bool DBusSingleInstance::claim()
{
    if (m_claimed)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    // The object goes up before the name, so a launch that finds the name can call at once.
    if (!bus.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcSingleInstance) << "cannot publish the instance object";
        return false;
    }
    const auto reply = bus.interface()->registerService(
        m_service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QString::fromLatin1(path));
        return false;
    }
    m_claimed = true;
    return true;
}

bool DBusSingleInstance::forward(const QStringList& arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_service, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("Activate"));
    call << acceptedArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, forwardTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcSingleInstance) << "the running instance did not answer:" << reply.errorMessage();
        return false;
    }
    return true;
}

void DBusSingleInstance::Activate(const QStringList& arguments)
{
    if (!calledFromDBus())
        return;
    const auto uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the same user"));
        return;
    }
    // The reply goes out first; the application may take a while with the arguments.
    const QStringList accepted = acceptedArguments(arguments);
    QMetaObject::invokeMethod(this, [this, accepted] { emit activated(accepted); }, Qt::QueuedConnection);
}

} // namespace tessellon::platform

#include "moc_DBusSingleInstance.cpp"
