// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Window/IslandSettings.h"

#include "Support/ChildProcess.h"
#include "Support/Programs.h"

#include <QStandardPaths>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

namespace tessellon::widgets::testing {
namespace {

using core::IslandScreen::Choice;

// The pixels of a region that the island's black covers on the grey backdrop.
int island(const QImage& picture, QRect region)
{
    int count = 0;
    region = region.intersected(picture.rect());
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 20)
                ++count;
        }
    }
    return count;
}

// A grey backdrop over the whole screen, so the black island shows.
std::unique_ptr<QWidget> backdrop()
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setGeometry(0, 0, 1920, 1080);
    window->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(150, 150, 150));
    window->setPalette(palette);
    window->show();
    return window;
}

TEST(SavedScreenChoice, ReadsTheStoredText)
{
    QTemporaryDir folder;
    platform::Defaults defaults(folder.filePath(QStringLiteral("settings.json")));
    const struct {
        std::optional<const char*> stored;
        Choice expected;
    } cases[] = {
        {std::nullopt, Choice::builtIn()},
        {"main", Choice::main()},
        {"cursor", Choice::cursor()},
        {"display:edid-1", Choice::display("edid-1")},
        {"display:", Choice::display("")},
        {"builtIn", Choice::builtIn()},
        {"Main", Choice::builtIn()},
        {"screen:2", Choice::builtIn()},
    };
    for (const auto& c : cases) {
        if (c.stored)
            defaults.setString(QString::fromLatin1(IslandWindow::screenKey), QString::fromLatin1(*c.stored));
        else
            defaults.remove(QString::fromLatin1(IslandWindow::screenKey));
        EXPECT_EQ(IslandWindow::savedScreenChoice(defaults), c.expected) << c.stored.value_or("(absent)");
        if (c.stored && c.expected.kind != Choice::Kind::builtIn) {
            EXPECT_EQ(IslandWindow::choiceText(c.expected), QString::fromLatin1(*c.stored));
        }
    }
}

TEST_F(WindowTest, SitsAtTheTopOfTheChosenDisplayAndRemembersTheChoice)
{
    defaults->setString(QString::fromLatin1(IslandWindow::screenKey), QStringLiteral("display:edid-right"));
    makeWindow();
    EXPECT_EQ(window->geometry(), QRect(960, 0, 960, IslandWindow::panelHeight));
    EXPECT_EQ(nativeGeometry(), QRect(960, 0, 960, IslandWindow::panelHeight));
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-right"));
    // No top panel: the notch takes the floor height, and no display here has a camera housing.
    EXPECT_EQ(model->menuBarHeight(), 0);
    EXPECT_EQ(model->notch(), QSizeF(185, 32));
    EXPECT_FALSE(model->hasNotch());
    EXPECT_EQ(model->screenWidth, 960);

    const auto grey = backdrop();
    window->raise();
    showCompact(false);
    window->view().settle();
    pump(300);
    const QImage shot = screenshot("compact-on-right-display");
    ASSERT_FALSE(shot.isNull());
    const QRectF rect = window->islandRect();
    EXPECT_NEAR(rect.center().x(), 960 + 480 + model->islandOffset(), 0.01);
    EXPECT_EQ(rect.top(), -20) << "the rectangle reaches above the display's top edge";
    EXPECT_EQ(rect.height(), model->size.height() + 20);
    // The island shows at the top of the right display, flush with its edge, and nowhere else.
    EXPECT_GT(island(shot, QRect(1440 - 100, 0, 200, 2)), 300);
    EXPECT_GT(island(shot, rect.toAlignedRect()), 0.8 * rect.width() * model->size.height());
    EXPECT_EQ(island(shot, QRect(0, 0, 960, 1080)), 0);
    EXPECT_EQ(island(shot, QRect(960, 100, 960, 980)), 0);

    window->setScreenChoice(Choice::main());
    EXPECT_EQ(defaults->string(QString::fromLatin1(IslandWindow::screenKey)), QStringLiteral("main"));
    EXPECT_TRUE(waitFor([this] { return nativeGeometry() == QRect(0, 0, 960, IslandWindow::panelHeight); }));

    // A new window reads the choice back.
    window.reset();
    makeWindow();
    EXPECT_EQ(window->screenChoice(), Choice::main());
    EXPECT_EQ(window->geometry().topLeft(), QPoint(0, 0));

    // A display that is not connected falls back to the built-in, that is the main, display; its
    // return moves the island there.
    window->setScreenChoice(Choice::display("edid-later"));
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-left"));
    auto later = HalvesScreens::right();
    later.identifier = QStringLiteral("edid-later");
    screens->setDisplays({HalvesScreens::left(), later});
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-later"));
    EXPECT_TRUE(waitFor([this] { return nativeGeometry().topLeft() == QPoint(960, 0); }));
}

TEST_F(WindowTest, StaysAboveAFullScreenWindowButNotAMenu)
{
    makeWindow();
    showCompact(false);
    QWidget full(nullptr, Qt::Window);
    full.setWindowTitle(QStringLiteral("full screen"));
    full.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(150, 150, 150));
    full.setPalette(palette);
    full.showFullScreen();
    full.activateWindow();
    ASSERT_TRUE(waitFor([&] { return full.isActiveWindow(); }));
    xdotool({"windowactivate", "--sync", std::to_string(full.winId())});
    window->view().settle();
    pump(500);
    const QImage shot = screenshot("island-over-full-screen");
    const QRectF rect = window->islandRect();
    EXPECT_GT(island(shot, rect.toAlignedRect()), 0.8 * rect.width() * model->size.height());
    EXPECT_EQ(qGray(shot.pixel(900, 600)), 150) << "the full-screen window covers the rest";

    // Another program's menu (a window that bypasses the window manager) may cover it.
    tessellon::testing::TestWindows windows;
    windows.openSolid(QRect(0, 0, 960, 300), 0x969696, false);
    pump(300);
    EXPECT_EQ(island(screenshot("menu-over-island"), rect.toAlignedRect()), 0);
}

TEST_F(WindowTest, IsTranslucentWhileACompositorRuns)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
    if (program.isEmpty())
        GTEST_FAIL() << tessellon::testing::missingPrograms({"xcompmgr"});
    const auto grey = backdrop();
    makeWindow();
    showCompact(false);
    EXPECT_FALSE(window->translucent()) << "no compositor: cut to the island's shape";

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t compositor = tessellon::testing::spawnProcess({program.toStdString()}, {}, null, null, null);
    ::close(null);
    const bool runs = waitFor([this] { return window->translucent(); });
    if (runs) {
        window->view().settle();
        // The compositor shows the panel's clear parts once it has drawn the window again, which on
        // a loaded machine comes later than any fixed wait: the picture is taken until it has.
        QImage shot;
        waitFor([&] {
            shot = screenshot("compact-translucent");
            return !shot.isNull() && qGray(shot.pixel(100, 10)) == 150;
        }, 20000);
        const QRectF rect = window->islandRect();
        EXPECT_GT(island(shot, rect.toAlignedRect()), 0.8 * rect.width() * model->size.height());
        EXPECT_EQ(island(shot, QRect(0, 60, 960, 500)), 0) << "the rest of the panel lets the desktop show";
        EXPECT_EQ(qGray(shot.pixel(100, 10)), 150);
    }
    ::kill(compositor, SIGTERM);
    ::waitpid(compositor, nullptr, 0);
    ASSERT_TRUE(runs) << "the window did not notice xcompmgr";
    EXPECT_TRUE(waitFor([this] { return !window->translucent(); })) << "the compositor's end";
    pump(300);
    const QImage shot = screenshot("compact-after-compositor");
    EXPECT_EQ(island(shot, QRect(0, 60, 960, 500)), 0) << "cut to shape again, so no black panel";
}

// Without a compositor the panel is cut to the island's outline: the top corners' flares overlap
// the body, and that overlap must stay part of the cut, not become a see-through seam.
TEST_F(WindowTest, TheCutOutlineHasNoSeamsWithoutACompositor)
{
    PressProbe blue(QRect(0, 0, 1920, 1080));
    makeWindow();
    window->raise();
    for (const bool card : {false, true}) {
        showCompact(true);
        model->setExpanded(card);
        window->view().settle();
        pump(300);
        ASSERT_FALSE(window->translucent());
        const QImage shot = screenshot(card ? "card-cut-outline" : "compact-cut-outline");
        // The body: the drawn island less the flares' width on each side, its top rows.
        const QRectF drawn = window->view().islandRect().translated(window->geometry().topLeft());
        const QRect body(QPoint(int(std::ceil(drawn.left() + 8)), 0), QPoint(int(std::floor(drawn.right() - 8)) - 1, 12));
        ASSERT_GT(body.width(), 100);
        std::vector<QPoint> seams;
        for (int y = body.top(); y <= body.bottom(); ++y)
            for (int x = body.left(); x <= body.right(); ++x)
                if (const QColor c = shot.pixelColor(x, y); c.blue() > c.red() + 60)
                    seams.push_back(QPoint(x, y));
        EXPECT_TRUE(seams.empty()) << (card ? "card: " : "compact: ") << seams.size() << " pixels of the window below, the first at "
                                   << seams.front().x() << "," << seams.front().y();
    }
}

// A card listing thousands of rows, refreshed while the pointer rests on it, stays shown and inside
// the panel: its rows scroll. Cut to an outline past X's 16-bit sizes the island would vanish.
TEST_F(WindowTest, ACardOfThousandsOfRowsStaysShownUnderThePointer)
{
    const auto backdropWindow = backdrop();
    makeWindow();
    window->raise();
    const auto show = [&](int round) {
        spec::Rendered rendered;
        rendered.leading = spec::Glyph{spec::Glyph::Symbol{"doc.on.clipboard", std::nullopt}};
        spec::Rendered::Expanded card;
        card.title = "Clipboard";
        spec::Rendered::Block::List list;
        for (int i = 0; i < 4000; ++i) {
            spec::Rendered::ListRow row;
            row.title = "Clip " + std::to_string(i) + " of round " + std::to_string(round);
            row.subtitle = "copied a while ago";
            list.rows.push_back(row);
        }
        card.blocks.push_back(spec::Rendered::Block{list});
        rendered.expanded = card;
        app::IslandContent content;
        content.rendered = rendered;
        content.base = folder.path();
        content.key = QStringLiteral("clipboard");
        model->setContent(content);
    };
    show(0);
    model->setExpanded(true);
    window->view().settle();
    pump(200);
    const QPoint over = window->islandRect().center().toPoint();
    xdotool({"mousemove", std::to_string(over.x()), std::to_string(over.y())});
    EXPECT_TRUE(waitFor([&] { return model->hovering(); })) << "the pointer rests on the island";
    for (int round = 1; round <= 4; ++round) {
        show(round);
        window->view().settle();
        pump(250);
        ASSERT_TRUE(isViewable(window->winId()));
        const QRectF drawn = window->view().islandRect().translated(window->geometry().topLeft());
        EXPECT_LE(drawn.bottom(), window->geometry().top() + IslandWindow::panelHeight - app::geometry::shadowRoom) << round;
        const QImage shot = screenshot("card-4000-rows-" + std::to_string(round));
        const QRect body = drawn.adjusted(40, 20, -40, -40).toAlignedRect();
        ASSERT_GT(body.height(), 300) << round;
        EXPECT_GT(island(shot, body), body.width() * body.height() / 2) << "round " << round << ": the island is not shown";
    }
}

TEST_F(WindowTest, PillSitsBelowTheTopPanelAtItsSpot)
{
    auto left = HalvesScreens::left();
    left.workArea = QRect(0, 28, 960, 1052);
    screens->setDisplays({left, HalvesScreens::right()});
    defaults->setBool(QString::fromLatin1(app::IslandModel::pillKey), true);
    model = std::make_unique<app::IslandModel>(defaults.get(), model->glyphWidths());
    makeWindow();
    EXPECT_EQ(model->menuBarHeight(), 28);
    EXPECT_EQ(model->notch(), QSizeF(185, 28));
    const auto grey = backdrop();
    window->raise();
    showCompact(false);
    const QSizeF size = model->size;
    const struct {
        app::IslandModel::Spot spot;
        double left;
    } cases[] = {
        {app::IslandModel::Spot::left, 8},
        {app::IslandModel::Spot::right, 960 - 8 - size.width()},
        {app::IslandModel::Spot::center, 480 - size.width() / 2},
    };
    for (const auto& c : cases) {
        model->setPillSpot(c.spot);
        const QRectF r = window->islandRect();
        EXPECT_NEAR(r.left(), c.left, 0.01);
        EXPECT_EQ(r.top(), 28 + 6);
        EXPECT_EQ(r.height(), size.height());
    }
    window->view().settle();
    pump(200);
    const QImage shot = screenshot("pill-at-center");
    const QRectF pill = window->islandRect();
    EXPECT_GT(island(shot, pill.toAlignedRect()), 0.75 * pill.width() * pill.height());
    EXPECT_EQ(island(shot, QRect(0, 0, 960, 33)), 0) << "the pill leaves the top panel free";
}

TEST_F(WindowTest, FollowsThePointerToAnotherDisplayUnlessACardIsOpen)
{
    defaults->setString(QString::fromLatin1(IslandWindow::screenKey), QStringLiteral("cursor"));
    xdotool({"mousemove", "200", "700"});
    makeWindow();
    EXPECT_TRUE(window->followsPointer());
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-left"));
    showCompact(true);

    std::vector<bool> stows;
    QObject::connect(model.get(), &app::IslandModel::contentChanged, [&] { stows.push_back(model->stowed()); });
    xdotool({"mousemove", "1500", "700"});
    EXPECT_TRUE(waitFor([this] { return window->screenID() == QStringLiteral("edid-right"); }, 1500))
        << "the island moves within the pointer check's interval";
    EXPECT_EQ(window->geometry().topLeft(), QPoint(960, 0));
    pump(50);
    EXPECT_EQ(stows, (std::vector<bool>{true, false})) << "it vanishes for the move and shows again";
    EXPECT_FALSE(model->stowed());

    model->setExpanded(true);
    xdotool({"mousemove", "300", "700"});
    pump(1200);
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-right")) << "an open card never moves";
    model->setExpanded(false);
    EXPECT_TRUE(waitFor([this] { return window->screenID() == QStringLiteral("edid-left"); }, 1500));

    window->setScreenChoice(Choice::main());
    EXPECT_FALSE(window->followsPointer());
}

TEST_F(WindowTest, OverviewStowsAShownIsland)
{
    const auto grey = backdrop();
    makeWindow();
    overview->setOpen(true);
    EXPECT_FALSE(model->stowed()) << "nothing shown: nothing to hide";
    overview->setOpen(false);
    showCompact(false);
    window->view().settle();
    pump(300);
    const QRect rect = window->islandRect().toAlignedRect();
    EXPECT_GT(island(screenshot("before-overview"), rect), 1000);
    overview->setOpen(true);
    EXPECT_TRUE(model->stowed());
    EXPECT_EQ(model->content(), nullptr);
    pump(1000);
    EXPECT_EQ(island(screenshot("overview-open"), rect), 0) << "the island is gone from the screen";
    overview->setOpen(false);
    EXPECT_FALSE(model->stowed());
    EXPECT_NE(model->content(), nullptr);
    pump(1000);
    EXPECT_GT(island(screenshot("overview-closed"), rect), 1000);
}

TEST_F(WindowTest, SettingsOfferEveryDisplayAndRememberAMissingOne)
{
    makeWindow();
    IslandSettings settings(*window, *screens, *defaults);
    int announced = 0;
    QObject::connect(&settings, &IslandSettings::willChange, [&] { ++announced; });
    using Option = IslandSettings::ScreenOption;
    const std::vector<Option> fixed = {{QStringLiteral("Built-in Display"), Choice::builtIn()},
        {QStringLiteral("Main Display"), Choice::main()}, {QStringLiteral("Follow Pointer"), Choice::cursor()}};
    auto expected = fixed;
    expected.push_back({QStringLiteral("DP-1"), Choice::display("edid-left")});
    expected.push_back({QStringLiteral("HDMI-1"), Choice::display("edid-right")});
    EXPECT_EQ(settings.islandScreenOptions(), expected);

    settings.setIslandScreen(Choice::display("edid-right"));
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-right"));
    EXPECT_EQ(defaults->string(QString::fromLatin1(IslandSettings::screenNameKey)), QStringLiteral("HDMI-1"));
    screens->setDisplays({HalvesScreens::left()});
    expected = fixed;
    expected.push_back({QStringLiteral("DP-1"), Choice::display("edid-left")});
    expected.push_back({QStringLiteral("HDMI-1 (Not Connected)"), Choice::display("edid-right")});
    EXPECT_EQ(settings.islandScreenOptions(), expected);

    defaults->remove(QString::fromLatin1(IslandSettings::screenNameKey));
    EXPECT_EQ(settings.islandScreenOptions().back().title, QStringLiteral("Monitor (Not Connected)"));

    EXPECT_TRUE(settings.showsInRecordings());
    settings.setShowsInRecordings(false);
    EXPECT_FALSE(settings.showsInRecordings());
    EXPECT_EQ(defaults->boolValue(QString::fromLatin1(IslandSettings::recordingsKey)), false);

    app::IslandDebug debug;
    debug.red = true;
    settings.setDebug(debug);
    EXPECT_TRUE(model->debug().red);
    EXPECT_TRUE(app::IslandDebug::load(*defaults).red);
    EXPECT_EQ(announced, 3);
}

} // namespace
} // namespace tessellon::widgets::testing
