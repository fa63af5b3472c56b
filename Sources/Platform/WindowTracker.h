// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace tessellon::platform {

// A top-level window of the session.
struct WindowInfo {
    quint64 id = 0;
    QString title;
    QString applicationId; // see ApplicationIds; empty when the window names no application
    qint64 pid = 0;        // 0 when the window does not say
    QRect frame;           // global pixels, top-left origin, with the window manager's decorations
    bool isOwn = false;    // one of this process's windows
    // On screen: false while minimised or on another desktop, where its frame is where it was.
    bool isShown = true;
    // A browser window that is private whatever its title says: one of a Firefox profile that
    // never remembers history (or whose profile is being read), or of a private GNOME Web instance;
    // also a window that shows another display (a nested server, a remote screen's viewer),
    // and any window tied to a private one (its dialog, a portal's file chooser for it).
    bool privateBrowsing = false;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// The front window, its application and the window list. Main thread only, except windows() and
// windowAt(), which may be asked from any thread (the fake's only while the test changes nothing).
class WindowTracker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False under a Wayland session or without a display connection; the answers are then empty.
    virtual bool isSupported() const = 0;
    // The active window as the last change reported it: no round trip. None when no window is
    // active or unsupported.
    virtual std::optional<WindowInfo> frontWindow() const = 0;
    // The active window read again now (round trips): for a thread that may wait, whose question
    // may come before the last change reached frontWindow().
    virtual std::optional<WindowInfo> frontWindowNow() { return frontWindow(); }
    // Every managed window in stacking order, the front-most first (requests pipelined: about
    // one round trip). Empty when unsupported or the window manager keeps no list.
    virtual QList<WindowInfo> windows() const = 0;
    // The front-most shown window whose frame holds the point (global pixels), as windows() has
    // it; none when no window is there. Any thread, as windows().
    virtual std::optional<WindowInfo> windowAt(QPoint point) const
    {
        for (const auto& window : windows()) {
            if (window.isShown && window.frame.contains(point))
                return window;
        }
        return std::nullopt;
    }
    // Asks the window manager to bring the window to the front and give it the keyboard. False
    // when it cannot be asked (unsupported, no such window).
    virtual bool activate(quint64 id) = 0;

signals:
    // Another window became active, or the active window's title changed.
    void frontWindowChanged();
    // A window was opened or closed: windows() may answer differently.
    void windowsChanged();
};

} // namespace tessellon::platform
