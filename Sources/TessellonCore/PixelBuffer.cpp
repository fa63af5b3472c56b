// SPDX-License-Identifier: MIT
#include "TessellonCore/PixelBuffer.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cstring>

namespace tessellon::core {

namespace {
constexpr int bytesPerPixel = 4;
constexpr int alphaChannel = 3;

// B, G, R, X in memory to R, G, B, 255; whole pixels at a time (little-endian words).
void bgrxToRgba(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, in + i * 4, 4);
        pixel = (pixel & 0x0000ff00u) | (pixel & 0xffu) << 16 | (pixel >> 16 & 0xffu) | 0xff000000u;
        std::memcpy(out + i * 4, &pixel, 4);
    }
}

bool sameRow(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels, PixelFormat format)
{
    if (std::memcmp(a, b, pixels * 4) == 0)
        return true;
    if (format != PixelFormat::bgrx8)
        return false;
    for (std::size_t i = 0; i < pixels * 4; i += 4) {
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
            return false;
    }
    return true;
}

} // namespace

PixelBytes::PixelBytes(std::vector<std::uint8_t> owned) noexcept
    : m_owned(std::move(owned))
{
}

PixelBytes::PixelBytes(std::initializer_list<std::uint8_t> values)
    : m_owned(values)
{
}

PixelBytes::PixelBytes(const PixelBytes& other)
    : m_owned(other.begin(), other.end())
{
}

PixelBytes::PixelBytes(PixelBytes&& other) noexcept
    : m_owned(std::move(other.m_owned))
    , m_external(other.m_external)
    , m_size(other.m_size)
    , m_keeper(std::move(other.m_keeper))
{
    other.m_owned.clear();
    other.m_external = nullptr;
    other.m_size = 0;
}

PixelBytes& PixelBytes::operator=(const PixelBytes& other)
{
    if (this != &other)
        own(std::vector<std::uint8_t>(other.begin(), other.end()));
    return *this;
}

PixelBytes& PixelBytes::operator=(PixelBytes&& other) noexcept
{
    if (this == &other)
        return *this;
    // The old keeper goes last, after everything of the other buffer has moved in.
    auto oldKeeper = std::move(m_keeper);
    m_owned = std::move(other.m_owned);
    m_external = other.m_external;
    m_size = other.m_size;
    m_keeper = std::move(other.m_keeper);
    other.m_owned.clear();
    other.m_external = nullptr;
    other.m_size = 0;
    return *this;
}

PixelBytes::~PixelBytes() = default;

PixelBytes PixelBytes::external(std::uint8_t* data, std::size_t size, std::shared_ptr<void> keeper)
{
    PixelBytes bytes;
    if (!keeper)
        return bytes;
    bytes.m_external = data;
    bytes.m_size = size;
    bytes.m_keeper = std::move(keeper);
    return bytes;
}

void PixelBytes::own(std::vector<std::uint8_t> bytes) noexcept
{
    auto oldKeeper = std::move(m_keeper);
    m_owned = std::move(bytes);
    m_external = nullptr;
    m_size = 0;
}

void PixelBytes::resize(std::size_t size)
{
    if (!m_keeper) {
        m_owned.resize(size);
    } else if (size <= m_size) {
        m_size = size;
    } else {
        std::vector<std::uint8_t> copy(size);
        std::memcpy(copy.data(), m_external, m_size);
        own(std::move(copy));
    }
}

void PixelBytes::assign(const std::uint8_t* first, const std::uint8_t* last)
{
    // Copied before the old storage goes: the range may lie in it.
    own(std::vector<std::uint8_t>(first, last));
}

PixelBytes::iterator PixelBytes::insert(const_iterator at, const std::uint8_t* first, const std::uint8_t* last)
{
    const auto offset = static_cast<std::ptrdiff_t>(at - begin());
    std::vector<std::uint8_t> bytes(begin(), end());
    bytes.insert(bytes.begin() + offset, first, last);
    own(std::move(bytes));
    return begin() + offset;
}

bool operator==(const PixelBytes& a, const PixelBytes& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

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
    result.format = format;
    result.bytes.resize(static_cast<std::size_t>(outSize));
    // Alpha-weighted so that the colour of transparent pixels does not bleed into their neighbours;
    // the ignored byte of bgrx8 weighs nothing.
    const int alpha = format == PixelFormat::rgba8 ? alphaChannel : STBIR_ALPHA_CHANNEL_NONE;
    const int ok = stbir_resize_uint8_generic(bytes.data(), width, height, stride, result.bytes.data(), toWidth, toHeight,
        result.stride, bytesPerPixel, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
    if (!ok)
        return std::nullopt;
    return result;
}

PixelBuffer PixelBuffer::rgba() const&
{
    if (format == PixelFormat::rgba8)
        return *this;
    PixelBuffer result{width, height, stride, {}, PixelFormat::rgba8};
    if (!isValid())
        return result;
    result.stride = width * bytesPerPixel;
    result.bytes.resize(static_cast<std::size_t>(result.stride) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        bgrxToRgba(bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
            result.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(result.stride), static_cast<std::size_t>(width));
    return result;
}

PixelBuffer PixelBuffer::rgba() &&
{
    if (format == PixelFormat::rgba8)
        return std::move(*this);
    if (bytes.isExternal() || !isValid())
        return static_cast<const PixelBuffer&>(*this).rgba();
    for (int y = 0; y < height; ++y) {
        auto* row = bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        bgrxToRgba(row, row, static_cast<std::size_t>(width));
    }
    format = PixelFormat::rgba8;
    return std::move(*this);
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.width != b.width || a.height != b.height || a.format != b.format)
        return false;
    const bool valid = a.isValid();
    if (valid != b.isValid())
        return false;
    if (!valid)
        return a.stride == b.stride && a.bytes == b.bytes;
    for (int y = 0; y < a.height; ++y) {
        if (!sameRow(a.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(a.stride),
                b.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.stride), static_cast<std::size_t>(a.width), a.format))
            return false;
    }
    return true;
}

} // namespace tessellon::core
