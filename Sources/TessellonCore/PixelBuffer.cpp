// SPDX-License-Identifier: MIT
#include "TessellonCore/PixelBuffer.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace tessellon::core {

namespace {
constexpr int bytesPerPixel = 4;
constexpr int alphaChannel = 3;
} // namespace

bool PixelBuffer::isValid() const
{
    if (width <= 0 || height <= 0 || stride <= 0)
        return false;
    // 64-bit arithmetic so that huge dimensions cannot wrap into a "valid" size.
    const auto rowBytes = static_cast<std::uint64_t>(width) * bytesPerPixel;
    if (static_cast<std::uint64_t>(stride) < rowBytes)
        return false;
    const auto needed = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height - 1) + rowBytes;
    return bytes.size() >= needed;
}

std::optional<PixelBuffer> PixelBuffer::scaled(int toWidth, int toHeight) const
{
    if (!isValid() || toWidth <= 0 || toHeight <= 0)
        return std::nullopt;
    const auto outStride = static_cast<std::uint64_t>(toWidth) * bytesPerPixel;
    const auto outSize = outStride * static_cast<std::uint64_t>(toHeight);
    if (outStride > static_cast<std::uint64_t>(INT32_MAX) || outSize > static_cast<std::uint64_t>(INT32_MAX))
        return std::nullopt;

    PixelBuffer result;
    result.width = toWidth;
    result.height = toHeight;
    result.stride = static_cast<int>(outStride);
    result.bytes.resize(static_cast<std::size_t>(outSize));
    // Alpha-weighted so that the colour of transparent pixels does not bleed into their neighbours.
    const int ok = stbir_resize_uint8_generic(bytes.data(), width, height, stride, result.bytes.data(), toWidth,
        toHeight, result.stride, bytesPerPixel, alphaChannel, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
        STBIR_COLORSPACE_LINEAR, nullptr);
    if (!ok)
        return std::nullopt;
    return result;
}

} // namespace tessellon::core
