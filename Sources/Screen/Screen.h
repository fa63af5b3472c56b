// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/WindowTracker.h"
#include "TessellonCore/PixelBuffer.h"

#include <QByteArray>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>

#include <stdexcept>
#include <string>

namespace tessellon::platform {
class Applications;
class ScreenCapture;
class Screens;
} // namespace tessellon::platform

namespace tessellon::screen {

// What the user sees, for the agent's screen tools and the island's pictures: the front window,
// the whole display and the island region. Windows of private applications never show: a picture
// of one is refused, and in whole-display and island pictures they are black. Main thread only;
// a capture blocks for a few round trips to the display server.
class Screen {
public:
    // Every failure the screen reports: a short lower-case sentence shown as it stands.
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
        std::string description() const { return what(); }
    };

    struct Shot {
        QByteArray png;
        QRectF frame; // the area pictured, in screen pixels
        QString app;  // the front application's name, else its id, else empty
    };

    // The platform facilities the screen works through; each must outlive the screen.
    // `applications` may be null: names are then the application ids.
    struct Facilities {
        platform::WindowTracker& windows;
        platform::Screens& screens;
        platform::ScreenCapture& capture;
        platform::Applications* applications = nullptr;
    };

    // The island region: this many pixels wide and high at the top centre of the main display,
    // pictured at twice its size.
    static constexpr int islandWidth = 720;
    static constexpr int islandHeight = 440;
    // A window or display picture's longer side at most.
    static constexpr int longestSide = 1440;

    Screen(Facilities facilities, QSet<QString> privateApps);

    const QSet<QString>& privateApps() const { return m_privateApps; }
    void setPrivateApps(QSet<QString> privateApps) { m_privateApps = std::move(privateApps); }

    // The front application's active window; throws when none is in front or it is private.
    platform::WindowInfo frontApp() const;
    // The front application's window, or with wholeScreen the whole main display.
    Shot screenshot(bool wholeScreen) const;
    // PNG of the island region of the main display, 1440 × 880 pixels.
    QByteArray islandShot() const;

    // The picture size for an area of this size: scaled so the longer side is at most
    // longestSide pixels, and never more than twice the area's size.
    static QSize pictureSize(QSize area);
    // Where the island sits on a display with this frame.
    static QRect islandRegion(const QRect& display);
    // A complete PNG file of the picture; throws when it cannot be encoded.
    static QByteArray encodePng(const core::PixelBuffer& picture);

private:
    QString nameOf(const platform::WindowInfo& window) const;
    QRect mainDisplay() const;
    core::PixelBuffer captureRegion(const QRect& region, bool excludeOwnWindows) const;
    void blackOutPrivateWindows(core::PixelBuffer& picture, const QRect& region, bool ownLeftOut) const;

    Facilities m_facilities;
    QSet<QString> m_privateApps;
};

} // namespace tessellon::screen
