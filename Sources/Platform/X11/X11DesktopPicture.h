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
class X11SharedConnection;

// The desktop picture's sources on X11: the desktop's wallpaper setting (WallpaperSetting), the
// root window's background pixmap read from the server, and a desktop window's own contents
// (through XComposite, so windows above it never show). While watching, changes of
// _NET_CURRENT_DESKTOP and of the root pixmap's properties are read on the shared connection's
// event thread and announced on the main thread.
// Connections: the shared one it is given (a shared one of its own without) for properties and
// events; images are megabytes, which would hold up the shared connection's other users: the root
// pixmap is read on a connection of its own and a desktop window through a capture of its own,
// each opened at its first read. Threads: setWatching() main thread; the reads any thread (round
// trips and image transfers).
class X11DesktopPicture final : public DesktopPicture {
    Q_OBJECT

public:
    // `desktop` is XDG_CURRENT_DESKTOP's value.
    explicit X11DesktopPicture(const QString& desktop, std::shared_ptr<X11SharedConnection> shared = nullptr,
        QObject* parent = nullptr);
    ~X11DesktopPicture() override;

    bool isSupported() const override;
    std::optional<QString> wallpaperFile() const override;
    std::optional<core::PixelBuffer> rootPixmap(const QRect& area) const override;
    std::optional<core::PixelBuffer> desktopWindow(const QRect& area) const override;
    void setWatching(bool on) override;

private:
    X11ScreenCapture& capture() const;
    X11Connection& images() const;

    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    std::uint64_t m_handler = 0;
    mutable std::once_flag m_imagesOpened;
    mutable std::unique_ptr<X11Connection> m_images;
    mutable std::once_flag m_captureMade;
    mutable std::unique_ptr<X11ScreenCapture> m_capture;
    std::unique_ptr<WallpaperSetting> m_setting;
    std::atomic<bool> m_watching{false};
};

} // namespace tessellon::platform::x11
