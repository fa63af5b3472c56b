// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetSearch.h"

#include <gtest/gtest.h>

#include <utility>

using namespace tessellon::spec;

namespace {

WidgetSpec searchable(const std::string& members)
{
    return WidgetSpec::fromJSON(R"({"initial": "s", "states": {"s": {}}, )" + members + "}");
}

// Ranked titles with their scores.
std::vector<std::pair<std::string, int>> ranking(
    std::string_view text, const std::vector<WidgetSpec>& widgets, const std::vector<AppEntry>& apps = {})
{
    std::vector<std::pair<std::string, int>> result;
    for (const ScoredMatch& scored : rankedMatches(text, widgets, apps))
        result.emplace_back(scored.match.title, scored.score);
    return result;
}

using Ranking = std::vector<std::pair<std::string, int>>;

struct ScoreCase {
    const char* name;
    std::vector<std::string> widgets;
    const char* text;
    Ranking expected;
};

class WidgetSearchScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(WidgetSearchScore, RanksByTheBestTextOfEveryWord)
{
    std::vector<WidgetSpec> widgets;
    for (const std::string& members : GetParam().widgets)
        widgets.push_back(searchable(members));
    EXPECT_EQ(ranking(GetParam().text, widgets), GetParam().expected);
}

const std::string timer = R"("id": "timer", "name": "Timer")";
const std::string meeting = R"("id": "next-meeting", "name": "Next Meeting")";

INSTANTIATE_TEST_SUITE_P(WidgetSearch, WidgetSearchScore,
    ::testing::Values(ScoreCase{"StartOfTheName", {timer}, "tim", {{"Timer", 9}}},
        ScoreCase{"InsideAWord", {timer}, "mer", {{"Timer", 6}}},
        ScoreCase{"Initials", {meeting}, "nm", {{"Next Meeting", 3}}},
        ScoreCase{"OneLetterStartsAWord", {meeting}, "n", {{"Next Meeting", 9}}},
        ScoreCase{"OneLetterInside", {meeting}, "x", {{"Next Meeting", 6}}},
        // A single character never counts by initials.
        ScoreCase{"OneLetterHasNoInitials", {R"("id": "a-b", "name": "Zed Yak")"}, "zy", {{"Zed Yak", 3}}},
        ScoreCase{"StartsAWordAfterPunctuation", {R"("id": "w", "name": "re:mind")"}, "mind", {{"re:mind", 9}}},
        ScoreCase{"OnlyInsideWords", {R"("id": "w", "name": "banana")"}, "na", {{"banana", 6}}},
        ScoreCase{"LaterOccurrenceAtAWordStart", {R"("id": "w", "name": "anna nap")"}, "na", {{"anna nap", 9}}},
        ScoreCase{"EveryWordMustScore", {timer, meeting}, "next tim", {}},
        ScoreCase{"WordsAddUp", {meeting}, "next meet", {{"Next Meeting", 18}}},
        ScoreCase{"CaseAndAccentsIgnored", {R"("id": "cafe", "name": "Café")"}, "CAFE", {{"Café", 9}}},
        ScoreCase{"TypedAccentsIgnored", {R"("id": "cafe", "name": "Cafe")"}, "CAFÉ", {{"Cafe", 9}}},
        ScoreCase{"NoNameSearchesTheIdentifier", {R"("id": "clock")"}, "clo", {{"clock", 9}}},
        ScoreCase{"IdentifierWeighsTwo", {R"("id": "zap", "name": "Lightning")"}, "zap", {{"Lightning", 6}}},
        ScoreCase{"DescriptionWeighsOne", {R"("id": "w", "name": "W", "description": "Shows the weather")"}, "weather",
            {{"W", 3}}},
        ScoreCase{"UnicodeBlanksSeparateWords", {timer}, "\u3000tim\u00A0mer\n", {{"Timer", 15}}},
        ScoreCase{"LettersOfOtherScriptsAreLetters", {R"("id": "w", "name": "東京タワー")"}, "タワー", {{"東京タワー", 6}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WidgetSearch, NothingTypedGivesNothing)
{
    const std::vector<WidgetSpec> widgets{searchable(timer)};
    const std::vector<AppEntry> apps{{"Terminal", "/usr/share/applications/terminal.desktop"}};
    for (const char* text : {"", "   ", "\t\n\u00A0"})
        EXPECT_TRUE(searchWidgets(text, widgets, apps, 6).empty()) << text;
}

TEST(WidgetSearch, KeepsTheBestUpToTheLimit)
{
    std::vector<WidgetSpec> widgets;
    for (char letter = 'a'; letter <= 'h'; ++letter)
        widgets.push_back(searchable(std::string(R"("id": "w)") + letter + R"(", "name": "Awidget )" + letter + R"(")"));
    widgets.push_back(searchable(R"("id": "best", "name": "wid")"));
    EXPECT_TRUE(searchWidgets("wid", widgets, {}, 0).empty());
    const auto matches = searchWidgets("wid", widgets, {}, 6);
    ASSERT_EQ(matches.size(), 6u);
    EXPECT_EQ(matches[0].title, "wid");
    EXPECT_EQ(matches[5].title, "Awidget e");
}

// Keeping only the best few must give the head of the whole ranking, ties included: equal scores,
// equal titles (kept in the order found), widgets, commands and applications mixed.
TEST(WidgetSearch, BestFewAreTheHeadOfTheWholeRanking)
{
    std::vector<WidgetSpec> widgets;
    for (const char* id : {"tb", "ta", "tc"}) {
        widgets.push_back(searchable(std::string(R"("id": ")") + id + R"(", "name": "Twin", "description": "tea time",
            "commands": {"start_tea": {"do": ["dismiss"]}, "stop-tea": {"do": ["dismiss"]},
                "brew": {"phrase": "brew {n} teas", "inputs": {"n": {"type": "number"}}, "do": ["dismiss"]}})"));
    }
    widgets.push_back(searchable(R"("id": "other", "name": "Tandem")"));
    const std::vector<AppEntry> apps{{"Twin", "/a/1"}, {"Tea", "/a/2"}, {"Twin", "/a/0"}};

    for (const char* text : {"t", "twin", "tea 3", "zz"}) {
        std::vector<WidgetMatch> whole;
        for (const ScoredMatch& scored : rankedMatches(text, widgets, apps))
            whole.push_back(scored.match);
        for (std::size_t limit = 0; limit <= whole.size() + 1; ++limit) {
            const std::vector<WidgetMatch> head(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(std::min(limit, whole.size())));
            EXPECT_EQ(searchWidgets(text, widgets, apps, limit), head) << text << " limit " << limit;
        }
    }
    EXPECT_EQ(rankedMatches("t", widgets, apps).size(), 16u);
}

const std::string remind = R"("id": "reminders", "name": "Reminders", "commands": {
    "remind": {"phrase": "remind me in {minutes} minutes", "description": "Up to 5 hours",
               "inputs": {"minutes": {"type": "number"}}, "do": ["dismiss"]}})";
const std::string searchText = R"("id": "web", "name": "Web", "commands": {
    "find": {"phrase": "search {query}", "inputs": {"query": {"type": "string"}}, "do": ["dismiss"]}})";
const std::string searchCount = R"("id": "web", "name": "Web", "commands": {
    "find": {"phrase": "search {count}", "inputs": {"count": {"type": "number"}}, "do": ["dismiss"]}})";
const std::string twoNumbers = R"("id": "mix", "name": "Mixer", "commands": {
    "mix": {"phrase": "mix {a} with {b} as {label}", "inputs": {"a": {"type": "number"}, "b": {"type": "number"},
            "label": {"type": "string", "optional": true}, "loud": {"type": "boolean", "optional": true}},
            "do": ["dismiss"]}})";

struct PhraseCase {
    const char* name;
    std::string widget;
    const char* text;
    std::optional<std::string> title; // of the command's match; none when the command does not match
    std::map<std::string, std::string> values;
    int score = 0;
};

class WidgetSearchPhrase : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(WidgetSearchPhrase, FillsInputsFromWordsThatScoreNowhere)
{
    const auto& c = GetParam();
    const WidgetSpec spec = searchable(c.widget);
    std::optional<ScoredMatch> found;
    for (const ScoredMatch& scored : rankedMatches(c.text, {spec}, {})) {
        if (scored.match.command)
            found = scored;
    }
    ASSERT_EQ(found.has_value(), c.title.has_value()) << c.text;
    if (!found)
        return;
    EXPECT_EQ(found->match.title, *c.title);
    EXPECT_EQ(found->match.values, c.values);
    EXPECT_EQ(found->score, c.score);
    EXPECT_EQ(found->match.phrase, spec.commands.begin()->second.phrase);
}

INSTANTIATE_TEST_SUITE_P(WidgetSearch, WidgetSearchPhrase,
    ::testing::Values(PhraseCase{"NumberFillsTheNumberSlot", remind, "remind 10", "remind me in 10 minutes", {{"minutes", "10"}}, 9},
        PhraseCase{"NoValueShowsAnEllipsis", remind, "remind", "remind me in \u2026 minutes", {}, 9},
        PhraseCase{"DecimalAndSignedNumbers", remind, "remind -2.5", "remind me in -2.5 minutes", {{"minutes", "-2.5"}}, 9},
        // "5" is in the description, so it counts as a match and fills nothing.
        PhraseCase{"ANumberThatScoresFillsNothing", remind, "remind 5", "remind me in \u2026 minutes", {}, 12},
        PhraseCase{"OnlyNumbersAndUnmatchedWords", remind, "10 zzz", std::nullopt, {}},
        PhraseCase{"LeftoverWordsWithoutATextInput", remind, "remind 10 soon", std::nullopt, {}},
        PhraseCase{"LeftoverWordsFillTheTextInput", searchText, "search Cats   Dögs", "search Cats Dögs",
            {{"query", "Cats Dögs"}}, 9},
        PhraseCase{"NoTextInputDropsTheCommand", searchCount, "search cats dogs", std::nullopt, {}},
        PhraseCase{"IdentifierAndCommandName", searchText, "web find", "search \u2026", {}, 12},
        PhraseCase{"NumbersInPhraseOrderThenText", twoNumbers, "mix 3 4 5 loud", "mix 3 with 4 as 5 loud",
            {{"a", "3"}, {"b", "4"}, {"label", "5 loud"}}, 9}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WidgetSearch, CommandsWithoutAPhraseNeedNoRequiredInput)
{
    const WidgetSpec spec = searchable(R"("id": "timer", "name": "Timer", "commands": {
        "start_timer": {"description": "Starts it", "do": ["dismiss"]},
        "pause--it": {"inputs": {"for": {"type": "number", "optional": true}}, "do": ["dismiss"]},
        "set": {"inputs": {"minutes": {"type": "number"}}, "do": ["dismiss"]}})");
    const auto matches = searchWidgets("timer", {spec}, {}, 10);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].title, "Timer");
    EXPECT_EQ(matches[1], (WidgetMatch{"timer", std::nullopt, "pause--it", "Timer: Pause It", std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(matches[2].title, "Timer: Start Timer");
    EXPECT_EQ(matches[2].subtitle, "Starts it");
}

TEST(WidgetSearch, EqualScoresRankWidgetsThenAppsThenCommands)
{
    const WidgetSpec spec = searchable(R"("id": "timer", "name": "Timer", "icon": "timer.png",
        "states": {"s": {"compact": {"leading": {"symbol": "timer"}}}}, "commands": {
        "start": {"do": ["dismiss"]},
        "set": {"phrase": "set {minutes} minutes", "inputs": {"minutes": {"type": "number"}}, "do": ["dismiss"]}})");
    const WidgetSpec other = searchable(R"("id": "a-timer", "name": "Timer")");
    const std::vector<AppEntry> apps{{"Timer", "/usr/share/applications/timer.desktop"}};

    EXPECT_EQ(ranking("timer", {spec, other}, apps),
        (Ranking{{"Timer", 9}, {"Timer", 9}, {"Timer", 9}, {"Timer: Start", 9}, {"set \u2026 minutes", 6}}));
    const auto matches = searchWidgets("timer", {spec, other}, apps, 6);
    ASSERT_EQ(matches.size(), 5u);
    // Widgets equal in all keys keep the order they were given in.
    EXPECT_EQ(matches[0].widget, "timer");
    EXPECT_EQ(matches[1].widget, "a-timer");
    EXPECT_EQ(matches[2], (WidgetMatch{"", "/usr/share/applications/timer.desktop", std::nullopt, "Timer", std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(matches[0].symbol, "timer");
    EXPECT_EQ(matches[0].image, "timer.png");
    EXPECT_EQ(matches[3].symbol, "timer");
    EXPECT_EQ(matches[4].command, "set");
    EXPECT_EQ(matches[4].image, "timer.png");
}

TEST(WidgetSearch, TitlesCompareByCodePoint)
{
    const std::vector<WidgetSpec> widgets{searchable(R"("id": "b", "name": "apple")"), searchable(R"("id": "a", "name": "Zebra")"),
        searchable(R"("id": "c", "name": "Äpple")")};
    // Every name holds an "e" inside a word.
    EXPECT_EQ(ranking("e", widgets), (Ranking{{"Zebra", 6}, {"apple", 6}, {"Äpple", 6}}));
}

TEST(WidgetSearch, SymbolOnlyFromAPlainLeadingSymbolOfTheInitialState)
{
    struct Case {
        const char* states;
        std::optional<std::string> symbol;
    };
    for (const Case& c : {Case{R"({"s": {"compact": {"leading": {"symbol": "bolt.fill"}}}})", "bolt.fill"},
             Case{R"({"s": {"compact": {"leading": {"symbol": "{{icon}}"}}}})", std::nullopt},
             Case{R"({"s": {"compact": {"trailing": {"symbol": "bolt"}}}})", std::nullopt},
             Case{R"({"s": {"compact": {"leading": [{"symbol": "bolt"}]}}})", std::nullopt},
             Case{R"({"s": {}, "t": {"compact": {"leading": {"symbol": "bolt"}}}})", std::nullopt}}) {
        const auto matches = searchWidgets("w", {searchable(std::string(R"("id": "w", "states": )") + c.states)}, {}, 6);
        ASSERT_EQ(matches.size(), 1u) << c.states;
        EXPECT_EQ(matches[0].symbol, c.symbol) << c.states;
    }
}

} // namespace
