// SPDX-License-Identifier: MIT
// The screen tools' actions on the real desktop, loaded by the tool server when a screen tool is
// first called: the display, accessibility and image libraries are loaded only then.
#include "Screen/Screen.h"
#include "TessellonMCP/ScreenTools.h"

#include "Platform/ApplicationIds.h"
#include "Platform/ConfirmedAnnouncer.h"
#include "Platform/DBus/SessionBusPoster.h"
#include "Platform/ExitSignals.h"
#include "Platform/LogRules.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/AtspiBrowserTree.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11SyntheticInput.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Platform/Xdg/XdgApplications.h"
#include "TessellonCore/Modules.h"

#include <chrono>
#include <stdexcept>

namespace tessellon::screen {
namespace {

using namespace platform;

// The tool server answers one request at a time on a thread without a GUI: a question asked
// before a browser's profile was read waits for the read to end rather than refuse a normal
// window. A read of many open files on a loaded machine takes seconds; this only ends the wait
// for a file system that hangs (the window then stays private).
constexpr std::chrono::milliseconds profileWait{60'000};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QSet<QString> setOf(const std::vector<std::string>& names)
{
    QSet<QString> set;
    for (const auto& name : names)
        set.insert(QString::fromStdString(name));
    return set;
}

// Nothing is thrown out of the module: a failure leaves as its sentence, with an empty result.
template <typename Body>
auto sentences(std::string& failure, Body&& body) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (const Screen::Failure& refusal) {
        failure = refusal.description();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "the screen failed";
    }
    if (failure.empty())
        failure = "the screen failed";
    return decltype(body())();
}

class DesktopScreen final : public mcp::ScreenModuleCalls {
public:
    explicit DesktopScreen(const mcp::ScreenPrivacy& privacy)
        : m_tracker(m_ids, m_x)
        , m_screens(m_x)
        , m_announcer(m_poster)
        , m_input(&m_announcer, m_x)
        , m_screen({m_tracker, m_screens, m_capture, &m_applications, &m_accessibility, &m_input, &m_ids, profileWait}, setOf(privacy.apps))
    {
        m_screen.setPrivateSites(privacy.sites);
    }

    mcp::ScreenPicture screenshot(bool wholeScreen, std::string& failure) noexcept override
    {
        return sentences(failure, [&] {
            const Screen::Shot shot = m_screen.screenshot(wholeScreen);
            return mcp::ScreenPicture{shot.png.toStdString(), shot.frame.x(), shot.frame.y(), shot.frame.width(),
                shot.frame.height(), utf8(shot.app)};
        });
    }

    std::string outline(int maxElements, std::string& failure) noexcept override
    {
        return sentences(failure, [&] { return utf8(m_screen.outline(maxElements)); });
    }

    std::string click(const std::optional<std::string>& element, const std::optional<std::pair<double, double>>& at,
        std::string& failure) noexcept override
    {
        return sentences(failure, [&] {
            std::optional<QString> id;
            if (element)
                id = QString::fromStdString(*element);
            std::optional<QPointF> point;
            if (at)
                point = QPointF(at->first, at->second);
            return utf8(m_screen.click(id, point));
        });
    }

    void type(const std::string& text, std::string& failure) noexcept override
    {
        sentences(failure, [&] { m_screen.type(QString::fromStdString(text)); });
    }

    void press(const std::string& keys, std::string& failure) noexcept override
    {
        sentences(failure, [&] { m_screen.press(QString::fromStdString(keys)); });
    }

    std::string open(const std::string& target, std::string& failure) noexcept override
    {
        return sentences(failure, [&] { return utf8(m_screen.open(QString::fromStdString(target))); });
    }

private:
    ApplicationIds m_ids;
    // One connection and event thread for the tracker, the screens and typing.
    std::shared_ptr<x11::X11SharedConnection> m_x = std::make_shared<x11::X11SharedConnection>();
    x11::X11WindowTracker m_tracker;
    x11::X11Screens m_screens;
    x11::X11ScreenCapture m_capture;
    XdgApplications m_applications;
    AtspiAccessibility m_accessibility;
    SessionBusPoster m_poster;
    // The running application takes our input for ours before any of it is sent.
    ConfirmedAnnouncer m_announcer;
    x11::X11SyntheticInput m_input;
    Screen m_screen;
    // An agent ends its tool server with a signal as often as by closing its input: the keycodes
    // borrowed for typing go back either way.
    ExitSignals m_exitSignals{[this] { m_input.giveBackKeycodes(); }};
};

} // namespace
} // namespace tessellon::screen

// ScreenModuleCalls and ScreenPrivacy cross into this module as C++ classes: the tool server uses it
// only when it comes from the same build.
extern "C" __attribute__((visibility("default"))) const char* tessellonBuildIdentity()
{
    return tessellon::core::buildIdentity();
}

// None, with the reason in `failure`, when the screen can't be made.
extern "C" __attribute__((visibility("default"))) tessellon::mcp::ScreenModuleCalls* tessellon_make_screen_actions(
    const tessellon::mcp::ScreenPrivacy* privacy, std::string* failure) noexcept
{
    try {
        tessellon::platform::applyLogRules();
        // Windows whose program can't be read are judged by their accessibility tree too.
        tessellon::platform::BrowserTrees::setReader(&tessellon::platform::readAtspiBrowserTree);
        return new tessellon::screen::DesktopScreen(*privacy);
    } catch (const std::exception& error) {
        *failure = error.what();
    } catch (...) {
        *failure = "the screen tools couldn't start";
    }
    return nullptr;
}
