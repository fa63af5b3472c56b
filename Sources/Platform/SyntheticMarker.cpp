// SPDX-License-Identifier: MIT
#include "Platform/SyntheticMarker.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>

namespace tessellon::platform {

namespace {

// The server stamps the end with its current time, which it leaves as it was while real input
// waits to be handled: it may lie a little before the stamps of our last events.
constexpr std::int32_t endSlackMs = 100;

} // namespace

SyntheticMarker::SyntheticMarker(Notifications& notifications, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
{
    m_ends.setSingleShot(true);
    connect(&m_ends, &QTimer::timeout, this, [this] {
        // A later mark may have reached further.
        const qint64 left = until() - QDateTime::currentMSecsSinceEpoch();
        if (left > 0)
            m_ends.start(int(std::min<qint64>(left, 1'000'000)));
        else
            end();
    });
    m_notifications.observe(QString::fromLatin1(syntheticMarkName));
    connect(&m_notifications, &Notifications::received, this,
        [this](const QString& name, const Notifications::UserInfo& info) {
            if (name != QLatin1String(syntheticMarkName))
                return;
            bool ok = false;
            if (!info.contains(QStringLiteral("until"))) {
                const quint32 through = info.value(QStringLiteral("through")).toUInt(&ok);
                if (ok) {
                    m_through.store(through, std::memory_order_relaxed);
                    end();
                }
                return;
            }
            const qint64 until = info.value(QStringLiteral("until")).toLongLong(&ok);
            if (!ok)
                return;
            extend(until);
            m_through.store(-1, std::memory_order_relaxed);
            begin();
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
    m_through.store(-1, std::memory_order_relaxed);
    if (QThread::currentThread() == thread())
        begin();
    else
        QMetaObject::invokeMethod(this, &SyntheticMarker::begin, Qt::QueuedConnection);
    post({{QStringLiteral("until"), QString::number(untilMs)}});
    return untilMs;
}

void SyntheticMarker::finished(std::uint32_t serverTime)
{
    m_through.store(serverTime, std::memory_order_relaxed);
    if (QThread::currentThread() == thread())
        end();
    else
        QMetaObject::invokeMethod(this, &SyntheticMarker::end, Qt::QueuedConnection);
    post({{QStringLiteral("through"), QString::number(serverTime)}});
}

void SyntheticMarker::begin()
{
    const qint64 left = until() - QDateTime::currentMSecsSinceEpoch();
    if (left <= 0)
        return;
    m_ends.start(int(std::min<qint64>(left, 1'000'000)));
    if (!m_holds) {
        m_holds = true;
        emit holdsChanged(true);
    }
}

void SyntheticMarker::end()
{
    m_ends.stop();
    if (m_holds) {
        m_holds = false;
        emit holdsChanged(false);
    }
}

void SyntheticMarker::post(Notifications::UserInfo info)
{
    if (QThread::currentThread() == thread())
        m_notifications.post(QString::fromLatin1(syntheticMarkName), info);
    else
        QMetaObject::invokeMethod(
            this, [this, info] { m_notifications.post(QString::fromLatin1(syntheticMarkName), info); }, Qt::QueuedConnection);
}

bool SyntheticMarker::isOurs(qint64 atMs, quint32 serverTime, bool fromXTest) const
{
    if (!fromXTest || atMs > m_until.load(std::memory_order_relaxed))
        return false;
    const qint64 through = m_through.load(std::memory_order_relaxed);
    // Server times wrap after 49 days: compared as a signed difference.
    return through < 0 || serverTime == 0 || std::int32_t(serverTime - quint32(through)) <= endSlackMs;
}

} // namespace tessellon::platform

#include "moc_SyntheticMarker.cpp"
