// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/DesktopPicture.h"

#include <atomic>
#include <memory>
#include <mutex>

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
// Connection: one of its own (the root pixmap's image is megabytes, which would hold up the shared
// connection's other users), with its event thread from the first setWatching(true); a desktop
// window's contents come through a capture of its own, made at the first such read.
// Threads: setWatching() main thread; the reads any thread (round trips and image transfers).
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
    X11ScreenCapture& capture() const;

    mutable std::once_flag m_captureMade;
    mutable std::unique_ptr<X11ScreenCapture> m_capture;
    std::unique_ptr<WallpaperSetting> m_setting;
    std::atomic<bool> m_watching{false};
    bool m_eventsStarted = false;
};

} // namespace tessellon::platform::x11
