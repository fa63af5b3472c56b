// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/DesktopPicture.h"

#include <atomic>
#include <memory>

namespace tessellon::platform {
class WallpaperSetting;
}

namespace tessellon::platform::x11 {

class X11Connection;
class X11ScreenCapture;

// The desktop picture's sources on X11: the desktop's wallpaper setting (WallpaperSetting), the
// root window's background pixmap read from the server, and a desktop window's own contents
// (through XComposite, so windows above it never show). While watching, changes of
// _NET_CURRENT_DESKTOP and of the root pixmap's properties are read on the connection's event
// thread and announced on the main thread.
class X11DesktopPicture final : public DesktopPicture {
    Q_OBJECT

public:
    // `desktop` is XDG_CURRENT_DESKTOP's value.
    explicit X11DesktopPicture(const QString& desktop, QObject* parent = nullptr);
    ~X11DesktopPicture() override;

    bool isSupported() const override;
    std::optional<QString> wallpaperFile() const override;
    std::optional<core::PixelBuffer> rootPixmap(const QRect& area) const override;
    std::optional<core::PixelBuffer> desktopWindow(const QRect& area) const override;
    void setWatching(bool on) override;

private:
    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11ScreenCapture> m_capture;
    std::unique_ptr<WallpaperSetting> m_setting;
    std::atomic<bool> m_watching{false};
    bool m_eventsStarted = false;
};

} // namespace tessellon::platform::x11
