// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ClickCounter.h"
#include "Platform/PointerWatch.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessellon::platform::x11 {

class X11Connection;
class X11SharedConnection;

// Raw pointer events of every device; positions from the pointer itself, click counts with the
// desktop's double-click time and distance (XSETTINGS) when it publishes them.
// Connection: the one it is given, shared with other pointer watches only (a shared one of its
// own without): raw motion comes with every move of the pointer, each asking for its position
// (once per event, whatever the number of watches), which would hold up the other facilities' events. Threads: start() and stop() one thread at a
// time; the callback runs on that connection's event thread.
class X11PointerWatch final : public PointerWatch {
public:
    explicit X11PointerWatch(std::shared_ptr<X11SharedConnection> pointers = nullptr);
    ~X11PointerWatch() override;

    bool isSupported() const override;
    bool start(Callback callback) override;
    void stop() override;

    // A raw button press as reported: wheel steps (buttons 4 to 7) become scrolls, other presses
    // get their click count. `serverTime` is the event's time (ms).
    static PointerEvent decodeButton(int button, std::uint32_t serverTime, QPoint position, ClickCounter& clicks);

private:
    void handle(void* event);

    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    std::uint64_t m_handler = 0;
    bool m_supported = false;
    bool m_running = false;
    std::optional<std::uint8_t> m_opcode;
    std::mutex m_mutex; // held while the callback runs, so stop() waits for it
    Callback m_callback;
    // Event thread only.
    ClickCounter m_clicks;
    QPoint m_position;
    std::vector<std::uint16_t> m_xtest; // a device or two: looked through at every event
};

} // namespace tessellon::platform::x11
