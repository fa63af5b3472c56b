// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ScreenCapture.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tessellon::platform::x11 {

class X11Connection;

// Pictures through MIT-SHM (plain GetImage where shared memory is not available), in bgrx8. Single windows
// and pictures without our own windows are put together from the windows' own contents, which
// XComposite keeps once it was asked to (the first such capture starts it).
//
// A picture taken in one piece is the shared-memory segment the server wrote it into: no copy.
// The segment returns to a small pool when the picture is dropped (on any thread), and is
// never written again while a picture holds it.
//
// Connection: one of its own (pictures are megabytes, which would hold up a shared connection's
// other users; the server keeps XComposite's redirection for as long as the connection lives).
// No event thread. Threads: any (captures take turns).
class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture();
    ~X11ScreenCapture() override;

    bool isSupported() const override;
    std::optional<core::PixelBuffer> captureRegion(const QRect& region, bool excludeOwnWindows) override;
    bool captureRegionInto(const QRect& region, bool excludeOwnWindows, core::PixelBuffer& picture) override;
    std::optional<core::PixelBuffer> captureWindow(quint64 windowId) override;
    std::optional<QRect> windowContentArea(quint64 windowId) override;

private:
    class SegmentPool;

    std::optional<core::PixelBuffer> grab(std::uint32_t drawable, QRect area);
    bool grabWhole(std::uint32_t drawable, QRect area, core::PixelBuffer& picture);
    bool grabInto(std::uint32_t drawable, QRect area, core::PixelBuffer& target, QPoint at);
    bool ensureRedirected();
    QRect screenRect() const;

    std::unique_ptr<X11Connection> m_x;
    std::mutex m_mutex;
    bool m_supported = false;
    bool m_hasComposite = false;
    bool m_redirected = false;
    std::shared_ptr<SegmentPool> m_pool; // none without MIT-SHM
};

} // namespace tessellon::platform::x11
