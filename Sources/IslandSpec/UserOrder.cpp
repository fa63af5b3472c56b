// SPDX-License-Identifier: MIT
#include "IslandSpec/UserOrder.h"

namespace tessellon::spec {

UserOrder::UserOrder(const std::vector<std::string>& order)
    : m_unlisted(order.size())
{
    m_ranks.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        m_ranks.try_emplace(order[i], i); // the first occurrence counts
}

std::size_t UserOrder::rank(std::string_view id) const
{
    const auto found = m_ranks.find(id);
    return found == m_ranks.end() ? m_unlisted : found->second;
}

bool UserOrder::before(std::string_view a, std::string_view b) const
{
    const auto rankA = rank(a);
    const auto rankB = rank(b);
    return rankA != rankB ? rankA < rankB : a < b;
}

} // namespace tessellon::spec
