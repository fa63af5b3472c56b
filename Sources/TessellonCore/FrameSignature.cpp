// SPDX-License-Identifier: MIT
#include "TessellonCore/FrameSignature.h"

#include <algorithm>
#include <cstdlib>

namespace tessellon::core {

namespace {

// Rec. 601 luma of one pixel whose red byte is at `red` (0 or 2; blue is at the other).
unsigned lumaOf(const std::uint8_t* pixel, int red)
{
    return (299u * pixel[red] + 587u * pixel[1] + 114u * pixel[2 - red] + 500u) / 1000u;
}

} // namespace

FrameSignature::FrameSignature(const PixelBuffer& image)
{
    cells.assign(static_cast<std::size_t>(side) * side, 0);
    // bgrx8 is read as it is, opaque: converting a whole display first would double the cost.
    const bool opaque = image.format == PixelFormat::bgrx8;
    const int red = opaque ? 2 : 0;
    if (image.isValid() && image.width >= side && image.height >= side) {
        // A picture larger than the square: each cell is the mean of the pixels that fall in it,
        // each composited over black. One pass, a few milliseconds for a whole display, where the
        // general resampler takes ten times as long.
        std::vector<std::uint64_t> sums(cells.size(), 0);
        std::vector<std::uint32_t> counts(cells.size(), 0);
        std::vector<int> column(static_cast<std::size_t>(image.width));
        for (int x = 0; x < image.width; ++x)
            column[static_cast<std::size_t>(x)] = int(std::int64_t(x) * side / image.width);
        for (int y = 0; y < image.height; ++y) {
            const std::size_t rowCells = static_cast<std::size_t>(std::int64_t(y) * side / image.height) * side;
            const std::uint8_t* pixel = image.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride);
            for (int x = 0; x < image.width; ++x, pixel += 4) {
                const std::size_t at = rowCells + static_cast<std::size_t>(column[static_cast<std::size_t>(x)]);
                sums[at] += lumaOf(pixel, red) * (opaque ? 255u : pixel[3]);
                ++counts[at];
            }
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::uint64_t whole = 255u * std::uint64_t(counts[i]);
            cells[i] = static_cast<std::uint8_t>((sums[i] + whole / 2) / whole);
        }
        return;
    }
    // Nothing is drawn on the empty surface when the picture cannot be read.
    const auto small = image.scaled(side, side);
    if (!small)
        return;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint8_t* pixel = small->bytes.data() + i * 4;
        // Rec. 601 luma, then composited over the black of an empty surface.
        const unsigned luma = lumaOf(pixel, red);
        cells[i] = static_cast<std::uint8_t>((luma * (opaque ? 255u : pixel[3]) + 127u) / 255u);
    }
}

bool FrameSignature::differs(const FrameSignature& from) const noexcept
{
    const std::size_t shared = std::min(cells.size(), from.cells.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < shared; ++i) {
        if (std::abs(int(cells[i]) - int(from.cells[i])) >= 17)
            ++changed;
    }
    return changed > cells.size() / 100;
}

} // namespace tessellon::core
