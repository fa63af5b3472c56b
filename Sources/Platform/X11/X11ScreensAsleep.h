// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Session.h"

#include <memory>

class QSocketNotifier;

namespace tessellon::platform::x11 {

class X11Connection;

// Screens asleep as the X server has it: its screen saver is on (the MIT screen-saver
// extension's notify events, which the server also sends when DPMS powers the displays down),
// or DPMS reports the displays out of the "on" level. Event-driven: the connection's socket
// wakes the main thread, nothing polls. Only ScreensAsleep is supported. Main thread only.
// Connection: one of its own, read on the main thread through its socket (no thread).
class X11ScreensAsleep final : public Session {
    Q_OBJECT

public:
    explicit X11ScreensAsleep(QObject* parent = nullptr);
    ~X11ScreensAsleep() override;

    bool isSupported(Reason reason) const override;
    bool holds(Reason reason) const override;

private:
    void readEvents();
    bool displaysOff() const;
    void update(bool saverOn);

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::uint8_t m_notifyEvent = 0;
    bool m_supported = false;
    bool m_hasDpms = false;
    bool m_asleep = false;
};

} // namespace tessellon::platform::x11
