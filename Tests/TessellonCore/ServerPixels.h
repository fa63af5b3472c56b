// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"

#include <utility>

namespace tessellon::core::testing {

// The same opaque picture as an X server gives it: blue first, the last byte zero.
inline PixelBuffer asBgrx(PixelBuffer rgba)
{
    for (std::size_t i = 0; i < rgba.bytes.size(); i += 4) {
        std::swap(rgba.bytes[i], rgba.bytes[i + 2]);
        rgba.bytes[i + 3] = 0;
    }
    rgba.format = PixelFormat::bgrx8;
    return rgba;
}

} // namespace tessellon::core::testing
