// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"
#include "Platform/Accessibility.h"
#include "Platform/ApplicationSet.h"
#include "Platform/WindowTracker.h"
#include "TessellonCore/PixelBuffer.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessellon::platform {
class ApplicationIds;
class Applications;
class ScreenCapture;
class Screens;
class SyntheticInput;
} // namespace tessellon::platform

namespace tessellon::screen {

// What the user sees and does, for the agent's screen tools and the island's pictures: pictures of
// the front window, the whole display and the island region; an outline of the front window's
// accessible elements; clicks, typing and key presses; opening addresses, files and applications.
// Private applications are never read or driven: a picture or outline of one and input into one
// are refused, and in whole-display and island pictures their windows are black. Main thread
// only; a capture blocks for a few round trips to the display server.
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
    // `applications` may be null: names are then the application ids and nothing can be opened.
    // Without `accessibility` there is no outline, without `input` no clicks, typing or keys.
    // `input` should announce itself through a SyntheticAnnouncer, so the recorder skips it.
    struct Facilities {
        platform::WindowTracker& windows;
        platform::Screens& screens;
        platform::ScreenCapture& capture;
        platform::Applications* applications = nullptr;
        platform::Accessibility* accessibility = nullptr;
        platform::SyntheticInput* input = nullptr;
        // The installed applications, by which the private list names an application however a
        // window's id was resolved; without them the list is compared with ids only.
        const platform::ApplicationIds* applicationIds = nullptr;
        // How long a question may wait for a browser profile's read, which a fresh process has
        // not had yet (until then the browser's windows count as private): zero on a GUI thread,
        // which never waits. A read not answered in time leaves the window private.
        std::chrono::milliseconds profileWait{0};
    };

    // The island region: this many pixels wide and high at the top centre of the main display,
    // pictured at twice its size.
    static constexpr int islandWidth = 720;
    static constexpr int islandHeight = 440;
    // A window or display picture's longer side at most.
    static constexpr int longestSide = 1440;

    Screen(Facilities facilities, QSet<QString> privateApps);

    const QSet<QString>& privateApps() const { return m_privateApps; }
    void setPrivateApps(QSet<QString> privateApps);
    // Host names whose pages are private, their subdomains too: a browser in front showing one, or
    // whose address can't be read, is treated as a private application; while any are set, every
    // browser window but the front one read as showing none is black in whole-display pictures.
    void setPrivateSites(std::vector<std::string> sites) { m_privateSites = std::move(sites); }

    // The front application's active window; throws when none is in front or it is private.
    platform::WindowInfo frontApp() const;
    // The front application's window, or with wholeScreen the whole main display.
    Shot screenshot(bool wholeScreen) const;
    // PNG of the island region of the main display, 1440 × 880 pixels.
    QByteArray islandShot() const;

    // One line per labelled or actionable element of the front window, under a header line, with
    // identifiers e1, e2, … that click() accepts until the next outline. At most maxElements lines.
    QString outline(int maxElements);
    // Presses the outlined element (clicking its centre when it has no action), else clicks the point.
    QString click(const std::optional<QString>& element, const std::optional<QPointF>& at);
    // Types the text into the front window.
    void type(const QString& text);
    // Presses a key combination such as "cmd+s". "cmd" is Control, since agents write shortcuts
    // the macOS way; "super" is the Super key.
    void press(const QString& combo);
    // Opens an address, a file or folder, or an installed application by id or name.
    QString open(const QString& target);

    // The combination a press_key text stands for; none when it names no key.
    static std::optional<spec::KeyCombo> keyCombo(const QString& text);
    // Whether a window is not known by its title and process to be a normal one (core::windowPrivacy,
    // the recorder's rule): a private window of any program, or a browser's whose state its title
    // can't tell in any language (a Chromium window, a new Firefox window); such windows count as
    // private applications' windows. Every browser window a picture shows is read through
    // accessibility to be told, the front one as any other.
    static bool isPrivateBrowserWindow(const platform::WindowInfo& window);
    // The browsers whose windows may be private and whose address the screen reads.
    static bool isBrowser(const QString& applicationId);

    // "AXPopUpButton" → "pop up button".
    static QString roleWords(const QString& role);

    // The picture size for an area of this size: scaled so the longer side is at most
    // longestSide pixels, and never more than twice the area's size.
    static QSize pictureSize(QSize area);
    // Where the island sits on a display with this frame.
    static QRect islandRegion(const QRect& display);
    // A complete PNG file of the (opaque) picture, scaled smoothly to `size` when that is given;
    // throws when it cannot be encoded.
    static QByteArray encodePng(const core::PixelBuffer& picture, QSize size = {});

private:
    QString nameOf(const platform::WindowInfo& window) const;
    QRect mainDisplay() const;
    core::PixelBuffer captureRegion(const QRect& region, bool excludeOwnWindows) const;
    void blackOutPrivateWindows(core::PixelBuffer& picture, const QRect& region, bool ownLeftOut) const;
    // Private by what the window and its process tell, without its tree.
    static bool isMarkedPrivate(const platform::WindowInfo& window);

    platform::SyntheticInput& input() const;

    Facilities m_facilities;
    bool isPrivateWindow(const platform::WindowInfo& window) const;
    // The windows, front to back, read again when a profile or accessibility tree they waited for
    // answered within profileWait (all together). With `front`, only that window is waited for and read again
    // (and nothing is returned unless it was).
    QList<platform::WindowInfo> windowsRead(std::optional<platform::WindowInfo>* front = nullptr) const;

    QSet<QString> m_privateApps;
    platform::ApplicationSet m_private; // m_privateApps as windows are matched against them
    std::vector<std::string> m_privateSites;
    // The front browser window that the last frontApp() read as a normal one, with its title then:
    // whole-display pictures show it.
    mutable std::optional<std::pair<quint64, QString>> m_readFront;
    QHash<QString, platform::AccessibleElement> m_elements; // of the latest outline
};

} // namespace tessellon::screen
