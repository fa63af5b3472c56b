// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ClickCounter.h"
#include "Platform/PointerWatch.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace tessellon::platform::x11 {

class X11Connection;

// Raw pointer events of every device; positions from the pointer itself, click counts with the
// desktop's double-click time and distance (XSETTINGS) when it publishes them.
// Connection: one of its own, with its event thread while started: raw motion comes with every
// move of the pointer, each asking for its position, which would hold up a shared connection's
// other users. The callback runs on that thread.
class X11PointerWatch final : public PointerWatch {
public:
    X11PointerWatch();
    ~X11PointerWatch() override;

    bool isSupported() const override;
    bool start(Callback callback) override;
    void stop() override;

    // A raw button event as reported: wheel steps (buttons 4 to 7) become scrolls, their
    // releases nothing; presses get their click count. `serverTime` is the event's time (ms).
    static std::optional<PointerEvent> decodeButton(int button, bool press, std::uint32_t serverTime, QPoint position,
        ClickCounter& clicks);

private:
    void handle(void* event);

    std::unique_ptr<X11Connection> m_x;
    bool m_supported = false;
    bool m_running = false;
    std::optional<std::uint8_t> m_opcode;
    std::mutex m_mutex; // held while the callback runs, so stop() waits for it
    Callback m_callback;
    // Event thread only.
    ClickCounter m_clicks;
    QPoint m_position;
    std::unordered_set<std::uint16_t> m_xtest;
};

} // namespace tessellon::platform::x11
