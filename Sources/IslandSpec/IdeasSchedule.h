// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessellon::spec {

// The present moment as the idea runs see it before they start a look on their own.
struct IdeasMoment {
    std::optional<std::int64_t> lastLook; // ms since 1970 UTC; none when the system never looked
    double activeSince = 0;               // seconds of user activity since the last look
    int openIdeas = 0;                    // ideas still waiting for the user's decision
    bool awake = true;                    // the machine is not asleep

    friend bool operator==(const IdeasMoment&, const IdeasMoment&) = default;
};

// How often the coding agent looks through the activity log for widget ideas (a user setting,
// stored by its raw value).
class IdeasSchedule {
public:
    enum class Kind { daily, everyFewDays, weekly, never };

    // Seconds of activity a look needs.
    static constexpr double minimumActivity = 7200;
    // A look needs fewer open ideas than this.
    static constexpr int maximumOpenIdeas = 6;

    static const std::array<IdeasSchedule, 4> allCases;

    constexpr IdeasSchedule(Kind kind) noexcept : m_kind(kind) {}

    // Absent for a text that names no schedule.
    static std::optional<IdeasSchedule> fromRawValue(std::string_view text);
    std::string_view rawValue() const noexcept;
    Kind kind() const noexcept { return m_kind; }

    // Whether a look should start now (`now` in ms since 1970 UTC).
    bool isDue(const IdeasMoment& moment, std::int64_t now) const;

    friend bool operator==(const IdeasSchedule&, const IdeasSchedule&) = default;

private:
    Kind m_kind;
};

} // namespace tessellon::spec
