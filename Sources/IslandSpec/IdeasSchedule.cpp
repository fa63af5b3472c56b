// SPDX-License-Identifier: MIT
#include "IslandSpec/IdeasSchedule.h"

namespace tessellon::spec {

namespace {

// A look becomes due this long before the full interval has passed, so that a daily look does not
// creep later every day.
constexpr std::int64_t slackMs = 14400 * 1000LL;

struct Entry {
    IdeasSchedule::Kind kind;
    std::string_view rawValue;
    std::int64_t intervalMs; // 0 for never
};

constexpr std::array<Entry, 4> entries{{
    {IdeasSchedule::Kind::daily, "daily", 86400 * 1000LL},
    {IdeasSchedule::Kind::everyFewDays, "everyFewDays", 259200 * 1000LL},
    {IdeasSchedule::Kind::weekly, "weekly", 604800 * 1000LL},
    {IdeasSchedule::Kind::never, "never", 0},
}};

const Entry& entryOf(IdeasSchedule::Kind kind) { return entries[static_cast<std::size_t>(kind)]; }

} // namespace

const std::array<IdeasSchedule, 4> IdeasSchedule::allCases{
    IdeasSchedule(Kind::daily), IdeasSchedule(Kind::everyFewDays), IdeasSchedule(Kind::weekly), IdeasSchedule(Kind::never)};

std::optional<IdeasSchedule> IdeasSchedule::fromRawValue(std::string_view text)
{
    for (const auto& entry : entries) {
        if (entry.rawValue == text)
            return IdeasSchedule(entry.kind);
    }
    return std::nullopt;
}

std::string_view IdeasSchedule::rawValue() const noexcept { return entryOf(m_kind).rawValue; }

bool IdeasSchedule::isDue(const IdeasMoment& moment, std::int64_t now) const
{
    if (m_kind == Kind::never || !moment.awake)
        return false;
    // Written so that an activity that is not a number counts as too little.
    if (moment.openIdeas >= maximumOpenIdeas || !(moment.activeSince >= minimumActivity))
        return false;
    if (!moment.lastLook)
        return true;
    return now >= *moment.lastLook + entryOf(m_kind).intervalMs - slackMs;
}

} // namespace tessellon::spec
