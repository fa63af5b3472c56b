// SPDX-License-Identifier: MIT
#include "IdeasFixture.h"

#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessellon::app {
namespace {

using testing::IdeasFixture;
using Status = spec::Idea::Status;

// The draft chats and acceptance, without an agent: a chat's first message makes the draft
// folder before it looks for the agent, so the folder is there when the message fails.
class Drafts : public IdeasFixture {
protected:
    void SetUp() override
    {
        make();
        run = startRun(noon - hour);
    }

    // Sends through the idea's chat and waits for the turn to end.
    void draft(const spec::Idea& idea)
    {
        WidgetChat& chat = model->chat(idea, run, *controller);
        chat.send("Build it");
        ASSERT_TRUE(testing::eventually([&] { return !chat.conversation().isWorking(); }));
        // The draft recorded by the turn is read after it.
        reload();
    }

    std::vector<std::string> drafts() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(store.drafts(run), ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string run;
};

TEST_F(Drafts, TheChatMakesOneDraftAndKeepsIt)
{
    const spec::Idea idea = addIdea(run, "Standup notes", noon);
    makeModel();
    WidgetChat& chat = model->chat(idea, run, *controller);
    EXPECT_EQ(&model->chat(idea, run, *controller), &chat) << "one chat per idea";
    EXPECT_EQ(chat.id(), run + "/" + idea.id);

    draft(idea);
    const auto made = model->idea(idea.id, run);
    ASSERT_TRUE(made && made->draft);
    const auto folder = model->draftFolder(*made, run);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::is_regular_file(*folder / "widget.json")) << "a starter widget.json";

    chat.reset();
    draft(idea); // the idea as the chat was made, without the draft
    EXPECT_EQ(model->idea(idea.id, run)->draft, made->draft);
    EXPECT_EQ(drafts(), std::vector<std::string>{*made->draft});
}

TEST_F(Drafts, TwoIdeasOfOneNameGetTwoDrafts)
{
    const spec::Idea first = addIdea(run, "Same name", noon);
    const spec::Idea second = addIdea(run, "Same name", noon);
    makeModel();
    draft(first);
    draft(second);
    EXPECT_EQ(model->idea(first.id, run)->draft, "same-name");
    EXPECT_EQ(model->idea(second.id, run)->draft, "same-name-2");
}

TEST_F(Drafts, ADraftThatCannotBeRecordedLeavesNoFolder)
{
    const spec::Idea idea = addIdea(run, "Stuck", noon);
    makeModel();
    blockIdeaFile(idea, run);
    draft(idea);
    const auto& last = model->chat(idea, run, *controller).conversation().messages.back();
    EXPECT_EQ(last.status, agents::Conversation::Message::Status::Failed);
    EXPECT_TRUE(drafts().empty()) << "the folder made for the draft is gone again";
}

TEST_F(Drafts, AcceptWithoutADraftSaysNothingWasBuilt)
{
    const spec::Idea idea = addIdea(run, "Unbuilt", noon);
    makeModel();
    try {
        acceptNow(idea, run);
        FAIL() << "accepted an idea without a draft";
    } catch (const SuggestionsModel::Failure& failure) {
        EXPECT_EQ(failure.description(), "Nothing's been built yet.");
    }
    EXPECT_TRUE(userWidgets().empty());
}

TEST_F(Drafts, AcceptInstallsTheDraftSwitchedOnOnce)
{
    const spec::Idea idea = addIdea(run, "Standup notes", noon);
    makeModel();
    draft(idea);
    const std::string id = acceptNow(idea, run);
    EXPECT_TRUE(controller->isOn(id));
    EXPECT_EQ(userWidgets(), std::vector<std::string>{id});
    const auto accepted = model->idea(idea.id, run);
    EXPECT_EQ(accepted->status, Status::accepted);
    EXPECT_EQ(accepted->widget, id);
    EXPECT_TRUE(model->openIdeas().empty());

    EXPECT_EQ(acceptNow(idea, run), id) << "a second Accept names the same widget";
    EXPECT_EQ(userWidgets(), std::vector<std::string>{id}) << "and installs nothing new";
    EXPECT_TRUE(std::filesystem::exists(*model->draftFolder(*accepted, run))) << "the draft stays";
}

TEST_F(Drafts, AcceptTriedAgainAfterAFailedSaveInstallsNothingNew)
{
    const spec::Idea idea = addIdea(run, "Standup notes", noon);
    makeModel();
    draft(idea);
    const spec::Idea drafted = *model->idea(idea.id, run);
    blockIdeaFile(drafted, run);
    EXPECT_THROW(acceptNow(drafted, run), SuggestionsModel::Failure);
    const std::vector<std::string> installed = userWidgets();
    ASSERT_EQ(installed.size(), 1u) << "the install went through before the save failed";
    EXPECT_THROW(acceptNow(drafted, run), SuggestionsModel::Failure);
    EXPECT_EQ(userWidgets(), installed);

    std::filesystem::remove_all(store.folder() / run / "ideas" / (drafted.id + ".json"));
    store.update(drafted, run);
    EXPECT_EQ(acceptNow(drafted, run), installed.front());
    EXPECT_EQ(userWidgets(), installed);
    EXPECT_EQ(model->idea(idea.id, run)->status, Status::accepted);
}

TEST_F(Drafts, AcceptReadsTheDraftAgainAndInstallsNothingThatDoesNotRead)
{
    const spec::Idea idea = addIdea(run, "Standup notes", noon);
    makeModel();
    draft(idea);
    const spec::Idea drafted = *model->idea(idea.id, run);
    std::ofstream(*model->draftFolder(drafted, run) / "widget.json", std::ios::trunc)
        << R"({"id": "standup-notes", "name": "Standup notes", "initial": "gone", "states": {"idle": {}}})";
    try {
        acceptNow(drafted, run);
        FAIL() << "accepted a draft that does not read";
    } catch (const SuggestionsModel::Failure& failure) {
        EXPECT_NE(failure.description().find("no state named \"gone\""), std::string::npos) << failure.description();
    }
    EXPECT_TRUE(userWidgets().empty());
    EXPECT_EQ(model->idea(idea.id, run)->status, Status::undecided);
}

} // namespace
} // namespace tessellon::app
