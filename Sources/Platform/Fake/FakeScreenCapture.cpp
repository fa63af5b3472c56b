// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeScreenCapture.h"

namespace tessellon::platform {

namespace {

void put(std::uint8_t* pixel, std::uint32_t rgb, core::PixelFormat format)
{
    const bool bgrx = format == core::PixelFormat::bgrx8;
    pixel[bgrx ? 2 : 0] = std::uint8_t(rgb >> 16);
    pixel[1] = std::uint8_t(rgb >> 8);
    pixel[bgrx ? 0 : 2] = std::uint8_t(rgb);
    pixel[3] = bgrx ? 0 : 255; // the X server leaves bgrx8's last byte zero
}

core::PixelBuffer filled(QRect area, std::uint32_t rgb, core::PixelFormat format)
{
    core::PixelBuffer picture;
    picture.width = area.width();
    picture.height = area.height();
    picture.stride = area.width() * 4;
    picture.format = format;
    picture.bytes.resize(std::size_t(picture.stride) * std::size_t(picture.height));
    for (std::size_t i = 0; i < picture.bytes.size(); i += 4)
        put(picture.bytes.data() + i, rgb, format);
    return picture;
}

void paint(core::PixelBuffer& picture, QRect area, QRect part, std::uint32_t rgb)
{
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x)
            put(picture.bytes.data() + std::size_t(y - area.top()) * std::size_t(picture.stride) + std::size_t(x - area.left()) * 4, rgb,
                picture.format);
    }
}

} // namespace

void FakeScreenCapture::open(quint64 id, QRect frame, std::uint32_t rgb, bool own)
{
    m_windows.append({id, frame, rgb, own});
}

std::optional<core::PixelBuffer> FakeScreenCapture::captureRegion(const QRect& region, bool excludeOwnWindows)
{
    const QRect area = region.intersected(m_screen);
    if (!m_supported || area.isEmpty())
        return std::nullopt;
    auto picture = filled(area, 0, m_format);
    for (const auto& window : m_windows) {
        if (!(excludeOwnWindows && window.own))
            paint(picture, area, window.frame.intersected(area), window.rgb);
    }
    return picture;
}

bool FakeScreenCapture::captureRegionInto(const QRect& region, bool excludeOwnWindows, core::PixelBuffer& picture)
{
    auto captured = captureRegion(region, excludeOwnWindows);
    if (!captured)
        return false;
    picture = std::move(*captured);
    return true;
}

std::optional<core::PixelBuffer> FakeScreenCapture::captureWindow(quint64 windowId)
{
    if (!m_supported)
        return std::nullopt;
    for (const auto& window : m_windows) {
        if (window.id == windowId)
            return filled(QRect(QPoint(0, 0), window.frame.size()), window.rgb, m_format);
    }
    return std::nullopt;
}

std::optional<QRect> FakeScreenCapture::windowContentArea(quint64 windowId)
{
    if (!m_supported)
        return std::nullopt;
    for (const auto& window : m_windows) {
        if (window.id == windowId)
            return window.frame;
    }
    return std::nullopt;
}

} // namespace tessellon::platform
