// SPDX-License-Identifier: MIT
#include "Settings/SettingsSupport.h"
#include "WidgetController/ControllerSetup.h"

#include "Platform/Fake/FakeDesktopPicture.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/FakeScreens.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/FallbackCard.h"
#include "Tessellon/App/Settings/IslandSettingsPage.h"
#include "Tessellon/App/Settings/OrderCard.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Window/IslandSettings.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using widgets::IslandSettings;
using widgets::IslandWindow;
using Choice = core::IslandScreen::Choice;

std::string widgetJSON(const std::string& id, const std::string& name, const std::string& extra, const std::string& states)
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "initial": "main", )" + (extra.empty() ? "" : extra + ", ")
        + R"("states": )" + states + "}";
}
const std::string compactState = R"({"main": {"compact": {"leading": {"text": "hi"}}}})";
const std::string cardState = R"({"main": {"expanded": {"blocks": [{"text": "card"}]}}})";

platform::Display display(const char* id, const char* name, QRect frame, bool primary)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), frame, frame, primary};
}

QStringList titles(const ChoiceMenuBase& menu)
{
    QStringList result;
    for (const auto& item : menu.items())
        result << item.title;
    return result;
}

void chooseIsland(ChoiceMenuBase& menu, const QString& title)
{
    QMenu* open = menu.openMenu();
    for (QAction* action : open->actions())
        if (action->text() == title) {
            action->trigger();
            return;
        }
    ADD_FAILURE() << "no item " << title.toStdString();
}

class IslandPageTest : public widgets::testing::ControllerSetup {
protected:
    IslandPageTest()
    {
        screens.setDisplays({display("edid-hdmi", "HDMI-1", {0, 0, 1920, 1080}, true),
            display("edid-panel", "eDP-1", {1920, 0, 1600, 1000}, false)});
    }
    ~IslandPageTest() override
    {
        page.reset();
        window.reset();
    }

    void makePage()
    {
        make();
        windowModel = std::make_unique<IslandModel>(&defaults, widths);
        window = std::make_unique<IslandWindow>(*windowModel, images, IslandWindow::Parts{screens, panels, defaults});
        islandSettings = std::make_unique<IslandSettings>(*window, screens, defaults);
        picture = std::make_unique<DesktopPicture>(&source, &screens);
        const SettingsParts parts{model, islandSettings.get(), *picture, images, widths, defaults};
        page = std::make_unique<IslandSettingsPage>(*controller, parts);
        page->resize(900, 1600);
        page->show();
        settle();
    }
    static void settle() { waitFor([] { return false; }, 30); }

    platform::FakeScreens screens;
    platform::FakePanelWindows panels;
    platform::FakeDesktopPicture source;
    ImageStore images;
    std::unique_ptr<IslandModel> windowModel;
    std::unique_ptr<IslandWindow> window;
    std::unique_ptr<IslandSettings> islandSettings;
    std::unique_ptr<DesktopPicture> picture;
    std::unique_ptr<IslandSettingsPage> page;
};

TEST_F(IslandPageTest, NothingStoredShowsNotchAllWidgetsAndRecordingsOn)
{
    makePage();
    EXPECT_TRUE(page->notchTile().selected());
    EXPECT_FALSE(page->pillTile().selected());
    EXPECT_EQ(page->switchMenu().title(), QStringLiteral("All Widgets"));
    ASSERT_NE(page->recordingsSwitch(), nullptr);
    EXPECT_TRUE(page->recordingsSwitch()->isChecked());
    ASSERT_NE(page->screenMenu(), nullptr);
    EXPECT_EQ(titles(*page->screenMenu()), (QStringList{QStringLiteral("Built-in Display"), QStringLiteral("Main Display"),
                                               QStringLiteral("Follow Pointer"), QStringLiteral("HDMI-1"), QStringLiteral("eDP-1")}));
    EXPECT_EQ(page->screenMenu()->title(), QStringLiteral("Built-in Display"));
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-panel")) << "the built-in display is the laptop's panel";
}

TEST_F(IslandPageTest, BuiltInDisplayWithoutALaptopPanelIsThePrimary)
{
    screens.setDisplays({display("edid-hdmi", "HDMI-1", {2560, 0, 1920, 1080}, true), display("edid-dp", "DP-1", {0, 0, 2560, 1440}, false)});
    makePage();
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-hdmi"));
}

TEST_F(IslandPageTest, StyleTilesChangeTheIslandAtOnce)
{
    makePage();
    QTest::mouseClick(&page->pillTile(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(model.prefersPill());
    EXPECT_TRUE(model.isPill());
    settle();
    EXPECT_TRUE(page->pillTile().selected());
    EXPECT_FALSE(page->notchTile().selected());
    EXPECT_TRUE(page->fallbackCard().preview().prefersPill()) << "the preview follows the island's style";
    QTest::mouseClick(&page->notchTile(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(model.prefersPill());
    settle();
    EXPECT_TRUE(page->notchTile().selected());
    EXPECT_FALSE(page->fallbackCard().preview().prefersPill());
}

TEST_F(IslandPageTest, DisplayChoiceStoresAndPlacesTheIsland)
{
    makePage();
    chooseIsland(*page->screenMenu(), QStringLiteral("HDMI-1"));
    EXPECT_EQ(window->screenID(), QStringLiteral("edid-hdmi"));
    EXPECT_EQ(defaults.string(QStringLiteral("islandScreen")), QStringLiteral("display:edid-hdmi"));
    EXPECT_EQ(defaults.string(QStringLiteral("islandScreenName")), QStringLiteral("HDMI-1"));
    settle();
    EXPECT_EQ(page->screenMenu()->title(), QStringLiteral("HDMI-1"));

    // Unplugged, it stays chosen under its remembered name.
    screens.setDisplays({display("edid-panel", "eDP-1", {0, 0, 1600, 1000}, true)});
    page->evaluate();
    EXPECT_EQ(titles(*page->screenMenu()).last(), QStringLiteral("HDMI-1 (Not Connected)"));
    EXPECT_EQ(page->screenMenu()->title(), QStringLiteral("HDMI-1 (Not Connected)"));
}

TEST_F(IslandPageTest, SwitchBetweenStoresAndEvaluatesEachTime)
{
    makePage();
    int evaluations = 0;
    QObject::connect(&model, &IslandModel::contentChanged, [&evaluations] { ++evaluations; });
    for (int i = 0; i < 2; ++i) {
        chooseIsland(page->switchMenu(), QStringLiteral("Widgets Showing Now"));
        EXPECT_EQ(defaults.boolValue(QStringLiteral("switchThroughAll")), false);
        EXPECT_FALSE(controller->switchesThroughAll());
    }
    settle();
    EXPECT_EQ(page->switchMenu().title(), QStringLiteral("Widgets Showing Now"));
    chooseIsland(page->switchMenu(), QStringLiteral("All Widgets"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("switchThroughAll")), true);
}

TEST_F(IslandPageTest, TheMenusSayWhatIsChosen)
{
    makePage();
    struct Case {
        ChoiceMenuBase* menu;
        const char* name;
        const char* first;
        const char* chosen;
    };
    const Case cases[] = {
        {page->screenMenu(), "Show on", "Built-in Display", "HDMI-1"},
        {&page->switchMenu(), "Switch between", "All Widgets", "Widgets Showing Now"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(c.menu);
        ASSERT_NE(said, nullptr) << c.name;
        EXPECT_EQ(said->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(said->text(QAccessible::Description).toStdString(), c.first) << c.name;
        chooseIsland(*c.menu, QString::fromUtf8(c.chosen));
        settle();
        EXPECT_EQ(said->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(said->text(QAccessible::Description).toStdString(), c.chosen) << c.name;
    }
}

TEST_F(IslandPageTest, RecordingsSwitchHidesTheIslandFromOurCaptures)
{
    makePage();
    page->recordingsSwitch()->click();
    EXPECT_EQ(defaults.boolValue(QStringLiteral("islandInRecordings")), false);
    EXPECT_EQ(panels.hiddenFromCaptures.count(window->winId()), 1u);
    settle();
    EXPECT_FALSE(page->recordingsSwitch()->isChecked());
    page->recordingsSwitch()->click();
    EXPECT_EQ(panels.hiddenFromCaptures.count(window->winId()), 0u);
}

TEST_F(IslandPageTest, KeysWarningOnlyWhileNoTapCanHoldKeys)
{
    makePage();
    EXPECT_TRUE(page->showsKeysWarning());
    platform::FakeKeyTap keys;
    controller->attachKeyTap(&keys);
    page->evaluate();
    EXPECT_FALSE(page->showsKeysWarning());
    controller->attachKeyTap(nullptr);
}

TEST_F(IslandPageTest, OrderCardDragStoresTheNewOrder)
{
    for (const char* id : {"alpha", "beta", "gamma"})
        userWidget(id, widgetJSON(id, std::string(1, char(std::toupper(id[0]))) + (id + 1), R"("show_when": {"app": "X"})", compactState));
    defaults.setStringList(QStringLiteral("widgetOrder"), {QStringLiteral("alpha"), QStringLiteral("retired"), QStringLiteral("beta")});
    makePage();
    OrderList* list = page->orderCard().list();
    ASSERT_EQ(list->rows().size(), 3u);
    EXPECT_EQ(list->height(), 120) << "all rows show, the list never scrolls";
    EXPECT_FALSE(page->orderCard().showsEmptyMessage());

    // The third row dragged to the top.
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 50), QPointF(100, 50), list->mapToGlobal(QPointF(100, 50)), Qt::NoButton,
        Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &move);
    QMouseEvent top(QEvent::MouseMove, QPointF(100, 3), QPointF(100, 3), list->mapToGlobal(QPointF(100, 3)), Qt::NoButton,
        Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &top);
    EXPECT_EQ(list->draggedRow(), 2);
    EXPECT_EQ(list->dropTarget(), 0);
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(100, 3));
    EXPECT_EQ(defaults.stringList(QStringLiteral("widgetOrder")),
        (QStringList{QStringLiteral("gamma"), QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("retired")}));
    settle();
    EXPECT_EQ(list->rows().front().id, "gamma") << "renumbered from the stored order";

    // A drop onto its own place stores nothing.
    defaults.remove(QStringLiteral("widgetOrder"));
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(100, 60));
    QMouseEvent small(QEvent::MouseMove, QPointF(100, 70), QPointF(100, 70), list->mapToGlobal(QPointF(100, 70)), Qt::NoButton,
        Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &small);
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(100, 70));
    EXPECT_FALSE(defaults.stringList(QStringLiteral("widgetOrder")).has_value());
}

TEST_F(IslandPageTest, OrderCardWithoutWidgetsThatShowOnTheirOwn)
{
    userWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)", compactState));
    makePage();
    EXPECT_TRUE(page->orderCard().showsEmptyMessage());
    EXPECT_TRUE(page->orderCard().list()->parentWidget()->isHidden());
}

TEST_F(IslandPageTest, FallbackNothingStoresTheEmptyText)
{
    userWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)", compactState));
    makePage();
    FallbackCard& card = page->fallbackCard();
    EXPECT_EQ(card.menu().title(), QStringLiteral("Clock")) << "the automatic choice shows as chosen";
    EXPECT_FALSE(defaults.string(QStringLiteral("fallbackWidget")).has_value());
    ASSERT_NE(card.preview().content(), nullptr);
    EXPECT_EQ(card.preview().content()->key, QStringLiteral("clock.main"));
    EXPECT_FALSE(card.showsHoverHint());

    chooseIsland(card.menu(), QStringLiteral("Nothing"));
    EXPECT_EQ(defaults.string(QStringLiteral("fallbackWidget")), QString());
    settle();
    EXPECT_EQ(card.menu().title(), QStringLiteral("Nothing"));
    EXPECT_TRUE(card.menu().items()[0].checked);
    EXPECT_TRUE(card.showsEmptyIsland());
    EXPECT_EQ(card.preview().content(), nullptr);
    EXPECT_TRUE(card.previewView().isHidden());

    chooseIsland(card.menu(), QStringLiteral("Clock"));
    EXPECT_EQ(defaults.string(QStringLiteral("fallbackWidget")), QStringLiteral("clock"));
}

TEST_F(IslandPageTest, FallbackWithoutAnyCandidateStoresNothing)
{
    makePage();
    EXPECT_TRUE(page->fallbackCard().showsEmptyIsland());
    EXPECT_EQ(page->fallbackCard().menu().title(), QStringLiteral("Nothing"));
    EXPECT_FALSE(defaults.string(QStringLiteral("fallbackWidget")).has_value());
}

TEST_F(IslandPageTest, FallbackPreviewStates)
{
    userWidget("card", widgetJSON("card", "Card Only", R"("ambient": true)", cardState));
    userWidget("shown", widgetJSON("shown", "Shown", R"("ambient": true, "preview": {"states": ["second"]})",
        R"({"main": {"compact": {"leading": {"text": "main"}}}, "second": {"compact": {"leading": {"text": "second"}}}})"));
    struct Case {
        const char* stored;
        const char* key; // nullptr: no content
        bool hint;
        QString title;
    };
    for (const Case& c : {Case{"card", "card.main", true, QStringLiteral("Card Only")}, Case{"shown", "shown.second", false, QStringLiteral("Shown")},
                         Case{"unloaded", nullptr, true, QStringLiteral("Nothing")}}) {
        defaults.setString(QStringLiteral("fallbackWidget"), QString::fromUtf8(c.stored));
        if (!page)
            makePage();
        else
            page->fallbackCard().evaluate();
        FallbackCard& card = page->fallbackCard();
        const IslandContent* content = card.preview().content();
        EXPECT_EQ(content ? content->key.toStdString() : std::string(), c.key ? std::string(c.key) : std::string()) << c.stored;
        EXPECT_EQ(card.showsHoverHint(), c.hint) << c.stored;
        EXPECT_FALSE(card.showsEmptyIsland()) << c.stored;
        EXPECT_EQ(card.menu().title(), c.title) << c.stored;
    }
}

TEST_F(IslandPageTest, FallbackPreviewUntouchedWhenTheRenderingIsTheSame)
{
    userWidget("clock", widgetJSON("clock", "Clock", R"("ambient": true)", compactState));
    userWidget("other", widgetJSON("other", "Other", R"("show_when": {"app": "X"})", compactState));
    makePage();
    FallbackCard& card = page->fallbackCard();
    int replaced = 0;
    QObject::connect(&card.preview(), &IslandModel::contentChanged, [&replaced] { ++replaced; });
    controller->setEnabled("other", false); // a change that does not touch the fallback
    settle();
    EXPECT_EQ(replaced, 0);
    controller->setEnabled("clock", false);
    settle();
    EXPECT_EQ(card.preview().content(), nullptr) << "a switched-off fallback is no longer chosen";
    EXPECT_EQ(replaced, 1);
}

} // namespace
} // namespace tessellon::app::testing
