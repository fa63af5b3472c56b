// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>

namespace tessellon::spec {

template <typename T>
std::size_t hashOf(const T& value)
{
    return std::hash<T>{}(value);
}

inline void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace tessellon::spec
