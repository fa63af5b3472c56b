// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPoint>
#include <QRectF>

#include <atomic>
#include <functional>
#include <mutex>

namespace tessellon::platform {
class PointerWatch;
}

namespace tessellon::widgets {

// Watches the session's pointer for the island: a move inside the zone, and the first move after
// leaving it, are handed to the main thread; moves elsewhere never wake it. Left presses anywhere
// are handed over too (clicks outside the island), with the server's time of the press, while the
// island asks for them. The watch's own thread tests each event under a lock held only for the test.
class PointerZone : public QObject {
    Q_OBJECT

public:
    // Starts the watch; isRunning() tells whether it could.
    PointerZone(platform::PointerWatch& watch, std::function<void()> onMove, std::function<void(QPoint, quint32)> onLeftPress,
        QObject* parent = nullptr);
    ~PointerZone() override;

    bool isRunning() const { return m_running; }
    // The zone in global pixels (top-left origin); an empty rectangle holds no point.
    void watch(const QRectF& zone);
    // Whether left presses are handed over (at first they are): a click elsewhere on the desktop
    // does not wake the main thread while nothing of the island answers one.
    void watchPresses(bool wanted) { m_presses = wanted; }

    // The zone test: whether the main thread hears of a move to `point`; updates `inside`.
    // Left and top edges count as inside, right and bottom edges as outside.
    static bool reports(const QRectF& zone, bool& inside, QPointF point);

private:
    platform::PointerWatch& m_watch;
    std::function<void()> m_onMove;
    std::function<void(QPoint, quint32)> m_onLeftPress;
    bool m_running = false;
    std::atomic<bool> m_presses{true};
    std::mutex m_mutex;
    QRectF m_zone;
    bool m_inside = false;
};

} // namespace tessellon::widgets
