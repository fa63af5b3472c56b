// SPDX-License-Identifier: MIT
#include "Agents/PeerSupport.h"
#include "Authoring/Pictures.h"
#include "ViewsFixture.h"

#include "Tessellon/App/Authoring/ChatCard.h"
#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/Ideas/BuildingSkeleton.h"
#include "Tessellon/App/Ideas/DraftForm.h"
#include "Tessellon/App/Ideas/DraftPage.h"
#include "Tessellon/App/Ideas/NotForMe.h"
#include "Tessellon/App/Ideas/NotForMePopover.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace tessellon::app {
namespace {

using tessellon::testing::IdeaViewsFixture;

spec::WidgetSpec widget(const std::string& json)
{
    return spec::WidgetSpec::fromJSON(json);
}

std::string states(const std::string& preview, const std::vector<std::string>& names, const std::string& initial)
{
    std::string text = R"({"id": "draft", "initial": ")" + initial + R"(", "states": {)";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + std::string("\"") + names[i] + R"(": {"compact": {"leading": {"text": ")" + names[i] + "\"}}}";
    return text + "}" + preview + "}";
}

struct OfferCase {
    const char* name;
    std::string json;
    std::optional<std::string> chosen; // before the read
    std::vector<std::string> offered;
    std::string shown;
};

class DraftStates : public ::testing::TestWithParam<OfferCase> {};

TEST_P(DraftStates, OfferThePreviewsListElseEveryStateInPlainOrder)
{
    DraftForm form;
    form.loaded(widget(states("", {"a"}, "a")));
    form.setState(GetParam().chosen);
    form.loaded(widget(GetParam().json));
    EXPECT_EQ(form.states(), GetParam().offered);
    EXPECT_EQ(form.state(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Ideas, DraftStates,
    ::testing::Values(
        OfferCase{"PreviewListAsWritten", states(R"(, "preview": {"states": ["b", "a"]})", {"a", "b"}, "a"), std::nullopt,
            {"b", "a"}, "b"},
        OfferCase{"PlainStringOrder", states("", {"zeta", "alpha", "Mid"}, "zeta"), std::nullopt, {"Mid", "alpha", "zeta"}, "Mid"},
        OfferCase{"ChosenStateKept", states("", {"zeta", "alpha", "Mid"}, "zeta"), "zeta", {"Mid", "alpha", "zeta"}, "zeta"},
        OfferCase{"RenamedStateGivesTheFirstOffered", states("", {"idle", "busy"}, "idle"), "gone", {"busy", "idle"}, "busy"},
        OfferCase{"EmptyPreviewListShowsTheInitialState", states(R"(, "preview": {"states": []})", {"idle", "busy"}, "idle"),
            "gone", {}, "idle"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DraftForm, AFailedReadHidesNothingOnceADraftRead)
{
    DraftForm form;
    form.failed(QStringLiteral("states: missing"));
    EXPECT_EQ(form.loadError(), QStringLiteral("states: missing"));
    form.loaded(widget(states("", {"idle"}, "idle")));
    EXPECT_FALSE(form.loadError());
    form.failed(QStringLiteral("widget.json: No such file or directory"));
    EXPECT_FALSE(form.loadError()) << "the last good draft stays, without an error";
    ASSERT_TRUE(form.spec());
    EXPECT_EQ(form.state(), "idle");
    EXPECT_TRUE(form.showsCard());
}

class Draft : public IdeaViewsFixture {
protected:
    ~Draft() override { page.reset(); }

    void SetUp() override { run = startRun(noon - hour); }

    // An idea whose draft folder holds `json` as its widget.json.
    spec::Idea drafted(const std::string& name, const std::string& json)
    {
        spec::Idea idea = addIdea(run, name, noon - 1000);
        idea.draft = idea.id;
        store.update(idea, run);
        const auto folder = store.drafts(run) / idea.id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "widget.json", std::ios::binary | std::ios::trunc) << json;
        return idea;
    }

    DraftPage& open(const spec::Idea& idea)
    {
        if (!model)
            makeModel();
        reload();
        page.reset();
        app().setOpenDraft(AppModel::Draft{QString::fromStdString(run), QString::fromStdString(idea.id)});
        app().setPage(AppModel::Page::draft);
        WidgetChat& chat = model->chat(idea, run, *controller);
        page = std::make_unique<DraftPage>(app(), *controller, settings(), *model, chat, run, idea.id, parts());
        page->resize(1200, 900);
        page->show();
        settle();
        return *page;
    }

    bool waitForRead()
    {
        return tessellon::testing::eventually([&] {
            settle();
            return !page->isLoading();
        });
    }

    static std::string good(const std::string& id)
    {
        return R"({"id": ")" + id + R"(", "name": "Standup", "initial": "idle", "states": {
            "idle": {"compact": {"leading": {"symbol": "list.bullet"}, "trailing": {"text": "3 open"}},
                     "expanded": {"header": {"title": "Tickets", "symbol": "list.bullet"},
                                  "blocks": [{"text": "ABC-1 Fix the login"}, {"text": "ABC-2 Faster search"}]}},
            "busy": {"compact": {"leading": {"text": "…"}}}}})";
    }

    std::string run;
    std::unique_ptr<DraftPage> page;
};

TEST_F(Draft, ADraftThatReadsShowsItsPreviewAndLetsItBeAccepted)
{
    const spec::Idea idea = drafted("Standup notes", good("standup-notes"));
    open(idea);
    ASSERT_TRUE(waitForRead());
    EXPECT_TRUE(model->conversation().messages.empty());
    EXPECT_TRUE(model->chat(idea, run, *controller).conversation().messages.empty()) << "a draft exists: nothing is sent";
    EXPECT_EQ(page->skeleton(), nullptr) << "the placeholder gave way";
    ASSERT_TRUE(page->form().spec());
    EXPECT_EQ(page->form().states(), (std::vector<std::string>{"busy", "idle"}));
    const IslandContent* content = page->preview().content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->key, QStringLiteral("standup-notes.busy"));
    EXPECT_TRUE(page->acceptButton()->isEnabled());

    page->form().setState("idle");
    ASSERT_NE(page->preview().content(), nullptr);
    EXPECT_EQ(page->preview().content()->key, QStringLiteral("standup-notes.idle"));
    EXPECT_TRUE(page->preview().isExpanded()) << "the card shows while showsCard is on";
    page->form().setShowsCard(false);
    EXPECT_FALSE(page->preview().isExpanded());

    page->acceptButton()->click();
    EXPECT_FALSE(page->acceptButton()->isEnabled()) << "one acceptance at a time";
    ASSERT_TRUE(tessellon::testing::eventually([&] { return app().editingWidget().has_value(); }));
    const std::string installed = app().editingWidget()->toStdString();
    EXPECT_EQ(app().page(), AppModel::Page::widget);
    EXPECT_EQ(userWidgets(), std::vector<std::string>{installed});
    EXPECT_TRUE(controller->isOn(installed));
}

TEST_F(Draft, AcceptOfADraftThatNoLongerReadsInstallsNothingAndSaysWhy)
{
    const spec::Idea idea = drafted("Standup notes", good("standup-notes"));
    open(idea);
    ASSERT_TRUE(waitForRead());
    ASSERT_TRUE(page->acceptButton()->isEnabled());
    // The agent broke it after the page read it: it still names itself, but its states are gone.
    std::ofstream(store.drafts(run) / idea.id / "widget.json", std::ios::binary | std::ios::trunc)
        << R"({"id": "standup-notes", "initial": "idle", "states": {}})";
    page->acceptButton()->click();
    ASSERT_TRUE(tessellon::testing::eventually([&] { return page->form().problem().has_value(); }));
    EXPECT_TRUE(page->acceptButton()->isEnabled()) << "it may be tried again";
    EXPECT_EQ(app().page(), AppModel::Page::draft);
    ASSERT_TRUE(page->form().problem());
    EXPECT_TRUE(page->form().problem()->startsWith(QStringLiteral("Couldn't install it: "))) << page->form().problem()->toStdString();
    EXPECT_TRUE(page->problemLabel()->isVisible());
    EXPECT_TRUE(userWidgets().empty());
    EXPECT_EQ(model->idea(idea.id, run)->status, spec::Idea::Status::undecided);
}

TEST_F(Draft, ADraftInvalidFromTheStartShowsItsErrorInThePlaceholder)
{
    const spec::Idea idea = drafted("Standup notes", R"({"id": "standup-notes", "initial": "idle", "states": {}})");
    open(idea);
    ASSERT_TRUE(waitForRead());
    ASSERT_NE(page->skeleton(), nullptr);
    ASSERT_TRUE(page->skeleton()->problem());
    EXPECT_EQ(page->skeleton()->problem(), page->form().loadError());
    EXPECT_TRUE(page->skeleton()->problem()->contains(QStringLiteral(": "))) << "the path in the file and the message";
    EXPECT_FALSE(page->skeleton()->isAnimating());
    EXPECT_FALSE(page->acceptButton()->isEnabled());
}

TEST_F(Draft, WithoutADraftThePagePlaysTheBuildingAndSendsTheRequestOnce)
{
    const spec::Idea idea = addIdea(run, "Standup notes", noon - 1000);
    open(idea);
    WidgetChat& chat = model->chat(idea, run, *controller);
    ASSERT_FALSE(chat.conversation().messages.empty());
    EXPECT_EQ(chat.conversation().messages.front().text, SuggestionsModel::buildRequest(idea));
    ASSERT_NE(page->skeleton(), nullptr);
    EXPECT_FALSE(page->acceptButton()->isEnabled());
    ASSERT_TRUE(tessellon::testing::eventually([&] { return !chat.conversation().isWorking(); }));
    const auto sent = chat.conversation().messages.size();
    open(idea);
    EXPECT_EQ(model->chat(idea, run, *controller).conversation().messages.size(), sent) << "reopening sends nothing";
}

TEST_F(Draft, NotForMeGoesBackAndAFailedDismissalStaysAndSaysWhy)
{
    const spec::Idea idea = drafted("Standup notes", good("standup-notes"));
    open(idea);
    ASSERT_TRUE(waitForRead());
    page->notForMeButton()->click();
    ASSERT_NE(page->popover(), nullptr);
    page->reason().setValue(QStringLiteral("too noisy"));
    {
        const tessellon::testing::WritesFail full;
        ASSERT_TRUE(readAfter([&] { page->popover()->form()->button()->click(); }));
    }
    EXPECT_EQ(app().page(), AppModel::Page::draft);
    ASSERT_TRUE(model->idea(idea.id, run));
    EXPECT_EQ(model->idea(idea.id, run)->status, spec::Idea::Status::undecided) << "the idea stays open";
    ASSERT_TRUE(page->form().problem());
    EXPECT_TRUE(page->form().problem()->startsWith(QStringLiteral("Couldn't dismiss it: "))) << page->form().problem()->toStdString();
    EXPECT_TRUE(page->problemLabel()->isVisible());

    page->notForMeButton()->click();
    ASSERT_TRUE(readAfter([&] { page->popover()->form()->button()->click(); }));
    EXPECT_EQ(app().page(), AppModel::Page::widgets);
    EXPECT_EQ(model->idea(idea.id, run)->status, spec::Idea::Status::dismissed);
    EXPECT_EQ(model->idea(idea.id, run)->reason, "too noisy");
}

TEST_F(Draft, TheStandInAgentBuildsTheDraftThatIsThenAcceptedOnce)
{
    try {
        tessellon::testing::installedPeers();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "the protocol peers are not installed: " << error.what();
    }
    useAgent("gemini", "--ideas", std::nullopt);
    const spec::Idea idea = addIdea(run, "Standup notes", noon - 1000);
    open(idea);
    WidgetChat& chat = model->chat(idea, run, *controller);
    ASSERT_TRUE(tessellon::testing::eventually([&] {
        settle();
        return !chat.conversation().isWorking() && page->form().spec();
    }));
    ASSERT_FALSE(chat.conversation().messages.back().error) << *chat.conversation().messages.back().error;
    EXPECT_EQ(page->form().spec()->name, "Built draft");
    EXPECT_EQ(page->skeleton(), nullptr);
    ASSERT_NE(page->preview().content(), nullptr);
    ASSERT_TRUE(page->acceptButton()->isEnabled());
    page->acceptButton()->click();
    ASSERT_TRUE(tessellon::testing::eventually([&] { return app().editingWidget().has_value(); }));
    const auto installed = userWidgets();
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_TRUE(controller->isOn(installed.front()));
    // Accepted again (an old page still open): nothing new is installed.
    const auto accepted = model->idea(idea.id, run);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, spec::Idea::Status::accepted);
    EXPECT_EQ(acceptNow(*accepted, run), installed.front());
    EXPECT_EQ(userWidgets(), installed);
}

TEST_F(Draft, Pictures)
{
    for (const bool dark : {false, true}) {
        if (dark)
            useDark();
        const std::string look = dark ? "dark" : "light";
        const spec::Idea building = addIdea(run, dark ? "Standup ticket list" : "Standup tickets", noon - 1000);
        spec::Idea withFacts = building;
        withFacts.does = "Shows the open tickets of the sprint board before the daily standup.";
        withFacts.saves = "About two minutes each weekday";
        withFacts.evidence = {"2026-03-02 09:55", "2026-03-02 09:58", "2026-03-03 09:54", "most Fridays"};
        store.update(withFacts, run);
        {
            // No draft can be made, so the page stays at building.
            const tessellon::testing::WritesFail full;
            open(withFacts);
            WidgetChat& chat = model->chat(withFacts, run, *controller);
            ASSERT_TRUE(tessellon::testing::eventually([&] { return !chat.conversation().isWorking(); }));
        }
        settle(100);
        ASSERT_NE(page->skeleton(), nullptr);
        tessellon::testing::savePicture(*page, "draft-" + look + "-building");
        const spec::Idea broken = drafted(dark ? "Broken dark" : "Broken", R"({"id": "x", "initial": "idle", "states": {}})");
        open(broken);
        ASSERT_TRUE(waitForRead());
        tessellon::testing::savePicture(*page, "draft-" + look + "-problem");
        const spec::Idea built = drafted(dark ? "Built dark" : "Built", good("built"));
        open(built);
        ASSERT_TRUE(waitForRead());
        page->form().setState("idle");
        page->form().setProblem(QStringLiteral("Couldn't install it: Its widget.json has no id."));
        // The island and the picker move into place.
        for (int i = 0; i < 200 && (page->stage()->isAnimating() || i < 3); ++i)
            settle(20);
        tessellon::testing::savePicture(*page, "draft-" + look + "-built");
    }
}

} // namespace
} // namespace tessellon::app
