// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ScreenCapture.h"

#include <QList>

#include <cstdint>

namespace tessellon::platform {

// A desktop of solid windows on a background colour, pictured as the real capture would.
class FakeScreenCapture : public ScreenCapture {
public:
    explicit FakeScreenCapture(QRect screen = QRect(0, 0, 1920, 1080))
        : m_screen(screen)
    {
    }

    bool isSupported() const override { return m_supported; }
    std::optional<core::PixelBuffer> captureRegion(const QRect& region, bool excludeOwnWindows) override;
    bool captureRegionInto(const QRect& region, bool excludeOwnWindows, core::PixelBuffer& picture) override;
    std::optional<core::PixelBuffer> captureWindow(quint64 windowId) override;
    // The whole frame: fake windows have no decorations.
    std::optional<QRect> windowContentArea(quint64 windowId) override;

    // Test controls. Windows stack in the order they open; colours are 0xRRGGBB.
    void setSupported(bool supported) { m_supported = supported; }
    // Pictures come in rgba8 unless told otherwise (the X11 capture gives bgrx8).
    void setFormat(core::PixelFormat format) { m_format = format; }
    void open(quint64 id, QRect frame, std::uint32_t rgb, bool own);

private:
    struct Window {
        quint64 id;
        QRect frame;
        std::uint32_t rgb;
        bool own;
    };

    bool m_supported = true;
    core::PixelFormat m_format = core::PixelFormat::rgba8;
    QRect m_screen;
    QList<Window> m_windows; // bottom first
};

} // namespace tessellon::platform
