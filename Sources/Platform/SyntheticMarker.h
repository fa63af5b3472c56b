// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Notifications.h"
#include "Platform/SyntheticAnnouncer.h"

#include <QObject>
#include <QTimer>

#include <atomic>

namespace tessellon::platform {

// "Synthesising until T": whoever sends synthetic input announces until when it does, to every
// process of the user. An event that came through the XTest device while a mark holds is ours;
// XTest events outside a mark come from other tools and stay the user's. A mark that asks for it
// is confirmed once it holds here, so its sender can wait with its input until then. Once the
// sender's last event reached the display server it says so with the server's time: XTest events
// the server stamped later are not ours, however late they are read. Lives on the main thread;
// isOurs may be called from any thread.
class SyntheticMarker : public QObject, public SyntheticAnnouncer {
    Q_OBJECT

public:
    static constexpr const char* notificationName = syntheticMarkName;

    // Observes the notifications of other processes; `notifications` must outlive the marker.
    explicit SyntheticMarker(Notifications& notifications, QObject* parent = nullptr);

    // Marks our own input until this time (ms since 1970) here at once, and tells every process
    // of the user. Main thread or any other.
    std::optional<std::int64_t> announce(std::int64_t untilMs) override;
    void finished(std::uint32_t serverTime) override;
    // Whether an event read at this time (ms since 1970) through the given device is ours;
    // `serverTime` is the display server's stamp of the event (0 when unknown).
    bool isOurs(qint64 atMs, quint32 serverTime, bool fromXTest) const;
    qint64 until() const { return m_until.load(std::memory_order_relaxed); }
    // Whether a mark holds now: from its announcement until its sender's input is through or its
    // time has passed. Main thread.
    bool holds() const { return m_holds; }

signals:
    // A mark began or ended. A mark's beginning is told before it is confirmed to its sender:
    // whatever must be out of the way of our input (grabs) is, once the receivers return.
    void holdsChanged(bool holds);

private:
    void extend(qint64 untilMs);
    void begin();
    void end();
    void post(Notifications::UserInfo info);

    Notifications& m_notifications;
    std::atomic<qint64> m_until{0};
    std::atomic<qint64> m_through{-1}; // the server time our last mark ended at; -1 while one is open
    bool m_holds = false;
    QTimer m_ends; // runs only while a mark holds
};

} // namespace tessellon::platform
