// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon::spec {

// The widgets the user steps through while the island shows one, in the user's order.
struct WidgetRing {
    std::vector<std::string> ids; // without repeats

    WidgetRing() = default;
    // The shown widget, the running tasks and the holding widgets, ordered by the user's order and
    // then by identifier; `first`, when given, is put at the head whether or not it is among them.
    WidgetRing(const std::string& active, const std::vector<std::string>& tasks, const std::set<std::string>& holding,
        const std::vector<std::string>& order, const std::optional<std::string>& first = std::nullopt);

    // The widget `step` places away from `from`, wrapping at both ends; none when `from` is not in
    // the ring or there is nothing to step to.
    std::optional<std::string> next(const std::string& from, std::int64_t step) const;

    friend bool operator==(const WidgetRing&, const WidgetRing&) = default;
};

} // namespace tessellon::spec
