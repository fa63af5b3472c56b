// SPDX-License-Identifier: MIT
#include "TessellonCore/FrameSignature.h"

#include <algorithm>
#include <cstdlib>

namespace tessellon::core {

FrameSignature::FrameSignature(const PixelBuffer& image)
{
    cells.assign(static_cast<std::size_t>(side) * side, 0);
    // Nothing is drawn on the empty surface when the picture cannot be read.
    const auto small = image.scaled(side, side);
    if (!small)
        return;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint8_t* pixel = small->bytes.data() + i * 4;
        // Rec. 601 luma, then composited over the black of an empty surface.
        const unsigned luma = (299u * pixel[0] + 587u * pixel[1] + 114u * pixel[2] + 500u) / 1000u;
        cells[i] = static_cast<std::uint8_t>((luma * pixel[3] + 127u) / 255u);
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
