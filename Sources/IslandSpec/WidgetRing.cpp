// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetRing.h"

#include "IslandSpec/UserOrder.h"

#include <algorithm>

namespace tessellon::spec {

WidgetRing::WidgetRing(const std::string& active, const std::vector<std::string>& tasks,
    const std::set<std::string>& holding, const std::vector<std::string>& order, const std::optional<std::string>& first)
{
    std::set<std::string> members = holding;
    members.insert(active);
    members.insert(tasks.begin(), tasks.end());
    if (first)
        members.erase(*first);

    const UserOrder userOrder(order);
    std::vector<std::string> sorted(members.begin(), members.end());
    std::stable_sort(sorted.begin(), sorted.end(),
        [&userOrder](const std::string& a, const std::string& b) { return userOrder.before(a, b); });

    if (first)
        ids.push_back(*first);
    ids.insert(ids.end(), sorted.begin(), sorted.end());
}

std::optional<std::string> WidgetRing::next(const std::string& from, std::int64_t step) const
{
    if (ids.size() < 2)
        return std::nullopt;
    const auto found = std::find(ids.begin(), ids.end(), from);
    if (found == ids.end())
        return std::nullopt;
    const auto count = static_cast<std::int64_t>(ids.size());
    const auto position = static_cast<std::int64_t>(found - ids.begin());
    // Reducing the step first keeps the sum in range for any step.
    const auto target = ((position + step % count) % count + count) % count;
    return ids[static_cast<std::size_t>(target)];
}

} // namespace tessellon::spec
