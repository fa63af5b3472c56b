// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ScreenCapture.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tessellon::platform::x11 {

class X11Connection;

// Pictures through MIT-SHM (plain GetImage where shared memory is not available). Single windows
// and pictures without our own windows are put together from the windows' own contents, which
// XComposite keeps once it was asked to (the first such capture starts it).
class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture();
    ~X11ScreenCapture() override;

    bool isSupported() const override;
    std::optional<core::PixelBuffer> captureRegion(const QRect& region, bool excludeOwnWindows) override;
    bool captureRegionInto(const QRect& region, bool excludeOwnWindows, core::PixelBuffer& picture) override;
    std::optional<core::PixelBuffer> captureWindow(quint64 windowId) override;

    // Converts 32-bit BGRX rows (the X server's little-endian ZPixmap) into an opaque RGBA buffer.
    static void convertRows(const std::uint8_t* source, int sourceStride, core::PixelBuffer& target, int atX, int atY, int width,
        int height);

private:
    struct SharedMemory;

    std::optional<core::PixelBuffer> grab(std::uint32_t drawable, QRect area);
    bool grabInto(std::uint32_t drawable, QRect area, core::PixelBuffer& target, QPoint at);
    bool ensureRedirected();
    QRect screenRect() const;

    std::unique_ptr<X11Connection> m_x;
    std::mutex m_mutex;
    bool m_supported = false;
    bool m_hasComposite = false;
    bool m_redirected = false;
    std::unique_ptr<SharedMemory> m_shm;
};

} // namespace tessellon::platform::x11
