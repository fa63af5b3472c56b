// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusAccessibilityStatus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace tessellon::platform {

namespace {

Q_LOGGING_CATEGORY(lcStatus, "sh.tessellon.app.accessibility")

const QString a11yBusService = QStringLiteral("org.a11y.Bus");
const QString a11yBusPath = QStringLiteral("/org/a11y/bus");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString status = QStringLiteral("org.a11y.Status");
const QString enabled = QStringLiteral("IsEnabled");
constexpr int endTimeoutMs = 500;

QDBusMessage setEnabled(bool on)
{
    auto message = QDBusMessage::createMethodCall(a11yBusService, a11yBusPath, properties, QStringLiteral("Set"));
    message << status << enabled << QVariant::fromValue(QDBusVariant(on));
    return message;
}

} // namespace

DBusAccessibilityStatus::DBusAccessibilityStatus(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    auto get = QDBusMessage::createMethodCall(a11yBusService, a11yBusPath, properties, QStringLiteral("Get"));
    get << status << enabled;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            qCInfo(lcStatus) << "the accessibility bus service does not answer:" << reply.error().message();
            emit settled();
            return;
        }
        if (reply.value().variant().toBool()) {
            emit settled();
            return;
        }
        // Turned off again at the end even should this reply not have come by then.
        m_turnedOn = true;
        auto* set = new QDBusPendingCallWatcher(m_bus.asyncCall(setEnabled(true)), this);
        connect(set, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            if (done->isError())
                qCInfo(lcStatus) << "accessibility could not be turned on:" << done->error().message();
            emit settled();
        });
    });
}

DBusAccessibilityStatus::~DBusAccessibilityStatus()
{
    if (m_turnedOn)
        m_bus.call(setEnabled(false), QDBus::Block, endTimeoutMs);
}

} // namespace tessellon::platform

#include "moc_DBusAccessibilityStatus.cpp"
