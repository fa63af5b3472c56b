// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/AppsFigures.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace tessellon::stats {

std::vector<std::pair<std::string, std::int64_t>> rankedByValue(const core::Stats::Counts& counts, std::size_t limit)
{
    std::vector<std::pair<std::string, std::int64_t>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.size() > limit)
        ranked.resize(limit);
    return ranked;
}

std::vector<std::pair<std::string, std::int64_t>> rankedWebsites(const core::Stats::Counts& timePerDomain)
{
    core::Stats::Counts kept;
    for (const auto& [domain, ms] : timePerDomain) {
        if (domain.find('.') != std::string::npos || domain == "localhost")
            kept.emplace(domain, ms);
    }
    return rankedByValue(kept, websiteRows);
}

std::vector<std::pair<core::AppPair, std::int64_t>> rankedPairs(const core::Stats::PairCounts& pairs)
{
    std::vector<std::pair<core::AppPair, std::int64_t>> ranked(pairs.begin(), pairs.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.from, a.first.to) < std::tie(b.first.from, b.first.to);
    });
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.size() > pairRows)
        ranked.resize(pairRows);
    return ranked;
}

double barLength(std::int64_t value, std::int64_t reference, double width, double minimum)
{
    const double scale = double(std::max<std::int64_t>(reference, 1));
    return std::max(double(value) * width / scale, minimum);
}

QString countText(std::int64_t count)
{
    return QString::number(count) + QChar(0x00D7);
}

} // namespace tessellon::stats
