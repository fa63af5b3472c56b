// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

namespace tessellon::platform {

// The notification that marks synthetic input as the program's own, to every process of the
// user: "until" (ms since 1970, as text) and, from a sender that waits for it, "ask" (a text).
// A process that took the mark in answers an "ask" with the confirmation {"ask": the same text}.
// Once the sender's last event has reached the display server it posts "through" alone (the
// display server's time then, as text): later XTest events are not the sender's.
inline constexpr const char* syntheticMarkName = "sh.tessellon.synthesising";
inline constexpr const char* syntheticMarkConfirmation = "sh.tessellon.synthesising.confirmed";

// Who must know of our synthetic input before it reaches the display server, so that input
// listeners deciding as they read an event never take it for the user's.
class SyntheticAnnouncer {
public:
    virtual ~SyntheticAnnouncer() = default;

    // Marks input through the XTest device as ours until at least `untilMs` (ms since 1970) and
    // returns once every process that records input holds the mark, with the mark's end. None
    // when one that records did not confirm in time: the input must not be sent then. May block
    // (the caller's thread) for a round trip to each of them.
    virtual std::optional<std::int64_t> announce(std::int64_t untilMs) = 0;
    // Our input announced so far has all reached the display server, whose time is now
    // `serverTime`: XTest events stamped later are someone else's. The next input announces again.
    virtual void finished(std::uint32_t serverTime) = 0;
};

} // namespace tessellon::platform
