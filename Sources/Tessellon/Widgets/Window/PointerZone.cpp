// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Window/PointerZone.h"

#include "Platform/PointerWatch.h"

namespace tessellon::widgets {

PointerZone::PointerZone(platform::PointerWatch& watch, std::function<void()> onMove, std::function<void(QPoint, quint32)> onLeftPress,
    QObject* parent)
    : QObject(parent)
    , m_watch(watch)
    , m_onMove(std::move(onMove))
    , m_onLeftPress(std::move(onLeftPress))
{
    if (!m_watch.isSupported())
        return;
    m_running = m_watch.start([this](const platform::PointerEvent& event) {
        if (event.kind == platform::PointerEvent::Kind::press && event.button == 1) {
            if (!m_presses)
                return;
            const QPoint at = event.position;
            const quint32 time = event.serverTime;
            QMetaObject::invokeMethod(this, [this, at, time] { m_onLeftPress(at, time); }, Qt::QueuedConnection);
            return;
        }
        if (event.kind != platform::PointerEvent::Kind::move)
            return;
        bool report = false;
        {
            std::lock_guard lock(m_mutex);
            report = reports(m_zone, m_inside, event.position);
        }
        if (report)
            QMetaObject::invokeMethod(this, [this] { m_onMove(); }, Qt::QueuedConnection);
    });
}

PointerZone::~PointerZone()
{
    if (m_running)
        m_watch.stop();
}

void PointerZone::watch(const QRectF& zone)
{
    std::lock_guard lock(m_mutex);
    m_zone = zone;
}

bool PointerZone::reports(const QRectF& zone, bool& inside, QPointF point)
{
    const bool now = !zone.isEmpty() && point.x() >= zone.left() && point.x() < zone.right() && point.y() >= zone.top()
        && point.y() < zone.bottom();
    const bool was = inside;
    inside = now;
    return now || was;
}

} // namespace tessellon::widgets

#include "moc_PointerZone.cpp"
