// SPDX-License-Identifier: MIT
#include "IslandSpec/Idea.h"

#include "ReadSupport.h"

#include <gtest/gtest.h>

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::json;

namespace {

Idea fullIdea()
{
    Idea idea("Focus Timer", "You start a timer by hand", {"Mon 9:00", "Tue 9:05"}, "When you open the editor",
        "Counts down 25 minutes", "2 minutes a day");
    idea.id = "focus-timer";
    idea.status = Idea::Status::dismissed;
    idea.added = 1709644029125;
    idea.draft = "focus-timer";
    idea.widget = "focus-timer-2";
    idea.reason = "too noisy";
    idea.compact = json(R"({"leading": {"symbol": "timer"}, "trailing": {"text": "25:00"}})");
    return idea;
}

std::optional<Idea> readIdea(const JSONValue& document)
{
    try {
        return Idea::read(Reader(document));
    } catch (const ReadFailure&) {
        return std::nullopt;
    }
}

TEST(Idea, NewIdeaIsUndecidedWithoutIdentifierOrDate)
{
    const Idea idea("n", "s", {"e"}, "t", "d");
    EXPECT_EQ(idea.id, "");
    EXPECT_EQ(idea.status, Idea::Status::undecided);
    EXPECT_EQ(idea.added, Idea::distantPast);
    EXPECT_FALSE(idea.saves || idea.draft || idea.widget || idea.reason || idea.compact);
}

TEST(Idea, StatusWordsReadBack)
{
    for (auto status : {Idea::Status::undecided, Idea::Status::accepted, Idea::Status::dismissed})
        EXPECT_EQ(fromWord<Idea::Status>(word(status)), status);
    EXPECT_EQ(word(Idea::Status::undecided), "new");
    EXPECT_FALSE(fromWord<Idea::Status>("New"));
}

TEST(Idea, StoredFormReadsBackWithEveryField)
{
    const Idea idea = fullIdea();
    const JSONValue stored = idea.json();
    EXPECT_EQ(*stored["added"], JSONValue(1709644029.125));
    EXPECT_EQ(*stored["status"], JSONValue("dismissed"));
    EXPECT_EQ(readIdea(stored), idea);
    EXPECT_EQ(readIdea(Idea("n", "s", {}, "t", "d").json()), Idea("n", "s", {}, "t", "d"));
}

struct IdeaReadCase {
    const char* name;
    const char* member;
    std::optional<JSONValue> value; // none: the member is removed
    bool readable;
};

class IdeaRead : public ::testing::TestWithParam<IdeaReadCase> {};

TEST_P(IdeaRead, ReadsOnlyWellTypedIdeas)
{
    JSONValue stored = fullIdea().json();
    if (GetParam().value)
        (*stored.object())[GetParam().member] = *GetParam().value;
    else
        stored.object()->erase(GetParam().member);
    const auto idea = readIdea(stored);
    EXPECT_EQ(idea.has_value(), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(Idea, IdeaRead,
    ::testing::Values(IdeaReadCase{"UnknownStatus", "status", "maybe", false},
        IdeaReadCase{"MissingAdded", "added", std::nullopt, false}, IdeaReadCase{"NullName", "name", JSONValue(nullptr), false},
        IdeaReadCase{"AddedAsText", "added", "1709644029", false}, IdeaReadCase{"AddedTooLarge", "added", 1e300, false},
        IdeaReadCase{"EvidenceNotTexts", "evidence", JSONValue::array({1}), false},
        IdeaReadCase{"SavesNotText", "saves", true, false}, IdeaReadCase{"NullReason", "reason", JSONValue(nullptr), true},
        IdeaReadCase{"MissingCompact", "compact", std::nullopt, true}, IdeaReadCase{"UnknownMember", "colour", "red", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Idea, PreviewIsAOneStateWidgetOfTheSketch)
{
    Idea idea = fullIdea();
    const auto widget = idea.checkedPreview();
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->id, "focus-timer");
    EXPECT_EQ(widget->name, "Focus Timer");
    EXPECT_EQ(widget->initial, "idea");
    ASSERT_EQ(widget->states.size(), 1u);
    const auto& compact = widget->states.at("idea").compact;
    ASSERT_TRUE(compact);
    EXPECT_TRUE(compact->leading && compact->trailing);

    idea.id.clear();
    EXPECT_EQ(idea.checkedPreview()->id, "idea");
}

TEST(Idea, NoSketchMeansNoPreview)
{
    const Idea idea("n", "s", {}, "t", "d");
    EXPECT_FALSE(idea.checkedPreview());
    EXPECT_FALSE(idea.preview());
}

TEST(Idea, InvalidSketchThrowsTheReadersErrorInsideTheBuiltWidget)
{
    Idea idea = fullIdea();
    idea.compact = json(R"({"leading": {"bogus": 1}})");
    try {
        idea.checkedPreview();
        FAIL() << "the sketch was accepted";
    } catch (const SpecError& error) {
        EXPECT_EQ(error.description(), "states.idea.compact.leading: unknown component: bogus");
    }
    EXPECT_FALSE(idea.preview());
}

} // namespace
