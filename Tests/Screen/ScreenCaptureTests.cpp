// SPDX-License-Identifier: MIT
#include "Screen/Screen.h"

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeWindowTracker.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace tessellon::platform;
using tessellon::screen::Screen;

namespace {

constexpr std::uint32_t captureGrey = 0x808080, blue = 0x2040e0, green = 0x20b040;

QImage decoded(const QByteArray& png)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image;
}

std::uint32_t rgbAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xffffffu;
}

// A desktop of solid windows, known alike to the window list and the capture.
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture()
    {
        screens.setDisplays({Display{QStringLiteral("main"), QStringLiteral("HDMI-1"), QRect(0, 0, 1920, 1080),
            QRect(0, 0, 1920, 1080), true}});
        applications.setInstalled({InstalledApp{QStringLiteral("org.example.Vault"), QStringLiteral("Vault"), {}, {}, {}},
            InstalledApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), {}, {}, {}}});
    }

    // Opens a window in front of the others and makes it the active one.
    quint64 open(const QString& app, qint64 pid, QRect frame, std::uint32_t rgb, bool own = false)
    {
        const quint64 id = next++;
        capture.open(id, frame, rgb, own);
        windows.open(WindowInfo{id, QStringLiteral("w"), app, pid, frame, own});
        windows.focus(id);
        return id;
    }

    Screen screen(QSet<QString> privateApps = {})
    {
        return Screen({windows, screens, capture, &applications}, std::move(privateApps));
    }

    FakeWindowTracker windows;
    FakeScreens screens;
    FakeScreenCapture capture{QRect(0, 0, 1920, 1080)};
    FakeApplications applications;
    quint64 next = 1;
};

std::string failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const Screen::Failure& failure) {
        return failure.description();
    }
    return "(no failure)";
}

TEST(ScreenSizes, PictureKeepsTheLongerSideWithinLimitsAndNeverMoreThanDoubles)
{
    struct Case {
        QSize area, picture;
    };
    const Case cases[] = {
        {{400, 300}, {800, 600}},     // the scale stops at 2
        {{2880, 1800}, {1440, 900}},  // shrunk to the longest side
        {{1920, 1080}, {1440, 810}},
        {{720, 480}, {1440, 960}},    // exactly doubled reaches the limit
        {{300, 2000}, {216, 1440}},   // the height is the longer side
        {{1001, 333}, {1440, 479}},   // truncated, not rounded
    };
    for (const auto& c : cases)
        EXPECT_EQ(Screen::pictureSize(c.area), c.picture) << c.area.width() << "x" << c.area.height();
}

TEST(ScreenSizes, IslandRegionIsTheTopCentreOfTheDisplay)
{
    EXPECT_EQ(Screen::islandRegion(QRect(0, 0, 1512, 982)), QRect(396, 0, 720, 440));
    EXPECT_EQ(Screen::islandRegion(QRect(1920, 0, 2560, 1440)), QRect(1920 + 920, 0, 720, 440));
}

TEST_F(ScreenFixture, WindowPictureHasTheScaledSizeFrameAndName)
{
    struct Case {
        QRect frame;
        QSize picture;
    };
    const Case cases[] = {
        {QRect(100, 100, 400, 300), {800, 600}},
        {QRect(0, 0, 2880, 1800), {1440, 900}},
    };
    for (const auto& c : cases) {
        open(QStringLiteral("org.example.Editor"), 42, c.frame, blue);
        const auto shot = screen().screenshot(false);
        const QImage image = decoded(shot.png);
        EXPECT_EQ(image.size(), c.picture);
        EXPECT_EQ(shot.frame, QRectF(c.frame));
        EXPECT_EQ(shot.app, QStringLiteral("Editor"));
        EXPECT_EQ(rgbAt(image, image.width() / 2, image.height() / 2), blue);
    }
}

TEST_F(ScreenFixture, FrontApplicationRulesRefuseWithTheirSentence)
{
    struct Case {
        const char* name;
        QString app; // empty: no window in front
        QRect frame;
        bool wholeScreen;
        std::string failure;
    };
    const Case cases[] = {
        {"nothing in front", {}, {}, false, "no app in front"},
        {"private, named by its entry", QStringLiteral("org.example.Vault"), QRect(0, 0, 500, 400), false,
            "Vault is private; Tessellon doesn't look at it"},
        {"private refuses the whole screen too", QStringLiteral("org.example.Vault"), QRect(0, 0, 500, 400), true,
            "Vault is private; Tessellon doesn't look at it"},
        {"private without an entry is named by its id", QStringLiteral("org.example.Hidden"), QRect(0, 0, 500, 400), false,
            "org.example.Hidden is private; Tessellon doesn't look at it"},
        {"only a narrow window", QStringLiteral("org.example.Editor"), QRect(0, 0, 100, 600), false,
            "Editor has no window on screen"},
        {"narrow window of an unnamed app", QStringLiteral("org.example.Unlisted"), QRect(0, 0, 90, 600), false,
            "org.example.Unlisted has no window on screen"},
    };
    for (const auto& c : cases) {
        FakeWindowTracker fresh;
        if (!c.app.isEmpty()) {
            capture.open(next, c.frame, green, false);
            fresh.open(WindowInfo{next, QStringLiteral("w"), c.app, 7, c.frame, false});
            fresh.focus(next++);
        }
        Screen s({fresh, screens, capture, &applications}, {QStringLiteral("org.example.Vault"), QStringLiteral("org.example.Hidden")});
        EXPECT_EQ(failureOf([&] { s.screenshot(c.wholeScreen); }), c.failure) << c.name;
    }
}

TEST_F(ScreenFixture, WindowWithoutAnApplicationIdIsNeverPrivate)
{
    open({}, 0, QRect(10, 10, 300, 200), green);
    const auto shot = screen({QStringLiteral("org.example.Vault"), QString()}).screenshot(false);
    EXPECT_EQ(decoded(shot.png).size(), QSize(600, 400));
    EXPECT_EQ(shot.app, QString());
}

TEST_F(ScreenFixture, WindowPictureTakesAnotherWideWindowOfTheFrontApplication)
{
    open(QStringLiteral("org.example.Editor"), 42, QRect(0, 0, 500, 400), green);
    open(QStringLiteral("org.example.Editor"), 42, QRect(600, 0, 80, 80), blue); // a narrow palette in front
    const auto shot = screen().screenshot(false);
    EXPECT_EQ(shot.frame, QRectF(0, 0, 500, 400));
    EXPECT_EQ(rgbAt(decoded(shot.png), 10, 10), green);
}

TEST_F(ScreenFixture, PrivateWindowsAreBlackInWholeScreenPictures)
{
    // The private window lies behind the one in front, which covers its right part.
    open(QStringLiteral("org.example.Vault"), 10, QRect(0, 0, 800, 600), captureGrey);
    open(QStringLiteral("org.example.Editor"), 20, QRect(600, 100, 600, 400), blue);
    // Alike in both formats a capture comes in.
    for (const auto format : {tessellon::core::PixelFormat::rgba8, tessellon::core::PixelFormat::bgrx8}) {
        SCOPED_TRACE(format == tessellon::core::PixelFormat::bgrx8 ? "bgrx8" : "rgba8");
        capture.setFormat(format);
        const auto shot = screen({QStringLiteral("org.example.Vault")}).screenshot(true);
        const QImage image = decoded(shot.png);
        ASSERT_EQ(image.size(), QSize(1440, 810));
        EXPECT_EQ(shot.frame, QRectF(0, 0, 1920, 1080));
        const double s = 1440.0 / 1920.0;
        auto at = [&](int x, int y) { return rgbAt(image, int(x * s), int(y * s)); };
        EXPECT_EQ(at(100, 100), 0u) << "the private window's visible part";
        EXPECT_EQ(at(500, 550), 0u);
        EXPECT_EQ(at(700, 300), blue) << "the window in front of it stays";
        EXPECT_EQ(at(1100, 300), blue);

        // Not private any more: it shows.
        const QImage open = decoded(screen().screenshot(true).png);
        EXPECT_EQ(rgbAt(open, int(100 * s), int(100 * s)), captureGrey);
    }
}

// A minimised window stays listed with its frame, but a private window beneath it shows there.
TEST_F(ScreenFixture, AMinimisedWindowHidesNothingOfAPrivateWindow)
{
    open(QStringLiteral("org.example.Vault"), 10, QRect(0, 0, 800, 600), captureGrey);
    const quint64 minimised = open(QStringLiteral("org.example.Editor"), 20, QRect(100, 100, 400, 300), blue);
    windows.setShown(minimised, false);
    open(QStringLiteral("org.example.Editor"), 30, QRect(1000, 100, 600, 400), green);
    const double s = 1440.0 / 1920.0;
    const QImage image = decoded(screen({QStringLiteral("org.example.Vault")}).screenshot(true).png);
    EXPECT_EQ(rgbAt(image, int(200 * s), int(200 * s)), 0u);
    EXPECT_EQ(rgbAt(image, int(1100 * s), int(200 * s)), green);
}

TEST_F(ScreenFixture, PrivateBrowserWindowsAndPrivateSitesCountAsPrivate)
{
    // A private browsing window behind the front one is black in the whole-display picture.
    const quint64 incognito = open(QStringLiteral("google-chrome"), 30, QRect(0, 0, 800, 600), captureGrey);
    windows.setTitle(incognito, QStringLiteral("New Tab - Google Chrome (Incognito)"));
    open(QStringLiteral("org.example.Editor"), 20, QRect(1000, 100, 600, 400), blue);
    const double s = 1440.0 / 1920.0;
    EXPECT_EQ(rgbAt(decoded(screen().screenshot(true).png), int(100 * s), int(100 * s)), 0u);

    // In front, it is refused.
    windows.focus(incognito);
    EXPECT_EQ(failureOf([&] { screen().screenshot(false); }), "google-chrome is private; Tessellon doesn't look at it");

    // A browser in front showing a private site, its address read from the address field.
    FakeAccessibility accessibility;
    accessibility.setWindow(40, {});
    const quint64 browser = open(QStringLiteral("firefox"), 40, QRect(0, 0, 800, 600), green);
    windows.setTitle(browser, QStringLiteral("Inbox — Mozilla Firefox"));
    Screen withSites({windows, screens, capture, &applications, &accessibility}, {});
    withSites.setPrivateSites({"bank.example"});
    // One whose address can't be read, or whose field is empty (a page a private site wrote into
    // about:blank, as Firefox shows it), may show one: it is refused too. A slow one is read again.
    struct Case {
        std::optional<const char*> address;
        bool refused;
        int unfinishedReads = 0;
    };
    for (const Case c : {Case{"mail.bank.example/inbox", true}, Case{"https://bank.example/", true},
             Case{"https://notbank.example/", false}, Case{"example.org", false}, Case{"", true},
             Case{"view-source:http://bank.example/login", true}, Case{"view-source:bank.example/", true},
             Case{"about:reader?url=https%3A%2F%2Fbank.example%2F", true}, Case{"about:blank", true}, Case{"bank login", true},
             Case{std::nullopt, true},
             Case{"example.org", false, 2}, Case{"example.org", true, 100}}) {
        const auto address = c.address ? std::optional(QString::fromUtf8(*c.address)) : std::nullopt;
        accessibility.setBrowserWindow(40, BrowserWindow{address, QStringLiteral("Inbox — Mozilla Firefox"), false});
        accessibility.setUnfinishedReads(c.unfinishedReads);
        EXPECT_EQ(failureOf([&] { withSites.screenshot(false); }),
            c.refused ? "firefox is private; Tessellon doesn't look at it" : "(no failure)")
            << c.address.value_or("(no field)") << ", " << c.unfinishedReads << " unfinished reads";
    }
}

// Every browser window a whole-display picture shows is judged as the front one is, by its tree
// too: Chromium titles its incognito windows as normal ones and marks them in their accessible name
// only, in the user's language. A normal one shows once its tree says so.
TEST_F(ScreenFixture, BrowserWindowsBehindAreJudgedByTheirTreeAsTheFrontOneIs)
{
    const QRect frames[] = {QRect(0, 0, 600, 400), QRect(0, 500, 600, 400), QRect(1200, 0, 600, 400)};
    const QString titles[] = {QStringLiteral("Konto - Chromium"), QStringLiteral("Saldo - Chromium"), QStringLiteral("Nyheter - Chromium")};
    for (int i = 0; i < 3; ++i)
        windows.setTitle(open(QStringLiteral("chromium"), 30, frames[i], i == 2 ? green : captureGrey), titles[i]);
    open(QStringLiteral("org.example.Editor"), 20, QRect(1000, 700, 600, 300), blue);
    FakeAccessibility accessibility;
    const auto read = [](const char* name) { return BrowserWindow{QStringLiteral("news.example"), QString::fromUtf8(name), false}; };
    // One process's windows, a normal one among them whose title begins as an incognito one's does.
    accessibility.setBrowserWindows(30, {read("Konto - Chromium (Incognito)"), read("Saldo - Chromium (Inkognito)"),
                                            read("Nyheter - Chromium"), read("Nyheter - Chromium 2")});
    const double s = 1440.0 / 1920.0;
    const auto colours = [&](const Screen& judging) {
        const QImage image = decoded(judging.screenshot(true).png);
        std::vector<std::uint32_t> seen;
        for (const QRect& frame : frames)
            seen.push_back(rgbAt(image, int((frame.x() + 100) * s), int((frame.y() + 100) * s)));
        return seen;
    };
    Screen withTree({windows, screens, capture, &applications, &accessibility}, {});
    EXPECT_EQ(colours(withTree), (std::vector<std::uint32_t>{0u, 0u, 0u})) << "a window named with more than its title is judged by that";
    accessibility.setBrowserWindows(30, {read("Konto - Chromium (Incognito)"), read("Saldo - Chromium (Inkognito)"), read("Nyheter - Chromium")});
    EXPECT_EQ(colours(withTree), (std::vector<std::uint32_t>{0u, 0u, green}));
    // Without a tree, no Chromium window can be told.
    EXPECT_EQ(colours(screen()), (std::vector<std::uint32_t>{0u, 0u, 0u}));
}

// A browser's window that shows no mode of its own (a picture in picture, no address field) is
// private while its process holds a private window, in front and behind; beside normal windows
// only it shows.
TEST_F(ScreenFixture, APictureInPictureOfAProcessWithAPrivateWindowIsPrivate)
{
    const quint64 picture = open(QStringLiteral("chromium"), 30, QRect(1200, 0, 600, 400), green);
    windows.setTitle(picture, QStringLiteral("Picture in picture"));
    open(QStringLiteral("org.example.Editor"), 20, QRect(1000, 700, 600, 300), blue);
    FakeAccessibility accessibility;
    const BrowserWindow pictureRead{std::nullopt, QStringLiteral("Picture in picture"), false};
    const BrowserWindow incognito{QStringLiteral("bank.example"), QStringLiteral("Konto - Chromium (Incognito)"), false};
    const BrowserWindow normal{QStringLiteral("news.example"), QStringLiteral("News - Chromium"), false};
    Screen reading({windows, screens, capture, &applications, &accessibility}, {});
    const double s = 1440.0 / 1920.0;
    const auto shownAt = [&](int x, int y) { return rgbAt(decoded(reading.screenshot(true).png), int(x * s), int(y * s)); };
    accessibility.setBrowserWindows(30, {normal, pictureRead});
    EXPECT_EQ(shownAt(1300, 100), green) << "beside a normal window";
    accessibility.setBrowserWindows(30, {incognito, normal, pictureRead});
    EXPECT_EQ(shownAt(1300, 100), 0u) << "beside an incognito window";
    EXPECT_EQ(shownAt(1100, 800), blue);

    windows.focus(picture);
    BrowserWindow front = pictureRead;
    accessibility.setBrowserWindow(30, front);
    EXPECT_EQ(failureOf([&] { reading.screenshot(false); }), "(no failure)");
    front.privateSibling = true;
    accessibility.setBrowserWindow(30, front);
    EXPECT_EQ(failureOf([&] { reading.screenshot(false); }), "chromium is private; Tessellon doesn't look at it");
}

// While private sites are set, only the front browser window whose address was read and is no
// private site shows in whole-display pictures: a background one may show a private site.
TEST_F(ScreenFixture, BackgroundBrowserWindowsAreBlackInWholeScreenPicturesWhilePrivateSitesAreSet)
{
    FakeAccessibility accessibility;
    accessibility.setWindow(40, {});
    accessibility.setBrowserWindow(40, BrowserWindow{QStringLiteral("bank.example/konto"), QStringLiteral("Konto — Mozilla Firefox"), false});
    const quint64 browser = open(QStringLiteral("firefox"), 40, QRect(0, 0, 800, 600), green);
    windows.setTitle(browser, QStringLiteral("Konto — Mozilla Firefox"));
    open(QStringLiteral("xterm"), 20, QRect(700, 500, 600, 400), blue);
    Screen reading({windows, screens, capture, &applications, &accessibility}, {});
    const double s = 1440.0 / 1920.0;
    const auto at = [&](int x, int y) { return rgbAt(decoded(reading.screenshot(true).png), int(x * s), int(y * s)); };
    EXPECT_EQ(at(100, 100), green);
    reading.setPrivateSites({"bank.example"});
    EXPECT_EQ(at(100, 100), 0u);
    EXPECT_EQ(at(1000, 700), blue);
    // In front and read as showing another site, it shows.
    accessibility.setBrowserWindow(40, BrowserWindow{QStringLiteral("news.example/"), QStringLiteral("Konto — Mozilla Firefox"), false});
    windows.focus(browser);
    EXPECT_EQ(at(100, 100), green);
}

// Private browser windows in any language. A window whose title can't tell (every Chromium
// window, whose incognito marker is only in its accessible name) is black in whole-display
// pictures; in front it is read through accessibility, and refused unless it reads as normal.
TEST_F(ScreenFixture, BrowserWindowsInAnyLanguageCountAsPrivateUntilKnownNormal)
{
    FakeAccessibility accessibility;
    Screen reading({windows, screens, capture, &applications, &accessibility}, {});
    const double s = 1440.0 / 1920.0;
    const auto shownAt = [&](int x, int y) { return rgbAt(decoded(reading.screenshot(true).png), int(x * s), int(y * s)); };
    const quint64 german = open(QStringLiteral("firefox-esr"), 50, QRect(0, 0, 800, 600), captureGrey);
    windows.setTitle(german, QStringLiteral("Kontoauszug — Mozilla Firefox Privater Modus"));
    const quint64 chromium = open(QStringLiteral("chromium"), 60, QRect(900, 0, 800, 600), green);
    windows.setTitle(chromium, QStringLiteral("Kontoauszug - Chromium"));
    open(QStringLiteral("org.example.Editor"), 20, QRect(1000, 700, 600, 300), blue);
    EXPECT_EQ(shownAt(100, 100), 0u) << "a German private window";
    EXPECT_EQ(shownAt(1200, 100), 0u) << "a Chromium window behind";

    windows.focus(german);
    accessibility.setBrowserWindow(50, BrowserWindow{QStringLiteral("bank.example"), QStringLiteral("Kontoauszug — Mozilla Firefox Privater Modus"), true});
    EXPECT_EQ(failureOf([&] { reading.screenshot(false); }), "firefox-esr is private; Tessellon doesn't look at it");

    windows.focus(chromium);
    struct Case {
        const char* what;
        std::optional<BrowserWindow> shows;
        bool refused;
    };
    const Case cases[] = {
        {"incognito in German", BrowserWindow{QStringLiteral("bank.example"), QStringLiteral("Kontoauszug - Chromium (anonym)"), false}, true},
        {"incognito in a language not listed", BrowserWindow{QStringLiteral("bank.example"), QStringLiteral("Kontoauszug - Chromium (in incognito)"), false},
            true},
        {"not to be read", std::nullopt, true},
        {"a normal window", BrowserWindow{QStringLiteral("bank.example"), QStringLiteral("Kontoauszug - Chromium"), false}, false},
    };
    for (const auto& c : cases) {
        accessibility.setBrowserWindow(60, c.shows);
        EXPECT_EQ(failureOf([&] { reading.screenshot(false); }), c.refused ? "chromium is private; Tessellon doesn't look at it" : "(no failure)")
            << c.what;
    }
    EXPECT_EQ(shownAt(1200, 100), green) << "the front window read as a normal one";
    EXPECT_EQ(shownAt(100, 100), 0u);
}

TEST_F(ScreenFixture, OurOwnWindowsNeitherShowNorHidePrivateOnesInWholeScreenPictures)
{
    open(QStringLiteral("org.example.Vault"), 10, QRect(0, 0, 800, 600), captureGrey);
    open(QStringLiteral("sh.tessellon.app"), 99, QRect(100, 100, 200, 200), green, true);
    open(QStringLiteral("org.example.Editor"), 20, QRect(1000, 100, 600, 400), blue);
    const QImage image = decoded(screen({QStringLiteral("org.example.Vault")}).screenshot(true).png);
    const double s = 1440.0 / 1920.0;
    EXPECT_EQ(rgbAt(image, int(200 * s), int(200 * s)), 0u);
}

TEST_F(ScreenFixture, IslandPictureIsTheTopCentreAtTwiceItsSizeWithPrivateWindowsBlack)
{
    // A private window across the left half of the island region, our own island panel in its middle.
    open(QStringLiteral("org.example.Vault"), 10, QRect(0, 0, 960, 300), captureGrey);
    open(QStringLiteral("sh.tessellon.app"), 99, QRect(1000, 0, 100, 40), green, true);
    const QImage image = decoded(screen({QStringLiteral("org.example.Vault")}).islandShot());
    ASSERT_EQ(image.size(), QSize(1440, 880));
    // The region starts at x 600 of the display.
    EXPECT_EQ(rgbAt(image, 2 * 100, 2 * 100), 0u) << "the private window";
    EXPECT_EQ(rgbAt(image, 2 * 450, 2 * 20), green) << "our island is in its own picture";
}

TEST_F(ScreenFixture, IslandPictureIgnoresTheFrontApplication)
{
    EXPECT_EQ(decoded(screen().islandShot()).size(), QSize(1440, 880)) << "nothing in front";
    open(QStringLiteral("org.example.Vault"), 10, QRect(0, 0, 400, 300), captureGrey);
    EXPECT_EQ(decoded(screen({QStringLiteral("org.example.Vault")}).islandShot()).size(), QSize(1440, 880));
}

TEST_F(ScreenFixture, DisplayAndCaptureFailuresAreSentences)
{
    open(QStringLiteral("org.example.Editor"), 20, QRect(0, 0, 600, 400), blue);
    auto s = screen();
    screens.setDisplays({});
    EXPECT_EQ(failureOf([&] { s.screenshot(true); }), "no display");
    EXPECT_EQ(failureOf([&] { s.islandShot(); }), "no display");
    capture.setSupported(false);
    EXPECT_EQ(failureOf([&] { s.screenshot(false); }), "the screen can't be captured without an X11 session");
}

} // namespace
