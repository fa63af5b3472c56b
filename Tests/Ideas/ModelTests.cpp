// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/SuggestionsModel.h"

#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tessellon::app {
namespace {

spec::Idea sampleIdea()
{
    spec::Idea idea("Standup notes", "You copy the ticket list into the chat", {}, "Weekdays at 9:55",
        "Shows the open tickets", "Two minutes a day");
    idea.id = "standup-notes";
    return idea;
}

struct BuildRequestCase {
    const char* name;
    std::vector<std::string> evidence;
    std::optional<core::JSONValue> compact;
    std::vector<std::string> extraLines;
};

class BuildRequest : public ::testing::TestWithParam<BuildRequestCase> {};

TEST_P(BuildRequest, NamesTheIdeaLineByLine)
{
    spec::Idea idea = sampleIdea();
    idea.evidence = GetParam().evidence;
    idea.compact = GetParam().compact;
    std::string expected = "Build this widget, suggested from what I do on my computer:\n"
                           "Name: Standup notes\n"
                           "What I keep doing: You copy the ticket list into the chat\n"
                           "When it shows up: Weekdays at 9:55\n"
                           "What it does: Shows the open tickets";
    for (const std::string& line : GetParam().extraLines)
        expected += "\n" + line;
    EXPECT_EQ(SuggestionsModel::buildRequest(idea), expected);
}

INSTANTIATE_TEST_SUITE_P(Ideas, BuildRequest,
    ::testing::Values(BuildRequestCase{"FiveLinesWithoutEvidenceOrSketch", {}, std::nullopt, {}},
        BuildRequestCase{"EvidenceJoined", {"2026-03-02 09:55", "2026-03-03 09:54"}, std::nullopt,
            {"When it happened: 2026-03-02 09:55, 2026-03-03 09:54"}},
        BuildRequestCase{"SketchAsCompactJSON", {"2026-03-02 09:55"},
            core::JSONValue::object({{"leading", core::JSONValue::object({{"symbol", "list.bullet"}})},
                {"trailing", core::JSONValue::object({{"text", "3 open"}})}}),
            {"When it happened: 2026-03-02 09:55",
                R"(How it looks closed (its compact, as sketched): {"leading":{"symbol":"list.bullet"},"trailing":{"text":"3 open"}})"}},
        // A sketch with no JSON form (a number that isn't finite) leaves its line out.
        BuildRequestCase{"UnwritableSketchLeftOut", {}, core::JSONValue(std::numeric_limits<double>::infinity()), {}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace tessellon::app
