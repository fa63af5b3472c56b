// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

namespace tessellon::platform {

// Where the picture on the user's desktop comes from, for previews drawn over it. Three sources,
// each a fact of its own that the caller tries in this order: the wallpaper file a desktop setting
// names, the root window's background pixmap, a desktop window's own contents. Never a capture of
// the screen's area: that would put other windows, private ones too, into previews.
class DesktopPicture : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False without a display connection (Wayland, none): the pixmap and window sources then give
    // none; a setting may still name a file.
    virtual bool isSupported() const = 0;
    // The wallpaper file the desktop's own settings name now, as an absolute local path that is not
    // checked to exist: GNOME's GSettings (the dark picture under a dark colour scheme), KDE
    // Plasma's and Xfce's configuration, ~/.fehbg. None when no setting names one. Reads small
    // files; any thread.
    virtual std::optional<QString> wallpaperFile() const = 0;
    // The root window's background pixmap (_XROOTPMAP_ID, else ESETROOT_PMAP_ID), the part under
    // `area` (global pixels). None when unset, gone, outside `area` or unsupported. Blocking (the
    // whole part comes from the server); any thread.
    virtual std::optional<core::PixelBuffer> rootPixmap(const QRect& area) const = 0;
    // The contents of a window of type _NET_WM_WINDOW_TYPE_DESKTOP alone, the part under `area`.
    // None without such a window or when it cannot be read. Blocking; any thread.
    virtual std::optional<core::PixelBuffer> desktopWindow(const QRect& area) const = 0;
    // Reports changes through changed() from now on, or stops; off when made. Main thread.
    virtual void setWatching(bool on) = 0;

signals:
    // Another desktop (workspace) shows, a wallpaper setting changed or the root pixmap was
    // replaced. Main thread; only while watching.
    void changed();
};

} // namespace tessellon::platform
