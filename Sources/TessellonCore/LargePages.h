// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace tessellon::core {

// Asks for the 2 MB pages inside [start, start + bytes) to be backed by large pages when first
// written: memory that is filled once from start to end then takes a fraction of the page faults.
// A hint only; nothing changes where the system has no large pages.
void adviseLargePages(void* start, std::size_t bytes) noexcept;

} // namespace tessellon::core
