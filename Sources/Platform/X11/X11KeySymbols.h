// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

namespace tessellon::platform::x11 {

// The one table between X keysyms and our internal key codes (the position-based codes of
// KeyCombo). Letters are their lower-case keysyms.
std::optional<std::uint16_t> internalCodeOf(std::uint32_t keysym);
std::optional<std::uint32_t> keysymOf(std::uint16_t internalCode);

} // namespace tessellon::platform::x11
