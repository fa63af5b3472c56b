// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tessellon::core {

// An opaque 8-bit sRGB colour.
struct RGB {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    // "#RRGGBB" with upper-case hexadecimal digits.
    std::string hex() const;

    friend bool operator==(const RGB&, const RGB&) = default;
};

} // namespace tessellon::core

template <>
struct std::hash<tessellon::core::RGB> {
    std::size_t operator()(const tessellon::core::RGB& colour) const noexcept
    {
        return (std::size_t{colour.r} << 16) | (std::size_t{colour.g} << 8) | colour.b;
    }
};
