// SPDX-License-Identifier: MIT
#include "Screen/Screen.h"

#include "XSession.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11SyntheticInput.h"
#include "Platform/X11/X11WindowTracker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::screen::Screen;

namespace {

// A real desktop: xterms under openbox, seen through the X11 facilities.
class ScreenOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        REQUIRE_X_SESSION("xterm", "xdotool");
        ids = std::make_unique<ApplicationIds>(QStringList{folder.path()});
        tracker = std::make_unique<x11::X11WindowTracker>(*ids);
        screens = std::make_unique<x11::X11Screens>();
        capture = std::make_unique<x11::X11ScreenCapture>();
        input = std::make_unique<x11::X11SyntheticInput>();
    }

    // An xterm of this class and background colour at a place and size, made the active window.
    quint64 openTerminal(const std::string& title, const std::string& wmClass, const std::string& colour, QRect frame)
    {
        XSession::instance().launch({"xterm", "-T", title, "-class", wmClass, "-bg", colour, "-e", "sleep", "600"});
        const auto found = XSession::instance().read({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
        const auto id = found.substr(0, found.find('\n'));
        // The window has its name before it is mapped, and the window manager places a window as
        // it takes it on, over any place given before: so first wait until it is managed.
        const quint64 window = std::stoull(id);
        EXPECT_TRUE(waitFor([&] {
            const auto all = tracker->windows();
            return std::any_of(all.begin(), all.end(), [&](const WindowInfo& info) { return info.id == window; });
        })) << title << " was never managed";
        auto& x = XSession::instance();
        x.run({"xdotool", "windowsize", "--sync", id, std::to_string(frame.width()), std::to_string(frame.height())});
        x.run({"xdotool", "windowmove", "--sync", id, std::to_string(frame.x()), std::to_string(frame.y())});
        x.run({"xdotool", "windowactivate", "--sync", id});
        return window;
    }

    bool waitForFront(const QString& title)
    {
        return waitFor([&] {
            const auto front = tracker->frontWindow();
            return front && front->title == title;
        });
    }

    std::optional<WindowInfo> windowOf(const QString& app) const
    {
        for (const auto& window : tracker->windows()) {
            if (window.applicationId == app)
                return window;
        }
        return std::nullopt;
    }

    Screen screen(QSet<QString> privateApps)
    {
        return Screen({*tracker, *screens, *capture, nullptr, nullptr, input.get()}, std::move(privateApps));
    }

    QTemporaryDir folder;
    std::unique_ptr<ApplicationIds> ids;
    std::unique_ptr<x11::X11WindowTracker> tracker;
    std::unique_ptr<x11::X11Screens> screens;
    std::unique_ptr<x11::X11ScreenCapture> capture;
    std::unique_ptr<x11::X11SyntheticInput> input;
};

QImage kept(const QByteArray& png, const QString& name)
{
    QFile file(QDir::current().filePath(name + QStringLiteral(".png")));
    if (file.open(QIODevice::WriteOnly))
        file.write(png);
    return QImage::fromData(png, "PNG");
}

// A normal browser window behind a terminal may show a private site: its address is read only
// while it is in front, so while private sites are set what shows of it is black.
TEST_F(ScreenOnX11, ABackgroundBrowserWindowIsBlackWhilePrivateSitesAreSet)
{
    const quint64 id = openTerminal("konto", "firefox", "green", QRect(40, 60, 600, 500));
    // A title beyond Latin-1, as the window's UTF-8 name.
    XSession::instance().run({"xdotool", "set_window", "--name", "Kontoauszug \u2014 Mozilla Firefox", std::to_string(id)});
    openTerminal("shell", "XTerm", "blue", QRect(400, 300, 600, 400));
    ASSERT_TRUE(waitForFront(QStringLiteral("shell")));
    ASSERT_TRUE(waitFor([&] {
        const auto window = windowOf(QStringLiteral("firefox"));
        return window && window->title == QStringLiteral("Kontoauszug \u2014 Mozilla Firefox");
    }));
    const auto browser = windowOf(QStringLiteral("firefox"));
    ASSERT_TRUE(browser);
    auto s = screen({});
    const auto colourAt = [&](const Screen::Shot& whole, QPoint p) {
        const QImage picture = QImage::fromData(whole.png, "PNG");
        const double scale = double(picture.width()) / whole.frame.width();
        return picture.pixel(int(p.x() * scale), int(p.y() * scale)) & 0xffffffu;
    };
    const QPoint shown = browser->frame.topLeft() + QPoint(100, 100);
    EXPECT_EQ(colourAt(s.screenshot(true), shown), 0x00ff00u);
    s.setPrivateSites({"bank.example"});
    const auto whole = s.screenshot(true);
    kept(whole.png, QStringLiteral("screen-background-browser"));
    EXPECT_EQ(colourAt(whole, shown), 0u);
    EXPECT_EQ(colourAt(whole, QPoint(900, 600)), 0x0000ffu);
}

TEST_F(ScreenOnX11, PrivateWindowIsBlackInTheWholeScreenAndItsOwnPictureIsRefused)
{
    openTerminal("vault", "Vault", "red", QRect(40, 60, 500, 400));
    openTerminal("editor", "Editor", "blue", QRect(900, 500, 400, 300));
    ASSERT_TRUE(waitForFront(QStringLiteral("editor")));
    const auto vault = windowOf(QStringLiteral("Vault"));
    const auto editor = windowOf(QStringLiteral("Editor"));
    ASSERT_TRUE(vault && editor);
    auto s = screen({QStringLiteral("Vault")});

    const auto whole = s.screenshot(true);
    const QImage picture = kept(whole.png, QStringLiteral("screen-whole"));
    ASSERT_EQ(picture.size(), Screen::pictureSize(screens->primary()->frame.size()));
    const double scale = double(picture.width()) / whole.frame.width();
    auto at = [&](QPoint p) { return picture.pixel(int(p.x() * scale), int(p.y() * scale)) & 0xffffffu; };
    EXPECT_EQ(at(vault->frame.center()), 0u);
    EXPECT_EQ(at(editor->frame.center()), 0x0000ffu);

    // The front window alone, at twice its size.
    const auto window = s.screenshot(false);
    const QImage own = kept(window.png, QStringLiteral("screen-window"));
    // The window's contents: inside its decorated frame, the picture's shape at half its size.
    EXPECT_TRUE(QRectF(editor->frame).contains(window.frame)) << window.frame.x() << "," << window.frame.y();
    EXPECT_EQ(QSizeF(own.size()) / 2, window.frame.size());
    EXPECT_EQ(window.app, QStringLiteral("Editor"));
    EXPECT_EQ(own.pixel(own.width() / 2, own.height() / 2) & 0xffffffu, 0x0000ffu);
    EXPECT_GE(own.width(), 2 * editor->frame.width() - 40);

    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(vault->id)});
    ASSERT_TRUE(waitForFront(QStringLiteral("vault")));
    try {
        s.screenshot(false);
        ADD_FAILURE() << "the private window was pictured";
    } catch (const Screen::Failure& failure) {
        EXPECT_EQ(failure.description(), "Vault is private; Tessellon doesn't look at it");
    }

    // The island region: the top centre of the display at twice its size, the private window black.
    const QRect region = Screen::islandRegion(screens->primary()->frame);
    XSession::instance().run({"xdotool", "windowmove", "--sync", std::to_string(vault->id), std::to_string(region.x() - 200), "0"});
    openTerminal("mate", "Mate", "green", QRect(region.x() + 400, 0, 400, 300));
    ASSERT_TRUE(waitForFront(QStringLiteral("mate")));
    const auto movedVault = windowOf(QStringLiteral("Vault"));
    const auto mate = windowOf(QStringLiteral("Mate"));
    ASSERT_TRUE(movedVault && mate);
    const QImage island = kept(s.islandShot(), QStringLiteral("screen-island"));
    ASSERT_EQ(island.size(), QSize(1440, 880));
    auto inIsland = [&](QPoint p) { return island.pixel(2 * (p.x() - region.x()), 2 * (p.y() - region.y())) & 0xffffffu; };
    const QPoint vaultInside(region.x() + 50, movedVault->frame.center().y());
    ASSERT_TRUE(movedVault->frame.contains(vaultInside));
    EXPECT_EQ(inIsland(vaultInside), 0u);
    EXPECT_EQ(inIsland(QPoint(mate->frame.x() + 100, mate->frame.center().y())), 0x00ff00u);
}

TEST_F(ScreenOnX11, TypedTextAndKeysArriveInTheFrontWindow)
{
    // A terminal whose input lands in a file, line by line.
    const QString file = folder.filePath(QStringLiteral("typed.txt"));
    const QString ready = folder.filePath(QStringLiteral("ready"));
    XSession::instance().launch({"xterm", "-u8", "-T", "typing", "-e", "sh", "-c",
                                    "stty -echo; touch " + ready.toStdString() + "; exec cat > " + file.toStdString()},
        {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
    const auto found = XSession::instance().read({"xdotool", "search", "--sync", "--name", "^typing$"});
    const std::string window = found.substr(0, found.find('\n'));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", window});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(ready) && waitForFront(QStringLiteral("typing")); }));

    auto s = screen({});
    const QString text = QStringLiteral("héllo wörld ✓ ſ");
    s.type(text);
    s.press(QStringLiteral("return"));
    QString typed;
    waitFor([&] {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            typed = QString::fromUtf8(f.readAll());
        return typed.endsWith(QLatin1Char('\n'));
    });
    EXPECT_EQ(typed.toStdString(), QString(text + QLatin1Char('\n')).toStdString());
}

} // namespace
