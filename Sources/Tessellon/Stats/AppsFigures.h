// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Stats.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::stats {

// A map's entries by value, largest first, at most `limit`; equal values keep the map's order.
std::vector<std::pair<std::string, std::int64_t>> rankedByValue(const core::Stats::Counts& counts, std::size_t limit);

inline constexpr std::size_t appTableRows = 15;
inline constexpr std::size_t websiteRows = 6;
inline constexpr std::size_t pairRows = 8;
inline constexpr std::size_t shortcutRows = 8;
inline constexpr std::size_t topAppRows = 4;

// The domains worth listing (with a "." or exactly "localhost"), ranked, at most six.
std::vector<std::pair<std::string, std::int64_t>> rankedWebsites(const core::Stats::Counts& timePerDomain);

// The switches ranked by count, at most eight. The statistics keep them in a hash map, whose order
// changes with its history: equal counts come in the order of their keys, the same at every redraw.
std::vector<std::pair<core::AppPair, std::int64_t>> rankedPairs(const core::Stats::PairCounts& pairs);

// A bar's length in an area `width` wide: its share of `reference`, at least `minimum`. A reference
// below 1 ms counts as 1 ms, so an idle range draws short bars rather than dividing by zero.
double barLength(std::int64_t value, std::int64_t reference, double width, double minimum);

// "12×": a count in full, without grouping, and the multiplication sign.
QString countText(std::int64_t count);

} // namespace tessellon::stats
