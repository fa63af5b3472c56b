// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"

#include <QRect>

#include <optional>

namespace tessellon::platform {

// Pictures of the screen. Thread-safe; a capture blocks the calling thread for a few round trips,
// so large ones belong off the main thread. Pictures come in the platform's own pixel format
// (PixelBuffer::format says which) and may be memory the capture shares with the display server
// until they are dropped, on any thread.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // False under a Wayland session or without a display connection.
    virtual bool isSupported() const = 0;
    // The region (global pixels; a display's frame for a whole display), clipped to the screen.
    // With excludeOwnWindows this program's windows, and windows that asked to stay out of our
    // captures (PanelWindows::setHiddenFromCaptures), are left out and what lies below them shows.
    // None when unsupported, the region is off screen or the server refused.
    virtual std::optional<core::PixelBuffer> captureRegion(const QRect& region, bool excludeOwnWindows) = 0;
    // The same into `picture`, whose storage is reused where it can be, for callers that capture
    // again and again. False (picture unspecified) where captureRegion gives none.
    virtual bool captureRegionInto(const QRect& region, bool excludeOwnWindows, core::PixelBuffer& picture) = 0;
    // One window's contents, also where other windows cover it. None when the window is gone,
    // unmapped or unsupported.
    virtual std::optional<core::PixelBuffer> captureWindow(quint64 windowId) = 0;
    // Where captureWindow's picture of the window lies on screen (global pixels): the window's
    // own contents, without the window manager's decorations around them. None when the window
    // is gone, unsupported, or the capture can't tell.
    virtual std::optional<QRect> windowContentArea(quint64 windowId)
    {
        (void)windowId;
        return std::nullopt;
    }
};

} // namespace tessellon::platform
