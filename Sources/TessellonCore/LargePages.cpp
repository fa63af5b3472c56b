// SPDX-License-Identifier: MIT
#include "TessellonCore/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace tessellon::core {

void adviseLargePages(void* start, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + large - 1) & ~(large - 1);
    const std::uintptr_t last = (begin + bytes) & ~(large - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace tessellon::core
