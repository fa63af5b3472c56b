// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tessellon::core {

// A decoded picture as the application hands it down: RGBA8, not premultiplied, rows `stride`
// bytes apart (a row may carry padding after its width * 4 bytes).
struct PixelBuffer {
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row
    std::vector<std::uint8_t> bytes;

    // Positive size, a stride that holds a row and enough bytes for every row.
    bool isValid() const;

    // The picture resampled smoothly (alpha-weighted) to the given size, rows packed
    // (stride = width * 4). None when this buffer is not valid or the size is not positive.
    std::optional<PixelBuffer> scaled(int toWidth, int toHeight) const;

    friend bool operator==(const PixelBuffer&, const PixelBuffer&) = default;
};

} // namespace tessellon::core
