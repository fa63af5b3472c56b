// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessellon::spec {

// The user's order of widgets: listed widgets first, in list order, then every unlisted widget
// by identifier (plain text order by character code).
class UserOrder {
public:
    explicit UserOrder(const std::vector<std::string>& order);

    // The position of the first occurrence in the list, or the list's length when unlisted.
    std::size_t rank(std::string_view id) const;
    // Whether `a` comes before `b`: by rank, then by identifier.
    bool before(std::string_view a, std::string_view b) const;

private:
    std::unordered_map<std::string_view, std::size_t> m_ranks; // views into the caller's list
    std::size_t m_unlisted = 0;
};

} // namespace tessellon::spec
