// SPDX-License-Identifier: MIT
#include "Platform/DBus/BusNameOwner.h"

#include "Platform/DBus/OrderedCall.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include <algorithm>

namespace tessellon::platform {

namespace {
constexpr int askTimeoutMs = 2000;
} // namespace

BusNameOwner::BusNameOwner(QDBusConnection bus, QString name, QObject* parent)
    : BusNameOwner(std::move(bus), std::move(name), parent, Backoff{})
{
}

BusNameOwner::BusNameOwner(QDBusConnection bus, QString name, QObject* parent, Backoff backoff)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_name(std::move(name))
    , m_backoff(backoff)
    , m_retryMs(backoff.firstMs)
{
    if (!m_bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(m_name, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString&, const QString&, const QString& now) {
        m_known = true;
        m_again.stop();
        set(now);
    });
    m_again.setSingleShot(true);
    connect(&m_again, &QTimer::timeout, this, &BusNameOwner::ask);
    ask();
}

void BusNameOwner::ask()
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << m_name;
    // In order with the owner's signals, so none sent after the answer is judged before it.
    callInOrder(m_bus, call, this, [this](const QDBusMessage& answer) {
        // The bus answers in order: a change it told of before this answer is in the answer, and
        // one told after it comes after it.
        const QDBusReply<QString> reply = answer;
        if (reply.isValid() || reply.error().name() == u"org.freedesktop.DBus.Error.NameHasNoOwner") {
            m_known = true;
            m_again.stop();
            set(reply.isValid() ? reply.value() : QString());
        } else if (!m_known) {
            // Unanswered, and no notice came meanwhile: asked again for as long as it takes, but
            // no more than once a minute.
            ++m_unanswered;
            m_again.start(m_retryMs);
            m_retryMs = std::min(m_retryMs * 2, m_backoff.lastMs);
        }
    }, askTimeoutMs);
}

bool BusNameOwner::sent(const QDBusMessage& message) const
{
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void BusNameOwner::set(const QString& owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    emit ownerChanged(m_owner);
}

} // namespace tessellon::platform

#include "moc_BusNameOwner.cpp"
