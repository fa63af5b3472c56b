// SPDX-License-Identifier: MIT
#include "EditorSetup.h"
#include "Pictures.h"

#include "Tessellon/App/Authoring/BehaviorSection.h"
#include "Tessellon/App/Authoring/ChatCard.h"
#include "Tessellon/App/Authoring/CommandRow.h"
#include "Tessellon/App/Authoring/GrowingTextEdit.h"
#include "Tessellon/App/Authoring/MessageField.h"
#include "Tessellon/App/Authoring/OrderSection.h"
#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/App/Authoring/SegmentedPicker.h"
#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tessellon::app {
namespace {

using testing::EditorSetup;

std::string timer(const std::string& name, const std::string& idleText = "25:00", const std::string& extra = "")
{
    return R"({"id": "timer", "name": ")" + name + R"(", )" + extra + R"("initial": "idle", "states": {
        "idle": {"compact": {"leading": {"symbol": "timer"}, "trailing": {"text": ")" + idleText + R"("}},
                 "expanded": {"header": {"title": "Focus"}, "blocks": []}},
        "running": {"compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "24:00"}}}}})";
}

std::string oneState(const std::string& id, const std::string& name, const std::string& extra = "")
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", )" + extra
        + R"("initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})";
}

class Editor : public EditorSetup {};

// Opening -----------------------------------------------------------------------------------------

TEST_F(Editor, OpensAtTheFirstPreviewStateElseTheInitialOneWithThePlaceholderForItsStates)
{
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::string> state;
        const char* placeholder;
    };
    const Case cases[] = {
        {"preview states", timer("Timer", "25:00", R"("preview": {"states": ["running", "idle"]}, )"), "running",
            "Ask for a change\u2026"},
        {"no preview states", timer("Timer"), "idle", "Ask for a change\u2026"},
        {"one state", oneState("timer", "Timer"), "main", "Describe your widget\u2026"},
    };
    for (const Case& c : cases) {
        userWidget("timer", c.json);
        if (controller)
            runtime().reloadIfChanged(true);
        WidgetEditor& editor = open("timer");
        EXPECT_EQ(editor.form().state(), c.state) << c.name;
        EXPECT_EQ(editor.chatCard()->field()->editor()->placeholderText().toStdString(), c.placeholder) << c.name;
        EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("Timer")) << c.name;
        ASSERT_NE(editor.preview().content(), nullptr) << c.name;
    }
}

TEST_F(Editor, AWidgetThatIsNotLoadedStillGetsAPageNamedByItsIdentifier)
{
    std::filesystem::create_directories(core::DataPaths::widgets() / "broken");
    std::ofstream(core::DataPaths::widgets() / "broken/widget.json") << R"({"id": "broken", "name": )";
    WidgetEditor& editor = open("broken");
    EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("broken"));
    EXPECT_TRUE(editor.loadErrorLabel()->isVisible());
    EXPECT_EQ(editor.preview().content(), nullptr);
    EXPECT_FALSE(editor.form().state());
    EXPECT_EQ(editor.chatCard()->field()->editor()->placeholderText(), QStringLiteral("Describe your widget\u2026"));
    EXPECT_EQ(editor.behaviorSection(), nullptr);
    EXPECT_TRUE(editor.nameField()->isVisible());
}

// The preview follows the file -------------------------------------------------------------------

TEST_F(Editor, ThePreviewFollowsEachEditAndKeepsTheLastGoodRenderingWhileTheFileIsBroken)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    const IslandContent first = *editor.preview().content();
    const int updates = editor.previewUpdates();

    rewrite("timer", timer("Timer", "10:00"));
    settle();
    ASSERT_NE(editor.preview().content(), nullptr);
    EXPECT_NE(*editor.preview().content(), first);
    EXPECT_EQ(editor.previewUpdates(), updates + 1);
    const IslandContent good = *editor.preview().content();

    rewrite("timer", R"({"id": "timer", "initial": "idle", "states": {)");
    settle();
    ASSERT_NE(editor.preview().content(), nullptr);
    EXPECT_EQ(*editor.preview().content(), good);
    EXPECT_TRUE(editor.loadErrorLabel()->isVisible());
    EXPECT_FALSE(editor.loadErrorLabel()->text().isEmpty());
    EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("timer"));

    rewrite("timer", timer("Timer", "05:00"));
    settle();
    EXPECT_FALSE(editor.loadErrorLabel()->isVisible());
    EXPECT_NE(*editor.preview().content(), good);
    EXPECT_EQ(editor.previewUpdates(), updates + 2);

    // A reload that renders the same leaves the preview alone.
    rewrite("timer", timer("Timer", "05:00") + "\n");
    settle();
    EXPECT_EQ(editor.previewUpdates(), updates + 2);
}

// The starter's one state is renamed while the page is open: the preview shows the widget's first
// state from then on, through later writes, and so does Preview.
TEST_F(Editor, ThePreviewFollowsTheShownStateThroughARename)
{
    auto widget = [](const std::string& state, const std::string& text) {
        return R"({"id": "tea", "name": "Tea", "initial": ")" + state + R"(", "states": {")" + state
            + R"(": {"compact": {"leading": {"text": ")" + text + R"("}}, "expanded": {"blocks": [{"text": "Steeping"}]}}}})";
    };
    userWidget("tea", widget("start", "x"));
    WidgetEditor& editor = open("tea");
    ASSERT_EQ(editor.form().state(), std::optional<std::string>("start"));
    ASSERT_NE(editor.preview().content(), nullptr);

    rewrite("tea", widget("steeping", "4:59"));
    settle();
    EXPECT_EQ(editor.form().state(), std::optional<std::string>("steeping"));
    ASSERT_NE(editor.preview().content(), nullptr) << "blank after the rename";
    EXPECT_EQ(*editor.preview().content(), *runtime().previewContent("tea", "steeping"));
    EXPECT_TRUE(editor.preview().isExpanded());

    rewrite("tea", widget("steeping", "4:58"));
    settle();
    ASSERT_NE(editor.preview().content(), nullptr);
    EXPECT_EQ(*editor.preview().content(), *runtime().previewContent("tea", "steeping"));

    editor.previewButton()->click();
    settle();
    EXPECT_EQ(shown(), "tea.steeping");
}

TEST_F(Editor, ABurstOfReloadsInOneTurnIsReadOnce)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    const int updates = editor.previewUpdates();
    for (const char* text : {"1", "2", "3", "4"})
        rewrite("timer", timer("Timer", text));
    settle();
    EXPECT_EQ(editor.previewUpdates(), updates + 1);
    const auto* content = editor.preview().content();
    ASSERT_NE(content, nullptr);
    const IslandContent last = *content;
    rewrite("timer", timer("Timer", "4"));
    settle();
    EXPECT_EQ(*editor.preview().content(), last);
}

TEST_F(Editor, TheStageChoosesTheStateAndTheCard)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    EXPECT_TRUE(editor.preview().isExpanded());
    editor.form().setShowsCard(false);
    EXPECT_FALSE(editor.preview().isExpanded());
    editor.form().setState("running");
    ASSERT_NE(editor.preview().content(), nullptr);
    EXPECT_EQ(*editor.preview().content(), *runtime().previewContent("timer", "running"));
}

// The state segments are made once the file is read, after the rest of the page: Tab still
// reaches them where they show, below the island and before the chat beside the stage.
TEST_F(Editor, TabReachesTheStateSegmentsWhereTheyShow)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    const auto& segments = editor.stage()->picker()->items();
    ASSERT_GE(segments.size(), 2u);
    std::vector<QWidget*> chain;
    for (QWidget* at = editor.nextInFocusChain(); at && at != &editor; at = at->nextInFocusChain()) {
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(&editor) && at->isEnabled())
            chain.push_back(at);
    }
    const auto place = [&](const QWidget* widget) { return std::find(chain.begin(), chain.end(), widget) - chain.begin(); };
    const auto first = place(segments.front());
    ASSERT_LT(first, std::ptrdiff_t(chain.size()));
    for (std::size_t i = 1; i < segments.size(); ++i)
        EXPECT_EQ(place(segments[i]), first + std::ptrdiff_t(i)) << "the segments in a row, left to right";
    const auto back = std::find_if(chain.begin(), chain.end(), [](QWidget* widget) {
        return widget->accessibleName() == u"Back to Widgets";
    });
    ASSERT_NE(back, chain.end());
    EXPECT_LT(back - chain.begin(), first);
    EXPECT_LT(first, place(editor.chatCard()->field()->editor())) << "the stage before the chat beside it";
    // And nothing of the page after the stage comes before them.
    for (std::size_t i = 0; i < std::size_t(first); ++i) {
        const QPoint at = chain[i]->mapTo(&editor, QPoint());
        EXPECT_LT(at.y(), segments.front()->mapTo(&editor, QPoint()).y()) << chain[i]->metaObject()->className() << " "
                                                                         << chain[i]->accessibleName().toStdString();
    }
}

TEST_F(Editor, AFieldWithTheFocusKeepsWhatIsTypedWhileTheAgentRenames)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    editor.activateWindow();
    editor.nameField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return editor.nameField()->hasFocus(); }));
    editor.nameField()->selectAll();
    QTest::keyClicks(editor.nameField(), QStringLiteral("Pomodoro"));
    rewrite("timer", timer("Agent Timer"));
    settle();
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Pomodoro"));
    EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("Agent Timer"));
    // Unfocused, the description follows.
    rewrite("timer", timer("Agent Timer", "25:00", R"("description": "Counts down", )"));
    settle();
    EXPECT_EQ(editor.descriptionField()->toPlainText(), QStringLiteral("Counts down"));
}

// Details ----------------------------------------------------------------------------------------

TEST_F(Editor, LeavingTheNameFieldStoresItTrimmedOnlyWhenItChanged)
{
    struct Case {
        const char* name;
        const char* stored;
        const char* typed; // none: left untouched
        std::optional<const char*> written;
    };
    const Case cases[] = {
        {"trimmed", "Timer", "  Focus  ", "Focus"},
        {"cleared", "Timer", "", std::nullopt},
        {"unchanged", "Timer", "Timer", std::nullopt},
        {"stored with a space", " Focus", nullptr, "Focus"},
    };
    for (const Case& c : cases) {
        userWidget("timer", timer(c.stored));
        if (controller)
            runtime().reloadIfChanged(true);
        WidgetEditor& editor = open("timer");
        const std::string before = storedText("timer");
        if (c.typed)
            editor.form().setName(QString::fromUtf8(c.typed));
        editor.saveName();
        settle();
        if (c.written) {
            EXPECT_EQ(loaded("timer")->name, std::optional<std::string>(*c.written)) << c.name;
            EXPECT_EQ(editor.nameField()->text().toStdString(), *c.written) << c.name;
        } else {
            EXPECT_EQ(storedText("timer"), before) << c.name;
        }
        EXPECT_FALSE(editor.form().problem()) << c.name;
    }
}

TEST_F(Editor, ReturnInTheNameFieldStoresIt)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    editor.activateWindow();
    editor.nameField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return editor.nameField()->hasFocus(); }));
    editor.nameField()->selectAll();
    QTest::keyClicks(editor.nameField(), QStringLiteral("  Focus  "));
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(editor.nameField()->hasFocus());
    EXPECT_EQ(loaded("timer")->name, std::optional<std::string>("Focus"));
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Focus"));
}

TEST_F(Editor, LeavingTheDescriptionStoresItAndAnEmptyOneOnlyOverAStoredOne)
{
    struct Case {
        const char* name;
        std::string extra;
        const char* typed;
        std::optional<std::string> expected;
        bool writes;
    };
    const Case cases[] = {
        {"cleared", R"("description": "Counts down", )", "", "", true},
        {"none to clear", "", "", std::nullopt, false},
        {"trimmed", "", "\n Counts down \n", "Counts down", true},
    };
    for (const Case& c : cases) {
        userWidget("timer", timer("Timer", "25:00", c.extra));
        if (controller)
            runtime().reloadIfChanged(true);
        WidgetEditor& editor = open("timer");
        const std::string before = storedText("timer");
        editor.form().setDescription(QString::fromUtf8(c.typed));
        editor.saveDescription();
        settle();
        EXPECT_EQ(loaded("timer")->description, c.expected) << c.name;
        EXPECT_EQ(storedText("timer") != before, c.writes) << c.name;
    }
}

TEST_F(Editor, FailedSavesSayWhatFailedAndTheLastFailureStays)
{
    shippedWidget("timer", timer("Timer"));
    // The user's widgets folder cannot be made: the copy the edit needs fails.
    std::filesystem::create_directories(core::DataPaths::widgets().parent_path());
    std::ofstream(core::DataPaths::widgets()) << "not a folder";
    WidgetEditor& editor = open("timer");

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* prefix;
    };
    const Case cases[] = {
        {"name", [&] { editor.form().setName(QStringLiteral("Focus")); editor.saveName(); }, "Couldn't save the name: "},
        {"description", [&] { editor.form().setDescription(QStringLiteral("Counts")); editor.saveDescription(); },
            "Couldn't save the description: "},
        {"shows by itself", [&] { editor.choose(true); }, "Couldn't change it: "},
    };
    for (const Case& c : cases) {
        c.act();
        settle();
        ASSERT_TRUE(editor.form().problem()) << c.name;
        EXPECT_TRUE(editor.form().problem()->startsWith(QString::fromUtf8(c.prefix))) << c.name;
        EXPECT_GT(editor.form().problem()->size(), QString::fromUtf8(c.prefix).size()) << c.name;
        EXPECT_TRUE(editor.problemLabel()->isVisible()) << c.name;
        EXPECT_EQ(editor.problemLabel()->text(), *editor.form().problem()) << c.name;
    }
    std::filesystem::remove(core::DataPaths::widgets());
}

TEST_F(Editor, TheFirstNameOfABuiltInWidgetLandsInTheUsersCopy)
{
    const auto shipped = shippedWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    editor.form().setName(QStringLiteral("Focus"));
    editor.saveName();
    settle();
    EXPECT_EQ(loaded("timer")->name, std::optional<std::string>("Focus"));
    EXPECT_TRUE(std::filesystem::exists(core::DataPaths::widgets() / "timer/widget.json"));
    EXPECT_EQ(widgets::testing::readText(shipped / "widget.json"), timer("Timer"));
}

TEST_F(Editor, TheSwitchTurnsItOffWithTheNoticeAndHelpAtOnce)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    EXPECT_EQ(editor.onSwitch()->toolTip(), QStringLiteral("Turn it off"));
    EXPECT_EQ(editor.onSwitch()->accessibleName(), QStringLiteral("Turn Timer on or off"));
    EXPECT_FALSE(editor.offNotice()->isVisible());
    editor.onSwitch()->click();
    settle();
    EXPECT_FALSE(controller->isOn("timer"));
    EXPECT_EQ(editor.onSwitch()->toolTip(), QStringLiteral("Turn it on"));
    EXPECT_TRUE(editor.offNotice()->isVisible());
    editor.onSwitch()->click();
    settle();
    EXPECT_TRUE(controller->isOn("timer"));
    EXPECT_FALSE(editor.offNotice()->isVisible());
}

// Recording in the editor the keys another of our widgets has warns, saying which of the two they
// open; another shortcut ends the warning. Looked at in a picture.
TEST_F(Editor, RecordingKeysAnotherWidgetHasWarnsOfTheClash)
{
    userWidget("timer", timer("Timer"));
    userWidget("clipboard", oneState("clipboard", "Clipboard", R"("shortcut": "ctrl+alt+v", )"));
    WidgetEditor& editor = open("timer");
    EXPECT_FALSE(editor.shortcutClash()->isVisible());
    auto* shortcut = editor.findChild<ShortcutButton*>();
    ASSERT_NE(shortcut, nullptr);
    QTest::mouseClick(shortcut->button(), Qt::LeftButton);
    ASSERT_TRUE(shortcut->recording());
    QTest::keyClick(shortcut->button(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_EQ(shortcut->label(), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_TRUE(editor.shortcutClash()->isVisible());
    EXPECT_EQ(editor.shortcutClash()->text(), QStringLiteral("\u26A0 Clipboard already has Ctrl+Alt+V, which opens only Clipboard. "
                                                            "Record another shortcut, or change Clipboard's."));
    QWidget* column = editor.shortcutClash()->parentWidget();
    column->grab().save(tessellon::testing::picturesFolder() + QStringLiteral("/editor-shortcut-clash.png"));
    controller->setShortcut(spec::KeyCombo::parse("ctrl+alt+t"), "timer");
    settle();
    EXPECT_FALSE(editor.shortcutClash()->isVisible());
}

// Menu, confirmations, Trash ----------------------------------------------------------------------

TEST_F(Editor, TheMenuAndItsConfirmationsDependOnWhereTheWidgetLives)
{
    struct Case {
        const char* name;
        bool shipped;
        bool userCopy;
        QStringList items;
        const char* message;
        const char* button;
    };
    const Case cases[] = {
        {"own", false, true, {QStringLiteral("Delete Widget\u2026")},
            "Its folder goes to the Trash, so you can get it back from there.", "Move to Trash"},
        {"edited copy", true, true, {QStringLiteral("Revert to Library Version\u2026"), QStringLiteral("Delete Widget\u2026")},
            "Your copy goes to the Trash and it's turned off. The original stays in the Widget Library.", "Turn Off"},
        {"built in", true, false, {QStringLiteral("Delete Widget\u2026")},
            "It's turned off. It stays in the Widget Library, to turn on again.", "Turn Off"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(home / "shipped/library/timer");
        std::filesystem::remove_all(core::DataPaths::widgets() / "timer");
        if (c.shipped)
            shippedWidget("timer", timer("Timer"));
        if (c.userCopy)
            userWidget("timer", timer("Timer"));
        if (controller)
            runtime().reloadIfChanged(true);
        WidgetEditor& editor = open("timer");
        EXPECT_EQ(editor.menuItems(), c.items) << c.name;
        const auto asked = editor.confirmation(EditorForm::Confirming::remove);
        EXPECT_EQ(asked.title, QStringLiteral("Delete Timer?")) << c.name;
        EXPECT_EQ(asked.message.toStdString(), c.message) << c.name;
        EXPECT_EQ(asked.button.toStdString(), c.button) << c.name;
    }
}

TEST_F(Editor, CancellingAConfirmationChangesNothing)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    app->setPage(AppModel::Page::widget);
    editor.chooseMenuItem(QStringLiteral("Delete Widget\u2026"));
    ASSERT_TRUE(waitUntil([&] { return editor.confirmationBox() && editor.confirmationBox()->isVisible(); }));
    EXPECT_EQ(editor.confirmationBox()->text(), QStringLiteral("Delete Timer?"));
    editor.confirmationBox()->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_FALSE(editor.form().confirming());
    EXPECT_TRUE(std::filesystem::exists(core::DataPaths::widgets() / "timer"));
    EXPECT_EQ(app->page(), AppModel::Page::widget);
}

TEST_F(Editor, MoveToTrashPutsTheOwnWidgetInTheTrashResetsTheChatAndGoesBack)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    app->setPage(AppModel::Page::widget);
    chat->send("make it blue");
    ASSERT_TRUE(waitUntil([&] { return !chat->conversation().isWorking(); }));
    ASSERT_FALSE(chat->conversation().messages.empty());
    editor.chooseMenuItem(QStringLiteral("Delete Widget\u2026"));
    ASSERT_TRUE(waitUntil([&] { return editor.confirmationBox() != nullptr; }));
    const auto buttons = editor.confirmationBox()->buttons();
    const auto act = std::find_if(buttons.begin(), buttons.end(),
        [](QAbstractButton* b) { return b->text() == QStringLiteral("Move to Trash"); });
    ASSERT_NE(act, buttons.end());
    (*act)->click();
    settle();
    EXPECT_FALSE(std::filesystem::exists(core::DataPaths::widgets() / "timer"));
    EXPECT_TRUE(std::filesystem::exists(trash() / "timer/widget.json"));
    EXPECT_TRUE(chat->conversation().messages.empty());
    EXPECT_EQ(app->page(), AppModel::Page::widgets);
    EXPECT_FALSE(runtime().widgets().contains("timer"));
}

TEST_F(Editor, RevertAndTurnOffPutTheCopyInTheTrashAndResetTheChat)
{
    struct Case {
        const char* name;
        EditorForm::Confirming confirming;
        bool on;
        AppModel::Page page;
    };
    const Case cases[] = {
        {"revert", EditorForm::Confirming::revert, true, AppModel::Page::widget},
        {"turn off", EditorForm::Confirming::remove, false, AppModel::Page::widgets},
    };
    shippedWidget("timer", timer("Timer"));
    defaults.setBoolMap(QStringLiteral("widgetSwitches"), {{QStringLiteral("timer"), true}});
    for (const Case& c : cases) {
        userWidget("timer", timer("My Timer"));
        if (controller)
            runtime().reloadIfChanged(true);
        else
            make();
        controller->setEnabled("timer", true);
        WidgetEditor& editor = open("timer");
        app->setPage(AppModel::Page::widget);
        chat->send("make it blue");
        ASSERT_TRUE(waitUntil([&] { return !chat->conversation().isWorking(); }));
        EXPECT_TRUE(controller->folders().isCopyOfBuiltIn("timer")) << c.name;
        editor.form().setConfirming(c.confirming);
        EXPECT_TRUE(editor.form().confirming()) << c.name;
        editor.confirm();
        settle();
        EXPECT_FALSE(std::filesystem::exists(core::DataPaths::widgets() / "timer"))
            << c.name << " " << editor.form().problem().value_or(QString()).toStdString();
        EXPECT_TRUE(chat->conversation().messages.empty()) << c.name;
        EXPECT_EQ(loaded("timer")->name, std::optional<std::string>("Timer")) << c.name;
        EXPECT_EQ(controller->isOn("timer"), c.on) << c.name;
        EXPECT_EQ(app->page(), c.page) << c.name;
        EXPECT_FALSE(editor.form().confirming()) << c.name;
        if (c.page == AppModel::Page::widget) {
            settle();
            EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("Timer")) << c.name;
        }
    }
}

TEST_F(Editor, AFailedMoveToTheTrashSaysSoAndLeavesTheWidgetAndChatAlone)
{
    struct Case {
        const char* name;
        bool shipped;
        EditorForm::Confirming confirming;
        const char* prefix;
    };
    const Case cases[] = {
        {"delete", false, EditorForm::Confirming::remove, "Couldn't delete it: "},
        {"revert", true, EditorForm::Confirming::revert, "Couldn't revert it: "},
    };
    moveToTrash = [](const std::filesystem::path&) { throw std::runtime_error("The Trash is full."); };
    for (const Case& c : cases) {
        std::filesystem::remove_all(home / "shipped/library/timer");
        if (c.shipped)
            shippedWidget("timer", timer("Timer"));
        userWidget("timer", timer("My Timer"));
        if (controller)
            runtime().reloadIfChanged(true);
        WidgetEditor& editor = open("timer");
        app->setPage(AppModel::Page::widget);
        chat->send("make it blue");
        // The chat looks for its folder (and reloads) before it finds no agent.
        ASSERT_TRUE(waitUntil([&] { return !chat->conversation().isWorking(); }));
        settle();
        const int reloads = controller->reloads();
        editor.form().setConfirming(c.confirming);
        editor.confirm();
        settle();
        ASSERT_TRUE(editor.form().problem()) << c.name;
        EXPECT_EQ(editor.form().problem()->toStdString(), std::string(c.prefix) + "The Trash is full.") << c.name;
        EXPECT_TRUE(editor.problemLabel()->isVisible()) << c.name;
        EXPECT_EQ(controller->reloads(), reloads) << c.name;
        EXPECT_FALSE(chat->conversation().messages.empty()) << c.name;
        EXPECT_EQ(loaded("timer")->name, std::optional<std::string>("My Timer")) << c.name;
        EXPECT_EQ(app->page(), AppModel::Page::widget) << c.name;
    }
}

// Settings card ----------------------------------------------------------------------------------

TEST_F(Editor, TheBehaviourShownFollowsTheFallbackAndTheFileNotTheAmbientFlag)
{
    struct Case {
        const char* name;
        std::string extra;
        bool fallback;
        spec::WidgetBehavior::Kind kind;
        std::size_t tiles;
    };
    const Case cases[] = {
        {"fallback", R"("ambient": true, )", true, spec::WidgetBehavior::Kind::alwaysOn, 0},
        {"ambient, not the fallback", R"("ambient": true, )", false, spec::WidgetBehavior::Kind::onDemand, 0},
        {"plain", "", false, spec::WidgetBehavior::Kind::onDemand, 0},
        {"only when opened", R"("show_when": {"focus_minutes": {">": 0}}, "only_when_opened": true, )", false,
            spec::WidgetBehavior::Kind::onDemand, 2},
        {"by itself", R"("show_when": {"focus_minutes": {">": 0}}, )", false, spec::WidgetBehavior::Kind::ambient, 2},
    };
    for (const Case& c : cases) {
        userWidget("timer", timer("Timer", "25:00", c.extra));
        if (controller)
            runtime().reloadIfChanged(true);
        else
            make();
        controller->setFallbackID(c.fallback ? std::optional<std::string>("timer") : std::optional<std::string>("other"));
        WidgetEditor& editor = open("timer");
        EXPECT_EQ(editor.shownBehavior(*loaded("timer")).kind, c.kind) << c.name;
        ASSERT_NE(editor.behaviorSection(), nullptr) << c.name;
        EXPECT_EQ(editor.behaviorSection()->options().size(), c.tiles) << c.name;
    }
}

TEST_F(Editor, ChoosingATileWritesOnlyWhenOpenedAndTheTilesFollowTheFile)
{
    userWidget("timer", timer("Timer", "25:00", R"("show_when": {"focus_minutes": {">": 0}}, "only_when_opened": true, )"));
    WidgetEditor& editor = open("timer");
    ASSERT_EQ(editor.behaviorSection()->options().size(), 2u);
    EXPECT_TRUE(editor.behaviorSection()->options()[0]->selected());
    editor.behaviorSection()->options()[1]->click();
    settle();
    EXPECT_FALSE(loaded("timer")->onlyWhenOpened);
    ASSERT_NE(editor.behaviorSection(), nullptr);
    EXPECT_TRUE(editor.behaviorSection()->options()[1]->selected());
    // Clicking the selected tile writes again.
    const auto before = std::filesystem::last_write_time(core::DataPaths::widgets() / "timer/widget.json");
    std::filesystem::last_write_time(core::DataPaths::widgets() / "timer/widget.json", before - std::chrono::seconds(10));
    editor.behaviorSection()->options()[1]->click();
    settle();
    EXPECT_GT(std::filesystem::last_write_time(core::DataPaths::widgets() / "timer/widget.json"), before - std::chrono::seconds(10));
    EXPECT_NE(storedText("timer").find(R"("only_when_opened": false)"), std::string::npos);
}

// Chosen with the keyboard, the tile keeps it, and a screen reader is told which tile is selected:
// the same tiles change their descriptions, which Qt announces.
TEST_F(Editor, TheChosenTileIsSaidToBeSelectedAndKeepsTheKeyboard)
{
    userWidget("timer", timer("Timer", "25:00", R"("show_when": {"focus_minutes": {">": 0}}, "only_when_opened": true, )"));
    WidgetEditor& editor = open("timer");
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    const std::vector<BehaviorOption*> tiles = editor.behaviorSection()->options();
    ASSERT_EQ(tiles.size(), 2u);
    const auto said = [](QWidget* tile) {
        return QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Description);
    };
    EXPECT_EQ(said(tiles[0]), QStringLiteral("Selected"));
    EXPECT_EQ(said(tiles[1]), QString());

    tiles[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tiles[1], Qt::Key_Space);
    settle();
    ASSERT_FALSE(loaded("timer")->onlyWhenOpened);
    ASSERT_EQ(editor.behaviorSection()->options(), tiles);
    EXPECT_TRUE(tiles[1]->hasFocus());
    EXPECT_EQ(said(tiles[0]), QString());
    EXPECT_EQ(said(tiles[1]), QStringLiteral("Selected"));
    EXPECT_EQ(editor.behaviorSection()->lines().front()->text(),
        BehaviorSection::detail(editor.shownBehavior(*loaded("timer"))));
}

TEST_F(Editor, TheOrderSectionShowsTheNeighboursInTheUsersOrder)
{
    for (const char* id : {"a", "b", "c", "d"})
        userWidget(id, oneState(id, std::string(1, char(std::toupper(id[0]))), R"("show_when": {"focus_minutes": {">": 0}}, )"));
    defaults.setStringList(QStringLiteral("widgetOrder"), QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    struct Case {
        const char* id;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"c", {"2 B, Shows instead of this one", "3 C", "4 D, Waits for this one"}},
        {"a", {"1 A", "2 B, Waits for this one"}},
        {"d", {"3 C, Shows instead of this one", "4 D"}},
    };
    for (const Case& c : cases) {
        chat.reset();
        WidgetEditor& editor = open(c.id);
        ASSERT_NE(editor.orderSection(), nullptr) << c.id;
        std::vector<std::string> rows;
        for (const OrderRow* row : editor.orderSection()->rows())
            rows.push_back(row->summary().toStdString());
        EXPECT_EQ(rows, c.rows) << c.id;
    }
    app->setPage(AppModel::Page::widget);
    page->orderSection()->changeButton()->click();
    EXPECT_EQ(app->page(), AppModel::Page::island);

    // Alone in the order, or switched off: no section; switched off, the behaviour is dimmed.
    for (const char* id : {"a", "b", "c"})
        controller->setEnabled(id, false);
    chat.reset();
    EXPECT_EQ(open("d").orderSection(), nullptr);
    chat.reset();
    WidgetEditor& off = open("a");
    EXPECT_EQ(off.orderSection(), nullptr);
    EXPECT_NE(off.behaviorSection()->graphicsEffect(), nullptr);
}

TEST_F(Editor, TheAgentSectionListsTheCommandsByName)
{
    userWidget("timer", R"({"id": "timer", "name": "Timer", "initial": "idle",
        "commands": {"b_two": {"do": []}, "a_one": {"description": "Does one", "do": []}, "B_three": {"do": []}},
        "states": {"idle": {"compact": {"leading": {"symbol": "timer"}}}}})");
    WidgetEditor& editor = open("timer");
    ASSERT_NE(editor.agentSection(), nullptr);
    std::vector<std::string> texts;
    for (const CommandRow* row : editor.agentSection()->findChildren<CommandRow*>())
        texts.push_back(row->label()->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"B Three", "Does one", "B Two"}));

    rewrite("timer", timer("Timer"));
    settle();
    EXPECT_EQ(editor.agentSection(), nullptr);
}

// The page area of a window at its least width (900, less the 231 of the sidebar and its divider)
// puts the chat under the stage, so the island is not shrunk past reading; a wide one keeps them
// side by side.
TEST_F(Editor, ANarrowPageStacksTheStageAboveTheChat)
{
    userWidget("timer", timer("Timer"));
    open("timer").form().setState("idle");
    struct Case {
        int width;
        bool beside;
    };
    // Each width is come to from a wider and from a narrower page: the choice is the same.
    for (const Case c : {Case{669, false}, Case{869, true}, Case{1280, true}, Case{869, true}, Case{669, false}}) {
        WidgetEditor& editor = *page;
        editor.resize(c.width, 1400);
        // Laid out again once the loop turns: waited for, with the arrangement asked for.
        EXPECT_TRUE(waitUntil([&] {
            const QRect stage = editor.stage()->geometry();
            const QRect card = editor.chatCard()->geometry();
            return (card.left() > stage.right()) == c.beside && (card.top() > stage.bottom()) == !c.beside
                && stage.width() >= WidgetEditor::minimumStageWidth;
        })) << c.width << ": stage " << editor.stage()->width() << " wide, chat at x " << editor.chatCard()->x();
        EXPECT_GE(editor.stage()->fit().scale(), 0.7) << c.width << ": the island stays readable";
        tessellon::testing::savePicture(editor, "editor-" + std::to_string(c.width));
    }
}

// Preview button ---------------------------------------------------------------------------------

TEST_F(Editor, PreviewShowsTheChosenStateInTheIslandWithItsCard)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    editor.form().setState("idle");
    editor.previewButton()->click();
    settle();
    EXPECT_EQ(controller->previewID(), std::optional<std::string>("timer"));
    EXPECT_EQ(shown(), "timer.idle");
    EXPECT_TRUE(runtime().previewing());
    EXPECT_NE(model.content(), nullptr);
}

TEST_F(Editor, AnImportedWidgetsPreviewRunsNothingUntilTheUserTurnsItOnOrChangesIt)
{
    struct Case {
        const char* name;
        std::function<void(WidgetEditor&)> trust;
    };
    const Case cases[] = {
        {"turned on", [](WidgetEditor& editor) { editor.onSwitch()->click(); }},
        {"renamed",
            [](WidgetEditor& editor) {
                editor.form().setName(QStringLiteral("Mine Now"));
                editor.saveName();
            }},
    };
    int made = 0;
    for (const Case& c : cases) {
        // A shared widget whose first state leaves a marker as it is entered, installed as the
        // review page's Install does.
        const auto marker = home / ("marker-" + std::to_string(++made));
        const auto shared = home / ("shared-" + std::to_string(made)) / "marker";
        std::filesystem::create_directories(shared);
        std::ofstream(shared / "widget.json") << R"({"id": "marker", "name": "Marker", "initial": "main", "states": {
            "main": {"compact": {"leading": {"text": "hi"}}, "on_enter": [{"run": "run.sh"}]}}})";
        std::ofstream(shared / "run.sh") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
        std::filesystem::permissions(shared / "run.sh", std::filesystem::perms::owner_all);
        if (!controller)
            make();
        const std::string id = widgets::SharedWidgets::install(shared, controller->folders(), defaults, runtime());
        WidgetEditor& editor = open(id);
        EXPECT_TRUE(editor.untrustedNotice()->isVisibleTo(&editor)) << c.name;
        if (made == 1)
            tessellon::testing::savePicture(editor, "editor-imported-untrusted");

        editor.previewButton()->click();
        settle(2000);
        EXPECT_EQ(shown(), id + ".main") << c.name << ": the preview shows it";
        EXPECT_FALSE(std::filesystem::exists(marker)) << c.name << ": its script ran before the user trusted it";

        c.trust(editor);
        settle();
        EXPECT_FALSE(editor.untrustedNotice()->isVisibleTo(&editor)) << c.name;
        editor.previewButton()->click();
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(marker); }, 15000)) << c.name << ": its script never ran";
        runtime().hide();
    }
}

// Where the chat's agent works, held until the test lets the first search end.
class HeldWorkplace : public WidgetChat::Workplace {
public:
    std::filesystem::path find() override
    {
        std::unique_lock lock(mutex);
        ++searches;
        released.wait(lock, [this] { return open; });
        return folder;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return searches;
    }

    std::filesystem::path folder;
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    int searches = 0;
};

TEST_F(Editor, ASearchForTheFolderQueuedBeforeAResetNeverRuns)
{
    userWidget("timer", timer("Timer"));
    open("timer");
    auto owned = std::make_unique<HeldWorkplace>();
    HeldWorkplace& workplace = *owned;
    workplace.folder = core::DataPaths::widgets() / "timer";
    WidgetChat held("timer", std::move(owned), agents->settings, WidgetChat::editorContext());
    held.send("first");
    ASSERT_TRUE(waitUntil([&] { return workplace.count() == 1; }));
    held.reset();
    held.send("second"); // its search waits behind the first one
    held.reset();        // and is stale before it starts
    workplace.release();
    settle(200);
    EXPECT_EQ(workplace.count(), 1);
    EXPECT_TRUE(held.conversation().messages.empty());
}

TEST_F(Editor, ComingBackGivesAFreshFormAndTheSameChat)
{
    userWidget("timer", timer("Timer"));
    WidgetEditor& editor = open("timer");
    chat->send("hello");
    editor.form().setProblem(QStringLiteral("Couldn't save the name: no"));
    editor.form().setState("running");
    WidgetEditor& again = open("timer");
    EXPECT_FALSE(again.form().problem());
    EXPECT_EQ(again.form().state(), std::optional<std::string>("idle"));
    EXPECT_FALSE(chat->conversation().messages.empty());
    EXPECT_FALSE(again.problemLabel()->isVisible());
}

} // namespace
} // namespace tessellon::app
