// SPDX-License-Identifier: MIT
// The Island page driven by the pointer on a real X server, over the real island window, widget
// controller and desktop picture sources.
#include "PlatformX11/XSession.h"
#include "Settings/SettingsSupport.h"

#include "Platform/Defaults.h"
#include "Platform/Screens.h"
#include "Platform/X11/X11DesktopPicture.h"
#include "Platform/X11/X11PanelWindows.h"
#include "Support/AccessibleEventLog.h"
#include "Support/AtspiReader.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/FallbackCard.h"
#include "Tessellon/App/Settings/IslandSettingsPage.h"
#include "Tessellon/App/Settings/OrderCard.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "Tessellon/Widgets/Window/IslandSettings.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"
#include "TessellonCore/DataPaths.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::XSession;
using namespace std::chrono_literals;

// The test server's one screen as two displays side by side, the left one primary.
class TwoDisplays final : public platform::Screens {
public:
    bool isSupported() const override { return true; }
    QList<platform::Display> displays() const override
    {
        return {{QStringLiteral("edid-left"), QStringLiteral("DP-1"), {0, 0, 960, 1080}, {0, 0, 960, 1080}, true},
            {QStringLiteral("edid-right"), QStringLiteral("HDMI-1"), {960, 0, 960, 1080}, {960, 0, 960, 1080}, false}};
    }
    std::optional<QPoint> pointerPosition() const override { return QPoint(10, 10); }
};

std::string widgetJSON(const std::string& id, const std::string& name, const std::string& extra)
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "initial": "main", )" + extra
        + R"(, "states": {"main": {"compact": {"leading": {"symbol": "clock"}, "trailing": {"text": ")" + name + R"("}}}}})";
}

void xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    XSession::instance().run(argv);
}

// xdotool's --sync waits for the pointer to move, so a move to where it already is would hang.
void pointTo(QPoint global)
{
    static QPoint last(-1, -1);
    if (global == last)
        return;
    last = global;
    xdotool({"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y())});
}

void clickAt(QPoint global)
{
    pointTo(global);
    xdotool({"click", "1"});
}

bool islandWaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
{
    return tessellon::testing::waitFor(done, timeout);
}

class IslandPageOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_X_SESSION("xdotool", "gsettings");
        home.write("shipped/library.json", R"({"on": []})");
        home.write("shipped/GUIDE.md", "# Guide\n");
        std::filesystem::create_directories(home / "shipped/library");
        std::filesystem::create_directories(home / "shipped/system");
        std::filesystem::remove_all(core::DataPaths::widgets());
        userWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)"));
        for (const auto& [id, name] : {std::pair{"meeting", "Meeting"}, std::pair{"build", "Build"}, std::pair{"music", "Music"}})
            userWidget(id, widgetJSON(id, name, R"("show_when": {"app": "Nowhere"})"));
        gsettings("");
        XSession::instance().run({TESSELLON_ROOT_PIXMAP, "2d5f8b"});

        defaults = std::make_unique<platform::Defaults>(QString::fromStdString((home / "settings.json").string()));
        defaults->setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((home / "shipped").string()));
        measurer = std::make_unique<QtTextMeasurer>([](std::string_view name) { return SymbolSet::standard().contains(name); });
        widths = std::make_unique<GlyphWidths>(*measurer);
        model = std::make_unique<IslandModel>(defaults.get(), *widths);
        window = std::make_unique<widgets::IslandWindow>(*model, images, widgets::IslandWindow::Parts{screens, panels, *defaults});
        controller = std::make_unique<widgets::WidgetController>(*window, *defaults, home / "shipped", nullptr,
            [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {}, nullptr,
            std::make_unique<widgets::WidgetRuntime>(*model));
        controller->start({});
        islandSettings = std::make_unique<widgets::IslandSettings>(*window, screens, *defaults);
        source = std::make_unique<platform::x11::X11DesktopPicture>(QStringLiteral("GNOME"));
        picture = std::make_unique<DesktopPicture>(source.get(), &screens);

        host = std::make_unique<QWidget>();
        host->setWindowTitle(QStringLiteral("Island settings"));
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        const SettingsParts parts{*model, islandSettings.get(), *picture, images, *widths, *defaults};
        page = new IslandSettingsPage(*controller, parts);
        layout->addWidget(page);
        host->setGeometry(980, 40, 900, 1000);
        host->show();
        ASSERT_TRUE(islandWaitFor([this] { return host->isVisible() && host->windowHandle() && host->windowHandle()->isExposed(); }));
        islandWaitFor([] { return false; }, 400ms); // the window manager places it
    }
    void TearDown() override
    {
        host.reset();
        controller.reset();
        window.reset();
        if (XSession::instance().unavailable().empty()) {
            XSession::instance().run({TESSELLON_ROOT_PIXMAP, "--clear"});
            gsettings("");
        }
        std::filesystem::remove_all(core::DataPaths::widgets());
    }

    static void gsettings(const std::string& uri)
    {
        XSession::instance().run({"gsettings", "set", "org.gnome.desktop.background", "picture-uri", "'" + uri + "'"});
    }
    void userWidget(const std::string& id, const std::string& json)
    {
        const auto folder = core::DataPaths::widgets() / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "widget.json", std::ios::binary) << json;
    }
    static QPoint centre(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }
    // The pointer picks an item of an open menu.
    static void pick(ChoiceMenuBase& menu, const QString& title)
    {
        clickAt(centre(menu));
        ASSERT_TRUE(islandWaitFor([&menu] { return menu.shownMenu() != nullptr; }));
        QMenu* open = menu.shownMenu();
        islandWaitFor([open] { return open->windowHandle() && open->windowHandle()->isExposed(); });
        for (QAction* action : open->actions())
            if (action->text() == title) {
                clickAt(open->mapToGlobal(open->actionGeometry(action).center()));
                return;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
    }
    void screenshot(const std::string& name)
    {
        QDir().mkpath(QStringLiteral(TESSELLON_SCREENSHOTS_DIR));
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral(TESSELLON_SCREENSHOTS_DIR "/") + QString::fromStdString(name) + QStringLiteral(".png"));
    }

    tessellon::testing::TemporaryFolder home;
    TwoDisplays screens;
    platform::x11::X11PanelWindows panels;
    ImageStore images;
    std::unique_ptr<platform::Defaults> defaults;
    std::unique_ptr<QtTextMeasurer> measurer;
    std::unique_ptr<GlyphWidths> widths;
    std::unique_ptr<IslandModel> model;
    std::unique_ptr<widgets::IslandWindow> window;
    std::unique_ptr<widgets::WidgetController> controller;
    std::unique_ptr<widgets::IslandSettings> islandSettings;
    std::unique_ptr<platform::x11::X11DesktopPicture> source;
    std::unique_ptr<DesktopPicture> picture;
    std::unique_ptr<QWidget> host;
    IslandSettingsPage* page = nullptr;
};

TEST_F(IslandPageOnX11, StyleTilesFollowThePointerAndChangeTheIsland)
{
    ChoiceTile& pill = page->pillTile();
    pointTo(centre(pill));
    EXPECT_TRUE(islandWaitFor([&pill] { return pill.hovered(); }));
    EXPECT_DOUBLE_EQ(pill.fillOpacity(), 0.06);
    clickAt(centre(pill));
    ASSERT_TRUE(islandWaitFor([this] { return model->prefersPill(); }));
    EXPECT_EQ(defaults->boolValue(QStringLiteral("islandPill")), true);
    EXPECT_TRUE(islandWaitFor([&pill] { return pill.selected(); }));
    EXPECT_DOUBLE_EQ(pill.fillOpacity(), 0.08) << "a chosen tile does not brighten under the pointer";
    window->view().settle();
    EXPECT_GE(window->view().islandRect().top(), model->menuBarHeight()) << "the island hangs below the menu bar";
    screenshot("island-page-pill");
    clickAt(centre(page->notchTile()));
    ASSERT_TRUE(islandWaitFor([this] { return !model->prefersPill(); }));
    window->view().settle();
    EXPECT_EQ(window->view().islandRect().top(), 0);
}

TEST_F(IslandPageOnX11, ShowOnMovesTheIslandToTheChosenDisplay)
{
    ASSERT_NE(page->screenMenu(), nullptr);
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-left"));
    pick(*page->screenMenu(), QStringLiteral("HDMI-1"));
    ASSERT_TRUE(islandWaitFor([this] { return window->screenID() == QStringLiteral("edid-right"); }));
    EXPECT_TRUE(islandWaitFor([this] { return window->geometry().left() >= 960; })) << window->geometry().left();
    EXPECT_EQ(defaults->string(QStringLiteral("islandScreen")), QStringLiteral("display:edid-right"));
    EXPECT_TRUE(islandWaitFor([this] { return page->screenMenu()->text() == QStringLiteral("HDMI-1"); }));
}

// A screen reader hears each menu's new choice as it is made.
TEST_F(IslandPageOnX11, TheMenusAnnounceTheirNewChoice)
{
    ASSERT_TRUE(islandWaitFor([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    ASSERT_NE(page->screenMenu(), nullptr);
    struct Case {
        ChoiceMenuBase* menu;
        const char* chosen;
    };
    const Case cases[] = {{page->screenMenu(), "HDMI-1"}, {&page->switchMenu(), "Widgets Showing Now"}};
    for (const Case& c : cases) {
        tessellon::testing::AccessibleEventLog heard;
        const auto said = [&c] { return QAccessible::queryAccessibleInterface(c.menu)->text(QAccessible::Description); };
        ASSERT_NE(said(), QString::fromUtf8(c.chosen));
        QMenu* open = c.menu->openMenu();
        for (QAction* action : open->actions())
            if (action->text() == QString::fromUtf8(c.chosen))
                action->trigger();
        EXPECT_TRUE(islandWaitFor([&] { return said() == QString::fromUtf8(c.chosen); })) << said().toStdString();
        EXPECT_GE(heard.count(c.menu, QAccessible::DescriptionChanged), 1) << c.chosen;
        open->close();
    }
}

// A screen reader on the accessibility bus turns the recordings switch with AT-SPI's Toggle: the
// setting follows as it follows a click, both ways.
TEST_F(IslandPageOnX11, AScreenReadersToggleTurnsTheRecordingsSwitch)
{
    ASSERT_TRUE(islandWaitFor([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    tessellon::testing::AtspiReader reader;
    ASSERT_TRUE(reader.connected()) << "no accessibility bus";
    ASSERT_TRUE(reader.findBridge()) << "this process is not on the accessibility bus";
    Switch* toggle = page->recordingsSwitch();
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isChecked());
    for (const bool on : {false, true}) {
        ASSERT_TRUE(reader.doAction(toggle, QAccessibleActionInterface::toggleAction()));
        EXPECT_TRUE(islandWaitFor([&] { return defaults->boolValue(QStringLiteral("islandInRecordings")) == on; }))
            << "the setting did not follow the toggle to " << on;
        EXPECT_EQ(toggle->isChecked(), on);
    }
}

TEST_F(IslandPageOnX11, DraggingARowStoresTheOrder)
{
    OrderList& list = *page->orderCard().list();
    ASSERT_EQ(list.rows().size(), 3u);
    const std::string third = list.rows()[2].id;
    const QPoint from = list.mapToGlobal(QPoint(list.width() - 20, 100));
    const QPoint to = list.mapToGlobal(QPoint(list.width() - 20, 4));
    pointTo(from);
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 6; ++step)
        pointTo(from + (to - from) * step / 6);
    EXPECT_TRUE(islandWaitFor([&list] { return list.dropTarget() == 0; }));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(islandWaitFor([this, &third] {
        const auto order = defaults->stringList(QStringLiteral("widgetOrder"));
        return order && !order->isEmpty() && order->first().toStdString() == third;
    }));
    EXPECT_TRUE(islandWaitFor([&list, &third] { return list.rows().front().id == third; })) << "the card shows the new order";
}

TEST_F(IslandPageOnX11, FallbackMenuEmptiesTheIslandAtOnce)
{
    ASSERT_TRUE(islandWaitFor([this] { return model->content() && model->content()->key == QStringLiteral("clock.main"); }))
        << "the ambient clock fills the island while nothing else shows";
    pick(page->fallbackCard().menu(), QStringLiteral("Nothing"));
    ASSERT_TRUE(islandWaitFor([this] { return defaults->string(QStringLiteral("fallbackWidget")) == QString(); }));
    EXPECT_TRUE(islandWaitFor([this] { return !model->content(); })) << "the island follows at once";
    EXPECT_TRUE(islandWaitFor([this] { return page->fallbackCard().showsEmptyIsland(); }));
    pick(page->fallbackCard().menu(), QStringLiteral("Clock"));
    EXPECT_TRUE(islandWaitFor([this] { return model->content() && model->content()->key == QStringLiteral("clock.main"); }));
}

TEST_F(IslandPageOnX11, PreviewsSitOnTheDesktopPicture)
{
    // No setting names a file: the root pixmap that the setter program left.
    ASSERT_TRUE(islandWaitFor([this] { return !picture->image().isNull() && middle(picture->image()) == 0x2d5f8bu; }));
    QWidget& box = page->fallbackCard().previewBox();
    const auto backdrop = [&box] { return box.grab().toImage().pixel(6, box.height() - 6) & 0xffffffu; };
    EXPECT_TRUE(islandWaitFor([&] { return backdrop() == 0x2d5f8bu; })) << std::hex << backdrop();

    // GNOME's setting names a file: the preview follows the change.
    QImage wall(3840, 2160, QImage::Format_RGB32);
    wall.fill(QColor(0x8b, 0x3a, 0x2d));
    const auto file = home / "wall.jpg";
    ASSERT_TRUE(wall.save(QString::fromStdString(file.string()), "JPG", 95));
    gsettings("file://" + file.string());
    EXPECT_TRUE(islandWaitFor([this] {
        const QRgb rgb = picture->image().isNull() ? 0 : picture->image().pixel(picture->image().width() / 2, 10);
        return std::abs(qRed(rgb) - 0x8b) < 6 && std::abs(qGreen(rgb) - 0x3a) < 6 && std::abs(qBlue(rgb) - 0x2d) < 6;
    }));
    EXPECT_EQ(picture->image().size(), QSize(1600, 900));
    EXPECT_TRUE(islandWaitFor([&] { return std::abs(qRed(backdrop()) - 0x8b) < 6; }));
    screenshot("island-page-wallpaper");

    // The setting cleared again: back to the root pixmap.
    gsettings("");
    EXPECT_TRUE(islandWaitFor([this] { return middle(picture->image()) == 0x2d5f8bu; }));
}

} // namespace
} // namespace tessellon::app::testing
