// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tessellon::core {

// Folds single key presses and scroll steps into bursts, so the log holds counts and durations,
// never keys. Times are milliseconds; every call that closes bursts returns typing before scrolling.
struct InputBursts {
    struct Typing {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t keystrokes = 0;
        std::int64_t deletes = 0; // deletions count as keystrokes too

        friend bool operator==(const Typing&, const Typing&) = default;
    };
    struct Scroll {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t dy = 0; // sum of the vertical amounts

        friend bool operator==(const Scroll&, const Scroll&) = default;
    };
    // A closed burst.
    using Burst = std::variant<Typing, Scroll>;

    std::int64_t gapMs = 0; // silence after which an open burst closes
    std::optional<Typing> typing;
    std::optional<Scroll> scrolling;

    explicit InputBursts(std::int64_t gap) : gapMs(gap) {}

    bool isOpen() const noexcept { return typing || scrolling; }

    // Closes the bursts that have been silent for longer than the gap at `now`.
    std::vector<Burst> expire(std::int64_t now);
    // Both return the bursts the gap closed before this input; the input itself always stays open.
    std::vector<Burst> key(std::int64_t at, bool isDelete);
    std::vector<Burst> scroll(std::int64_t at, std::int64_t dy);
    // Closes whatever is open, whatever its age.
    std::vector<Burst> finishAll();

    friend bool operator==(const InputBursts&, const InputBursts&) = default;
};

} // namespace tessellon::core
