// SPDX-License-Identifier: MIT
#include "Platform/SyntheticMarker.h"

#include <QThread>

namespace tessellon::platform {

SyntheticMarker::SyntheticMarker(Notifications& notifications, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
{
    m_notifications.observe(QString::fromLatin1(notificationName));
    connect(&m_notifications, &Notifications::received, this,
        [this](const QString& name, const Notifications::UserInfo& info) {
            if (name != QLatin1String(notificationName))
                return;
            bool ok = false;
            const qint64 until = info.value(QStringLiteral("until")).toLongLong(&ok);
            if (ok)
                extend(until);
        });
}

void SyntheticMarker::extend(qint64 untilMs)
{
    // A later mark never shortens one that still holds.
    qint64 current = m_until.load(std::memory_order_relaxed);
    while (untilMs > current && !m_until.compare_exchange_weak(current, untilMs, std::memory_order_relaxed)) {
    }
}

void SyntheticMarker::announce(qint64 untilMs)
{
    extend(untilMs);
    const Notifications::UserInfo info{{QStringLiteral("until"), QString::number(untilMs)}};
    if (QThread::currentThread() == thread()) {
        m_notifications.post(QString::fromLatin1(notificationName), info);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, info] { m_notifications.post(QString::fromLatin1(notificationName), info); }, Qt::QueuedConnection);
}

bool SyntheticMarker::isOurs(qint64 atMs, bool fromXTest) const
{
    return fromXTest && atMs <= m_until.load(std::memory_order_relaxed);
}

} // namespace tessellon::platform
