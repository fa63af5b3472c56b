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
#include <thread>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

// A Firefox window shows up in the window list the GUI thread reads (a launch, a window opened)
// before its process's profile was read: it counts as private, as a window whose state is unknown
// does, and no profile is read on that thread. A worker reads it; listed again, the window counts
// as its profile says, here one that remembers history.
TEST(X11FirefoxWindows, AWindowListedOnTheGUIThreadBeforeItsProfileIsReadCountsAsPrivate)
{
    REQUIRE_X_SESSION();
    const TemporaryFolder folder;
    folder.write("profile/prefs.js", "user_pref(\"browser.startup.page\", 3);\n");
    const QString profile = QString::fromStdString((folder / "profile").string());
    QProcess browser;
    browser.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("--profile"), profile});
    ASSERT_TRUE(browser.waitForReadyRead());

    // Before the window opens, and without the events of its own thread: the list below is the
    // first to read the window.
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later));
    TestWindows windows;
    const auto window = windows.open("Mozilla Firefox", "firefox", QRect(40, 40, 400, 300));
    windows.setPid(window, std::uint32_t(browser.processId()));
    const auto privateBrowsing = [&]() -> std::optional<bool> {
        for (const auto& info : tracker.windows()) {
            if (info.id == window)
                return info.privateBrowsing;
        }
        return std::nullopt;
    };

    std::optional<bool> before, after;
    std::thread gui([&] {
        FirefoxProfiles::keepReadsOffThisThread();
        before = privateBrowsing();
        QThreadPool::globalInstance()->waitForDone();
        after = privateBrowsing();
    });
    gui.join();
    EXPECT_EQ(before, std::optional(true)) << "not read yet: private";
    EXPECT_EQ(after, std::optional(false));
    browser.kill();
    browser.waitForFinished();
}

} // namespace
