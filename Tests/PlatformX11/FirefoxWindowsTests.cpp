// SPDX-License-Identifier: MIT
#include "Support/TemporaryFolder.h"
#include "XSession.h"
#include "XWindows.h"

#include "Platform/ApplicationIds.h"
#include "Platform/FirefoxProfiles.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11WindowTracker.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThreadPool>

#include <memory>
#include <optional>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

std::unique_ptr<QProcess> standInFirefox(const QString& profile)
{
    auto browser = std::make_unique<QProcess>();
    browser->start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(120)"), QStringLiteral("--profile"), profile});
    EXPECT_TRUE(browser->waitForReadyRead());
    return browser;
}

// A Firefox window shows up in a window list (a launch, a window opened) before its process's
// profile was read: it counts as private, as a window whose state is unknown does, and no profile is
// read on the thread that asks. A worker reads it; listed again, the window counts as its profile
// says, here one that remembers history.
TEST(X11FirefoxWindows, AWindowListedBeforeItsProfileIsReadCountsAsPrivate)
{
    REQUIRE_X_SESSION();
    const TemporaryFolder folder;
    folder.write("profile/prefs.js", "user_pref(\"browser.startup.page\", 3);\n");
    const auto browser = standInFirefox(QString::fromStdString((folder / "profile").string()));

    // Before the window opens, and without the events of its own thread: the list below is the
    // first to read the window.
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later));
    TestWindows windows;
    const auto window = windows.open("Mozilla Firefox", "firefox", QRect(40, 40, 400, 300));
    windows.setPid(window, std::uint32_t(browser->processId()));
    const auto privateBrowsing = [&]() -> std::optional<bool> {
        for (const auto& info : tracker.windows()) {
            if (info.id == window)
                return info.privateBrowsing;
        }
        return std::nullopt;
    };

    EXPECT_EQ(privateBrowsing(), std::optional(true)) << "not read yet: private";
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(privateBrowsing(), std::optional(false));
    browser->kill();
    browser->waitForFinished();
}

// A profile whose prefs.js repeats a setting's name along one 4 MiB line, in the front window: the
// tracker goes on following the front (it read that profile on its event thread, for minutes), the
// window counts as private until the worker's answer, and the answer reads the front again.
TEST(X11FirefoxWindows, AProfileWithALongLineInFrontLeavesTheTrackerFollowing)
{
    REQUIRE_X_SESSION("xdotool");
    const TemporaryFolder folder;
    std::string prefs;
    while (prefs.size() < 4 * 1024 * 1024)
        prefs += "user_pref(\"browser.privatebrowsing.autostart\" ";
    folder.write("profile/prefs.js", prefs + ", true);\n");
    const auto browser = standInFirefox(QString::fromStdString((folder / "profile").string()));

    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids);
    TestWindows windows;
    const auto firefox = windows.open("Mozilla Firefox", "firefox", QRect(40, 40, 400, 300));
    windows.setPid(firefox, std::uint32_t(browser->processId()));
    const auto other = windows.open("Notes", "notes", QRect(500, 40, 300, 300));
    const auto front = [&] { return tracker.frontWindow(); };
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(firefox)});
    ASSERT_TRUE(waitFor([&] { return front() && front()->id == firefox; }, std::chrono::seconds(20)));
    // Read anew once its profile is known, without an event of its own.
    EXPECT_TRUE(waitFor([&] { return front() && front()->id == firefox && !front()->privateBrowsing; }, std::chrono::seconds(20)));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(other)});
    EXPECT_TRUE(waitFor([&] { return front() && front()->id == other; }, std::chrono::seconds(20)));
    browser->kill();
    browser->waitForFinished();
}

} // namespace
