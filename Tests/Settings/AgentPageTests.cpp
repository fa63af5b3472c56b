// SPDX-License-Identifier: MIT
// The Agent page over the real agent settings on a private X server, with stand-in agent
// programs on the login shell's search path that speak the protocol through the scripted peer.
#include "PlatformX11/XSession.h"
#include "Support/PicturesFolder.h"
#include "Settings/SettingsSupport.h"
#include "Support/OwnTime.h"
#include "Support/ScreenReader.h"
#include "Tessellon/AgentMachine.h"

#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/Settings/AgentPage.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/App/Settings/DeveloperPage.h"
#include "WidgetController/ControllerSetup.h"
#include "Tessellon/App/Settings/InstallTiles.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace tessellon::app::testing {
namespace {

using tessellon::testing::AgentMachine;
using tessellon::testing::SettingsUnderTest;
using tessellon::testing::eventually;

constexpr const char* executable = "/opt/My Tools/it's/tessellon";

QStringList names(const std::vector<ChoiceTile*>& tiles)
{
    QStringList result;
    for (const ChoiceTile* tile : tiles)
        result << tile->text();
    return result;
}

QStringList titles(const ChoiceMenuBase& menu)
{
    QStringList result;
    for (const auto& item : menu.items())
        result << item.title;
    return result;
}

void choose(ChoiceMenuBase& menu, const QString& title)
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

ChoiceTile* tileNamed(const AgentPage& page, const QString& name)
{
    for (ChoiceTile* tile : page.tiles())
        if (tile->text() == name)
            return tile;
    return nullptr;
}
using tessellon::testing::picturesFolder;

class AgentPageTest : public ::testing::Test {
protected:
    AgentPageTest() { tessellon::testing::application(); }
    ~AgentPageTest() override
    {
        page.reset();
        // The last model fetch ends before its settings go.
        if (under)
            eventually([&] { return !under->settings.loadingModels(); });
    }

    // Detects the installed stand-ins and opens the page on them.
    void open(bool detect = true)
    {
        under = std::make_unique<SettingsUnderTest>(machine, std::string(executable));
        under->settings.setDirectory(QString::fromStdString(machine.home().string()));
        if (detect)
            under->detect();
        page = std::make_unique<AgentPage>(under->settings,
            AgentPageParts{
                .logo = [](const std::string&) { return std::optional<QString>(); },
                .logos = {},
                .requestAgent = [this] { ++requests; },
                .opener = opener,
                .clipboard = clipboard,
                .executable = std::string(executable),
                .home = QString::fromStdString(machine.home().string()),
            });
        page->resize(900, 1100);
        page->show();
    }
    AgentSettings& settings() { return under->settings; }
    bool modelsLoaded() { return !settings().loadingModels() && page->modelMenu().isEnabled(); }

    AgentMachine machine;
    std::unique_ptr<SettingsUnderTest> under;
    platform::FakeApplications opener;
    platform::FakeClipboard clipboard;
    std::unique_ptr<AgentPage> page;
    int requests = 0;
};

TEST_F(AgentPageTest, FindsTheInstalledAgentsAndLoadsTheChosenOnesModels)
{
    machine.installAgent("gemini");
    machine.installAgent("opencode");
    open();
    EXPECT_EQ(names(page->tiles()), (QStringList{QStringLiteral("Gemini CLI"), QStringLiteral("OpenCode"),
                                        QStringLiteral("Claude Code"), QStringLiteral("Codex"), QStringLiteral("Cursor"),
                                        QStringLiteral("Copilot"), QStringLiteral("None")}));
    EXPECT_EQ(tileNamed(*page, QStringLiteral("Codex"))->accessibleName(), QStringLiteral("Install Codex"));
    EXPECT_TRUE(tileNamed(*page, QStringLiteral("Gemini CLI"))->selected()) << "the first installed agent counts as chosen";
    EXPECT_EQ(page->noAgentView(), nullptr);
    ASSERT_TRUE(page->showsOptions());
    EXPECT_TRUE(settings().loadingModels()) << "the card asks for models as it comes on screen";
    EXPECT_FALSE(page->modelMenu().isEnabled());
    ASSERT_TRUE(eventually([&] { return modelsLoaded(); }));
    EXPECT_EQ(titles(page->modelMenu()), (QStringList{QStringLiteral("Default"), QStringLiteral("Fast"), QStringLiteral("Deep")}));
    EXPECT_TRUE(page->modelMenu().dividerAfterFirst());
    EXPECT_EQ(machine.starts("gemini"), 1);
    EXPECT_EQ(machine.starts("opencode"), 0);
}

TEST_F(AgentPageTest, PickingAnotherAgentWhileTheFirstListLoadsLoadsItsListToo)
{
    machine.installAgent("gemini");
    machine.installAgent("opencode");
    open();
    ASSERT_TRUE(settings().loadingModels());
    tileNamed(*page, QStringLiteral("OpenCode"))->click();
    EXPECT_EQ(settings().selectedID(), "opencode");
    EXPECT_TRUE(tileNamed(*page, QStringLiteral("OpenCode"))->selected());
    EXPECT_FALSE(tileNamed(*page, QStringLiteral("Gemini CLI"))->selected());

    ASSERT_TRUE(eventually([&] { return settings().models().count("opencode") == 1 && modelsLoaded(); }));
    EXPECT_EQ(titles(page->modelMenu()), (QStringList{QStringLiteral("Default"), QStringLiteral("Fast"), QStringLiteral("Deep")}));
    EXPECT_EQ(settings().models().count("gemini"), 1u) << "the first list is filed under its own agent";
    EXPECT_EQ(machine.starts("gemini"), 1);
    EXPECT_EQ(machine.starts("opencode"), 1);
}

TEST_F(AgentPageTest, TheListLoadsWithoutWaitingForTheAgentToExit)
{
    // Asked to end once it has answered, the agent takes two seconds to go.
    machine.installAgent("gemini", "--models --slow-exit=2000");
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    ASSERT_TRUE(settings().loadingModels());
    // The turn that brings the list: from the list filed (the page shows it) until the loading
    // ends, the fetching connection closed in between.
    tessellon::testing::OwnTime took;
    bool filed = false;
    std::optional<double> held;
    QObject::connect(&settings(), &AgentSettings::modelsChanged, page.get(), [&] {
        filed = true;
        took.start();
    });
    QObject::connect(&settings(), &AgentSettings::loadingModelsChanged, page.get(), [&] {
        if (filed && !settings().loadingModels())
            held = took.elapsedMs();
    });
    ASSERT_TRUE(eventually([&] { return modelsLoaded(); }));
    ASSERT_TRUE(held.has_value()) << "the list was not filed";
    EXPECT_LT(*held, 8) << "the page's thread waited for the agent";
    EXPECT_EQ(titles(page->modelMenu()), (QStringList{QStringLiteral("Default"), QStringLiteral("Fast"), QStringLiteral("Deep")}));
}

TEST_F(AgentPageTest, ShowingThePageAgainAsksForTheListAgain)
{
    machine.installAgent("gemini");
    open();
    ASSERT_TRUE(eventually([&] { return modelsLoaded(); }));
    page->hide();
    page->show();
    ASSERT_TRUE(eventually([&] { return machine.starts("gemini") == 2 && modelsLoaded(); }));
}

TEST_F(AgentPageTest, ModelMenuWritesOnlyTheChosenAgentsEntry)
{
    machine.installAgent("gemini");
    open();
    settings().setPickedModels({{"opencode", "x"}, {"gemini", "gone"}});
    ASSERT_TRUE(eventually([&] { return modelsLoaded(); }));
    EXPECT_EQ(page->modelMenu().title(), QStringLiteral("Default")) << "a picked model that is not offered";
    for (const auto& item : page->modelMenu().items())
        EXPECT_FALSE(item.checked) << item.title.toStdString();

    choose(page->modelMenu(), QStringLiteral("Deep"));
    EXPECT_EQ(settings().pickedModels(), (AgentSettings::Texts{{"gemini", "deep"}, {"opencode", "x"}}));
    EXPECT_EQ(page->modelMenu().title(), QStringLiteral("Deep"));
    choose(page->modelMenu(), QStringLiteral("Default"));
    EXPECT_EQ(settings().pickedModels(), (AgentSettings::Texts{{"opencode", "x"}}));
    under->defaults.sync(); // the file is written by a worker
    const auto stored = machine.stored();
    EXPECT_NE(stored["agentModels"], nullptr);
}

TEST_F(AgentPageTest, AModelProblemShowsUnderTheMenuWhichStillOffersDefault)
{
    machine.installAgent("gemini", "");
    open();
    ASSERT_TRUE(eventually([&] { return modelsLoaded(); }));
    EXPECT_EQ(page->modelProblem(), QStringLiteral("Gemini CLI doesn't offer a model choice."));
    EXPECT_EQ(titles(page->modelMenu()), QStringList{QStringLiteral("Default")});
}

TEST_F(AgentPageTest, NoneHidesTheOptionsButNotTheSetupRows)
{
    machine.installAgent("gemini");
    machine.installAgent("opencode");
    machine.installAgent("cursor-agent");
    open();
    page->noneTile()->click();
    EXPECT_EQ(settings().selectedID(), "none");
    EXPECT_TRUE(page->noneTile()->selected());
    EXPECT_FALSE(page->showsOptions());
    EXPECT_FALSE(page->showsIdeas());
    EXPECT_FALSE(page->setupBlock().isHidden());
    ASSERT_EQ(page->setupBlock().rows().size(), 3u);
    EXPECT_EQ(page->setupBlock().dividers(), 2);
    EXPECT_EQ(page->setupBlock().rows()[0]->text(),
        QStringLiteral("gemini mcp add --scope user tessellon '/opt/My Tools/it'\\''s/tessellon' mcp --widgets"));

    // An agent chosen before that is no longer installed: the first one shows.
    settings().setSelectedID(std::string("claude"));
    EXPECT_TRUE(tileNamed(*page, QStringLiteral("Gemini CLI"))->selected());
    EXPECT_TRUE(page->showsOptions());
}

TEST_F(AgentPageTest, InstallTileOpensItsGuideAndChangesNoSetting)
{
    machine.installAgent("gemini");
    open();
    settings().setSelectedID(std::string("gemini"));
    ChoiceTile* claude = tileNamed(*page, QStringLiteral("Claude Code"));
    ASSERT_NE(claude, nullptr);
    EXPECT_EQ(claude->toolTip(), QStringLiteral("Install Claude Code"));
    EXPECT_EQ(claude->cornerSymbol(), QStringLiteral("arrow.up.right"));
    claude->click();
    EXPECT_EQ(opener.opened(), QList<QUrl>{QUrl(QStringLiteral("https://docs.claude.com/en/docs/claude-code/setup"))});
    EXPECT_FALSE(claude->selected());
    EXPECT_EQ(settings().selectedID(), "gemini");
}

TEST_F(AgentPageTest, LookAgainReadsLookingWhileDetectionRuns)
{
    machine.installAgent("gemini");
    open();
    page->missingButton().click();
    EXPECT_EQ(requests, 1);
    page->lookAgainButton().click();
    EXPECT_TRUE(settings().detecting());
    EXPECT_EQ(page->lookAgainButton().text(), QStringLiteral("Looking…"));
    EXPECT_FALSE(page->lookAgainButton().isEnabled());
    ASSERT_TRUE(eventually([&] { return !settings().detecting(); }));
    EXPECT_EQ(page->lookAgainButton().text(), QStringLiteral("Look Again"));
    EXPECT_TRUE(page->lookAgainButton().isEnabled());
}

TEST_F(AgentPageTest, WithoutAgentsTheInvitationShowsAndGivesWayWhileDetecting)
{
    open();
    ASSERT_NE(page->noAgentView(), nullptr);
    EXPECT_FALSE(page->noAgentView()->isHidden());
    EXPECT_TRUE(page->tiles().empty() || page->tiles().front()->parentWidget()->isHidden());
    EXPECT_FALSE(page->showsOptions());
    EXPECT_TRUE(page->setupBlock().isHidden());
    QStringList offered;
    for (const InstallTile* tile : page->noAgentView()->tiles().tiles())
        offered << QString::fromStdString(tile->known().agent.id);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("gemini"),
                           QStringLiteral("opencode"), QStringLiteral("cursor"), QStringLiteral("copilot")}));

    settings().detect();
    EXPECT_TRUE(page->noAgentView()->parentWidget()->isHidden());
    EXPECT_EQ(names(page->tiles()).size(), 7);
    EXPECT_TRUE(page->noneTile()->selected());
    EXPECT_FALSE(page->showsOptions());
    ASSERT_TRUE(eventually([&] { return !settings().detecting(); }));

    machine.installAgent("gemini");
    settings().detect();
    ASSERT_TRUE(eventually([&] { return !settings().detecting(); }));
    EXPECT_TRUE(page->noAgentView()->parentWidget()->isHidden());
    EXPECT_TRUE(tileNamed(*page, QStringLiteral("Gemini CLI"))->selected());
}

TEST_F(AgentPageTest, OptionsWriteThroughTheSettings)
{
    machine.installAgent("gemini");
    std::filesystem::create_directories(machine.home() / "projects");
    open();
    EXPECT_EQ(page->workingFolder().text(), QStringLiteral("~"));
    settings().setDirectory(QString::fromStdString((machine.home() / "projects").string()));
    EXPECT_EQ(page->workingFolder().text(), QStringLiteral("~/projects"));

    EXPECT_TRUE(page->screenshotSwitch().isChecked());
    page->screenshotSwitch().click();
    EXPECT_FALSE(settings().sendsScreenshot());
    // A screen reader's toggle (as AT-SPI reaches it) does the same.
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(&page->screenshotSwitch()));
    EXPECT_TRUE(settings().sendsScreenshot());
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(&page->screenshotSwitch()));
    EXPECT_FALSE(settings().sendsScreenshot());

    EXPECT_EQ(titles(page->ideasMenu()), (QStringList{QStringLiteral("Daily"), QStringLiteral("Every 3 Days"),
                                             QStringLiteral("Weekly"), QStringLiteral("Only When I Ask")}));
    EXPECT_FALSE(page->ideasMenu().dividerAfterFirst());
    choose(page->ideasMenu(), QStringLiteral("Weekly"));
    EXPECT_EQ(settings().ideasSchedule(), spec::IdeasSchedule::Kind::weekly);
    EXPECT_EQ(page->ideasMenu().title(), QStringLiteral("Weekly"));
    EXPECT_TRUE(page->ideasText().text().startsWith(QStringLiteral("Gemini CLI looks through your activity")));
}

class DeveloperAgentSwitch : public widgets::testing::ControllerSetup {};

TEST_F(DeveloperAgentSwitch, PretendingNoAgentIsInstalledDetectsNoneUntilTurnedOff)
{
    tessellon::testing::application();
    AgentMachine machine;
    machine.install("gemini");
    SettingsUnderTest under(machine);
    under.detect();
    ASSERT_EQ(under.settings.detected().size(), 1u);
    make();
    app::IslandModel windowModel(&defaults, widths);
    platform::FakeApplications opener;
    DeveloperPage page(*controller, DeveloperParts{windowModel, nullptr, &under.settings, opener});
    ASSERT_NE(page.noAgentsSwitch(), nullptr);
    EXPECT_FALSE(page.noAgentsSwitch()->isChecked());

    page.noAgentsSwitch()->click();
    EXPECT_TRUE(under.settings.pretendsNoneInstalled());
    EXPECT_TRUE(page.noAgentsSwitch()->isChecked());
    ASSERT_TRUE(eventually([&] { return !under.settings.detecting(); }));
    EXPECT_TRUE(under.settings.detected().empty());
    under.defaults.sync(); // the file is written by a worker
    const auto stored = machine.stored();
    ASSERT_NE(stored["debug.noAgents"], nullptr);
    EXPECT_EQ(*stored["debug.noAgents"], core::JSONValue(true));

    page.noAgentsSwitch()->click();
    ASSERT_TRUE(eventually([&] { return !under.settings.detecting(); }));
    EXPECT_EQ(under.settings.detected().size(), 1u);

    // A screen reader's toggle (as AT-SPI reaches it) does the same.
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(page.noAgentsSwitch()));
    EXPECT_TRUE(under.settings.pretendsNoneInstalled());
    ASSERT_TRUE(eventually([&] { return !under.settings.detecting(); }));
    EXPECT_TRUE(under.settings.detected().empty());
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(page.noAgentsSwitch()));
    EXPECT_FALSE(under.settings.pretendsNoneInstalled());
    ASSERT_TRUE(eventually([&] { return !under.settings.detecting(); }));
}

QPalette palette(bool dark)
{
    QPalette colors = QApplication::style()->standardPalette();
    if (dark) {
        colors.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        colors.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
        colors.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
        colors.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
        colors.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
        colors.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    }
    return colors;
}

class AgentPagePictures : public AgentPageTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }
    void shoot(const QString& name)
    {
        waitFor([] { return false; }, 200);
        QImage image(page->size(), QImage::Format_ARGB32);
        page->render(&image);
        image.save(picturesFolder() + QStringLiteral("/") + name + (GetParam() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        EXPECT_FALSE(image.isNull());
    }
};

TEST_P(AgentPagePictures, DrawsThePageWithAndWithoutAgents)
{
    QApplication::setPalette(palette(GetParam()));
    open();
    shoot(QStringLiteral("agent-page-none"));
    page.reset();
    machine.installAgent("gemini");
    machine.installAgent("opencode", "");
    machine.installAgent("cursor-agent");
    open();
    ASSERT_TRUE(eventually([&] { return modelsLoaded(); }));
    shoot(QStringLiteral("agent-page"));
    tileNamed(*page, QStringLiteral("OpenCode"))->click();
    ASSERT_TRUE(eventually([&] { return settings().modelProblems().count("opencode") && modelsLoaded(); }));
    page->setupBlock().rows()[0]->copy();
    shoot(QStringLiteral("agent-page-problem"));
}

INSTANTIATE_TEST_SUITE_P(AgentPage, AgentPagePictures, ::testing::Bool(),
    [](const auto& testCase) { return testCase.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace tessellon::app::testing
