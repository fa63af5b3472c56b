// SPDX-License-Identifier: MIT
#include "Platform/SyntheticMarker.h"

#include <QThread>

namespace tessellon::platform {

SyntheticMarker::SyntheticMarker(Notifications& notifications, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
{
    m_notifications.observe(QString::fromLatin1(syntheticMarkName));
    connect(&m_notifications, &Notifications::received, this,
        [this](const QString& name, const Notifications::UserInfo& info) {
            if (name != QLatin1String(syntheticMarkName))
                return;
            bool ok = false;
            const qint64 until = info.value(QStringLiteral("until")).toLongLong(&ok);
            if (!ok)
                return;
            extend(until);
            // The sender holds its input back until the mark holds here, where input is read.
            const auto ask = info.find(QStringLiteral("ask"));
            if (ask != info.end())
                m_notifications.post(QString::fromLatin1(syntheticMarkConfirmation), {{QStringLiteral("ask"), *ask}});
        });
}

void SyntheticMarker::extend(qint64 untilMs)
{
    // A later mark never shortens one that still holds.
    qint64 current = m_until.load(std::memory_order_relaxed);
    while (untilMs > current && !m_until.compare_exchange_weak(current, untilMs, std::memory_order_relaxed)) {
    }
}

std::optional<std::int64_t> SyntheticMarker::announce(std::int64_t untilMs)
{
    extend(untilMs);
    const Notifications::UserInfo info{{QStringLiteral("until"), QString::number(untilMs)}};
    if (QThread::currentThread() == thread())
        m_notifications.post(QString::fromLatin1(syntheticMarkName), info);
    else
        QMetaObject::invokeMethod(
            this, [this, info] { m_notifications.post(QString::fromLatin1(syntheticMarkName), info); }, Qt::QueuedConnection);
    return untilMs;
}

bool SyntheticMarker::isOurs(qint64 atMs, bool fromXTest) const
{
    return fromXTest && atMs <= m_until.load(std::memory_order_relaxed);
}

} // namespace tessellon::platform

#include "moc_SyntheticMarker.cpp"
