// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeScreenCapture.h"

namespace tessellon::platform {

namespace {

core::PixelBuffer filled(QRect area, std::uint32_t rgb)
{
    core::PixelBuffer picture;
    picture.width = area.width();
    picture.height = area.height();
    picture.stride = area.width() * 4;
    picture.bytes.resize(std::size_t(picture.stride) * std::size_t(picture.height));
    for (std::size_t i = 0; i < picture.bytes.size(); i += 4) {
        picture.bytes[i] = std::uint8_t(rgb >> 16);
        picture.bytes[i + 1] = std::uint8_t(rgb >> 8);
        picture.bytes[i + 2] = std::uint8_t(rgb);
        picture.bytes[i + 3] = 255;
    }
    return picture;
}

void paint(core::PixelBuffer& picture, QRect area, QRect part, std::uint32_t rgb)
{
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            auto* pixel = picture.bytes.data() + std::size_t(y - area.top()) * std::size_t(picture.stride) + std::size_t(x - area.left()) * 4;
            pixel[0] = std::uint8_t(rgb >> 16);
            pixel[1] = std::uint8_t(rgb >> 8);
            pixel[2] = std::uint8_t(rgb);
        }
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
    auto picture = filled(area, 0);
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
            return filled(QRect(QPoint(0, 0), window.frame.size()), window.rgb);
    }
    return std::nullopt;
}

} // namespace tessellon::platform
