// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

#include <functional>

namespace tessellon::platform {

// One pointer event of the session.
struct PointerEvent {
    enum class Kind { move, press, scroll };

    Kind kind = Kind::move;
    QPoint position;          // global pixels, top-left origin
    int button = 0;           // 1 left, 2 middle, 3 right; 0 for moves and scrolls
    int clickCount = 0;       // presses: 1 single, 2 double …
    double scrollX = 0;       // scroll steps, positive right
    double scrollY = 0;       // scroll steps, positive down
    bool isSynthetic = false; // sent through the XTest device
    qint64 time = 0;          // ms since 1970 when it was read
    quint32 serverTime = 0;   // the display server's time of the event (ms, wraps); 0 when unknown
};

// Moves, presses with click counts and scrolls of the whole session, listen-only. Releases are
// not heard: nothing needs them, and each would wake the watch's thread once more per click.
class PointerWatch {
public:
    using Callback = std::function<void(const PointerEvent&)>;

    virtual ~PointerWatch() = default;

    // False under a Wayland session or without the input extension.
    virtual bool isSupported() const = 0;
    // Starts reporting to the callback, which runs on the watch's own thread and must stay
    // cheap. False when unsupported or the events cannot be selected. Call from one thread.
    virtual bool start(Callback callback) = 0;
    // Stops reporting; no call of the callback runs after it returns.
    virtual void stop() = 0;
};

} // namespace tessellon::platform
