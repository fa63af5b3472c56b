// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"

#include <cstdint>
#include <vector>

namespace tessellon::core {

// A 64 × 64 grey thumbnail of a captured window, so an unchanged window is not read again.
struct FrameSignature {
    static constexpr int side = 64;

    // side × side grey levels, row after row.
    std::vector<std::uint8_t> cells;

    FrameSignature() = default;
    // The picture stretched to the square and drawn over black; an invalid picture gives all zeros.
    explicit FrameSignature(const PixelBuffer& image);

    // True when more than one in a hundred cells changed by 17 grey levels or more.
    bool differs(const FrameSignature& from) const noexcept;

    friend bool operator==(const FrameSignature&, const FrameSignature&) = default;
};

} // namespace tessellon::core
