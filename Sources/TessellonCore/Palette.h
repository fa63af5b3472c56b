// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"
#include "TessellonCore/RGB.h"

#include <cstddef>
#include <vector>

namespace tessellon::core {

// The dominant colours of a picture, most dominant first, at most `count` of them. The picture is
// sampled at 64 x 64 over black, so transparent parts count as black. Empty for an invalid buffer.
std::vector<RGB> palette(const PixelBuffer& picture, std::size_t count);

} // namespace tessellon::core
