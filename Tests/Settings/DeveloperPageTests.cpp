// SPDX-License-Identifier: MIT
// The Developer page over a widget controller with widgets of the user's own.
#include "PlatformX11/XSession.h"
#include "Support/PicturesFolder.h"
#include "Settings/SettingsSupport.h"
#include "WidgetController/ControllerSetup.h"

#include "Platform/Fake/FakeApplications.h"
#include "Support/ScreenReader.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/DeveloperPage.h"
#include "Tessellon/Widgets/Model/IslandDebug.h"

#include <QApplication>
#include <functional>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QStyle>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

std::string widget(const std::string& id, const std::string& name, const std::vector<std::string>& states,
    std::optional<std::vector<std::string>> preview = std::nullopt)
{
    std::string json = R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "initial": ")" + states.front() + R"(", "states": {)";
    for (std::size_t i = 0; i < states.size(); ++i)
        json += (i ? ", " : "") + ("\"" + states[i] + R"(": {"compact": {"leading": {"text": ")" + states[i] + "\"}}}");
    json += "}";
    if (preview) {
        json += R"(, "preview": {"states": [)";
        for (std::size_t i = 0; i < preview->size(); ++i)
            json += (i ? ", \"" : "\"") + (*preview)[i] + "\"";
        json += "]}";
    }
    return json + "}";
}

void chooseDeveloper(ChoiceMenuBase& menu, const QString& title)
{
    QMenu* open = menu.openMenu();
    ASSERT_NE(open, nullptr);
    for (QAction* action : open->actions())
        if (action->text() == title) {
            action->trigger();
            open->close();
            return;
        }
    open->close();
    ADD_FAILURE() << "no item " << title.toStdString();
}

// The state buttons of a preview row.
std::vector<TessButton*> buttons(QWidget* row)
{
    const auto found = row->findChildren<TessButton*>();
    return {found.begin(), found.end()};
}

QString rowTitle(QWidget* row)
{
    return row->findChild<QLabel*>()->text();
}

class DeveloperPageTest : public widgets::testing::ControllerSetup {
protected:
    DeveloperPageTest() { tessellon::testing::application(); }
    ~DeveloperPageTest() override { page.reset(); }

    void makePage()
    {
        make();
        page = std::make_unique<DeveloperPage>(*controller, DeveloperParts{windowModel, nullptr, nullptr, opener});
        page->resize(900, 1400);
        page->show();
        settle();
    }
    static void settle() { waitFor([] { return false; }, 30); }

    app::IslandModel windowModel{&defaults, widths};
    platform::FakeApplications opener;
    std::unique_ptr<DeveloperPage> page;
};

TEST_F(DeveloperPageTest, StateButtonsOpenTheWidgetAtThatStateInTheIsland)
{
    userWidget("alpha", widget("alpha", "Alpha", {"main", "other"}, std::vector<std::string>{"other", "main"}));
    userWidget("beta", widget("beta", "Beta", {"main"}, std::vector<std::string>{}));
    makePage();
    FormSection& preview = page->previewSection();
    ASSERT_EQ(preview.rowCount(), 2);
    EXPECT_EQ(rowTitle(preview.row(0)), QStringLiteral("Alpha"));
    EXPECT_EQ(rowTitle(preview.row(1)), QStringLiteral("Beta"));
    const auto alpha = buttons(preview.row(0));
    ASSERT_EQ(alpha.size(), 2u);
    EXPECT_EQ(alpha[0]->text(), QStringLiteral("other"));
    EXPECT_EQ(alpha[1]->text(), QStringLiteral("main"));
    EXPECT_TRUE(buttons(preview.row(1)).empty()) << "an empty preview list still has its row";

    alpha[0]->click();
    EXPECT_EQ(shown(), "alpha.other");
    EXPECT_EQ(controller->previewID(), "alpha");
    EXPECT_TRUE(runtime().previewing());
}

TEST_F(DeveloperPageTest, TesterListsTheFirstNineStatesOfTheLastPreviewedWidget)
{
    std::vector<std::string> many;
    for (int i = 1; i <= 11; ++i)
        many.push_back("s" + std::to_string(i));
    userWidget("alpha", widget("alpha", "Alpha", {"main", "other"}));
    userWidget("zulu", widget("zulu", "Zulu", many, many));
    makePage();
    EXPECT_EQ(page->testerSection().rowCount(), 1) << "the switch alone while off";

    page->testerSwitch().click();
    EXPECT_TRUE(controller->testingStates());
    EXPECT_EQ(shown(), "") << "turning it on shows nothing";
    settle();
    EXPECT_EQ(page->testerLines(), (std::vector<QString>{QStringLiteral("Super+1 · alpha · main"),
                                       QStringLiteral("Super+2 · alpha · other"), QStringLiteral("Super+0 · Hide")}))
        << "before any preview, the first widget by id";

    buttons(page->previewSection().row(1))[3]->click();
    settle();
    const auto lines = page->testerLines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front(), QStringLiteral("Super+1 · zulu · s1"));
    EXPECT_EQ(lines[8], QStringLiteral("Super+9 · zulu · s9"));
    EXPECT_EQ(lines.back(), QStringLiteral("Super+0 · Hide"));

    page->testerSwitch().click();
    EXPECT_FALSE(controller->testingStates());
    EXPECT_EQ(shown(), "") << "turning it off hides the widget shown";
    settle();
    EXPECT_TRUE(page->testerLines().empty());
    EXPECT_EQ(page->testerSection().rowCount(), 1);
}

TEST_F(DeveloperPageTest, WithoutWidgetsTheTesterShowsItsSwitchAlone)
{
    makePage();
    EXPECT_EQ(page->previewSection().rowCount(), 0);
    page->testerSwitch().click();
    settle();
    EXPECT_EQ(page->testerSection().rowCount(), 1);
    EXPECT_EQ(page->errorLines(), std::vector<QString>{});
    EXPECT_TRUE(page->errorsSection().row(0)->findChild<QLabel*>()->text() == QStringLiteral("None"));
}

TEST_F(DeveloperPageTest, DebugChangesKeepTheOtherSwitchesAndStoreAllFive)
{
    defaults.setNumber(QStringLiteral("debug.slowdown"), 3);
    defaults.setBool(QStringLiteral("debug.keepOpen"), true);
    windowModel.setDebug(IslandDebug::load(defaults));
    makePage();
    EXPECT_EQ(page->slowMenu().title(), QStringLiteral("Off")) << "a factor the menu does not offer";
    for (const auto& item : page->slowMenu().items())
        EXPECT_FALSE(item.checked);
    ASSERT_EQ(page->debugSwitches().size(), 4u);
    EXPECT_TRUE(page->debugSwitches()[3]->isChecked());

    chooseDeveloper(page->slowMenu(), QStringLiteral("4× slower"));
    EXPECT_EQ(windowModel.debug().slowdown, 4);
    EXPECT_TRUE(windowModel.debug().keepOpen);
    EXPECT_EQ(page->slowMenu().title(), QStringLiteral("4× slower"));

    page->debugSwitches()[0]->click();
    IslandDebug expected;
    expected.red = true;
    expected.keepOpen = true;
    expected.slowdown = 4;
    EXPECT_EQ(windowModel.debug(), expected);
    EXPECT_EQ(IslandDebug::load(defaults), expected);
    for (const char* key : {"debug.red", "debug.windowBounds", "debug.mouseArea", "debug.keepOpen", "debug.slowdown"})
        EXPECT_TRUE(defaults.json(QString::fromLatin1(key)).has_value()) << key;
}

// Each switch of the page answers a screen reader's toggle (as AT-SPI reaches it) as it answers a
// click: the setting behind it follows both ways.
TEST_F(DeveloperPageTest, EverySwitchAnswersAScreenReadersToggle)
{
    makePage();
    struct Case {
        std::string name;
        Switch* control;
        std::function<bool()> setting;
    };
    std::vector<Case> cases{{"State Tester", &page->testerSwitch(), [this] { return controller->testingStates(); }}};
    ASSERT_EQ(page->debugSwitches().size(), IslandDebug::keys.size());
    for (std::size_t i = 0; i < IslandDebug::keys.size(); ++i)
        cases.push_back({IslandDebug::keys[i].label, page->debugSwitches()[i],
            [this, field = IslandDebug::keys[i].field] { return windowModel.debug().*field; }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = c.setting();
        ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(c.control));
        EXPECT_EQ(c.setting(), !before);
        EXPECT_EQ(c.control->isChecked(), !before);
        ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(c.control));
        EXPECT_EQ(c.setting(), before);
    }
}

TEST_F(DeveloperPageTest, ErrorsAreListedAndTheFolderOpens)
{
    userWidget("broken", "{not json");
    makePage();
    const auto lines = page->errorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("broken"))) << lines.front().toStdString();
    const auto* label = page->errorsSection().row(0)->findChildren<QLabel*>().front();
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);

    page->folderButton().click();
    EXPECT_EQ(opener.opened(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(core::DataPaths::widgets().string()))});
}

class DeveloperPagePictures : public DeveloperPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeveloperPagePictures, DrawsThePage)
{
    QPalette colors = QApplication::style()->standardPalette();
    if (GetParam()) {
        colors.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        colors.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    }
    QApplication::setPalette(colors);
    userWidget("alpha", widget("alpha", "Alpha", {"main", "other", "third"}));
    userWidget("broken", "{not json");
    makePage();
    page->testerSwitch().click();
    settle();
    waitFor([] { return false; }, 200);
    QImage image(page->size(), QImage::Format_ARGB32);
    page->render(&image);
    const QString path = tessellon::testing::picturesFolder();
    image.save(path + (GetParam() ? QStringLiteral("/developer-page-dark.png") : QStringLiteral("/developer-page-light.png")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

INSTANTIATE_TEST_SUITE_P(DeveloperPage, DeveloperPagePictures, ::testing::Bool(),
    [](const auto& testCase) { return testCase.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace tessellon::app::testing
