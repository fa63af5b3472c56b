// SPDX-License-Identifier: MIT
#include "TessellonCore/ActivityQueries.h"

#include "ActivityFixtures.h"
#include "StoreTestSupport.h"
#include "Support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using tessellon::core::activityDetail;
using tessellon::core::AppNames;
using tessellon::core::describeEvent;
using tessellon::core::Event;
using tessellon::core::JSONValue;
using tessellon::core::searchActivity;
using tessellon::core::StoreError;
using tessellon::core::windowTitle;
using tessellon::testing::activityEvent;

namespace {

using Kind = Event::Kind;

const std::optional<std::string> none;
const AppNames names{{"org.mail", "Mail"}, {"org.web", "Web"}};
// 2024-06-10 06:13:20 in UTC.
constexpr std::int64_t queryTime = 1718000000000;
const std::string stamp = "2024-06-10 06:13:20  ";

std::string repeat(std::string_view text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

struct TitleCase {
    const char* name;
    const char* title;
    const char* app;
    const char* cleaned;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitle, DropsTheTrailingApplicationName)
{
    EXPECT_EQ(windowTitle(GetParam().title, GetParam().app), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowTitle,
    testing::Values(TitleCase{"Hyphen", "Inbox - Mail", "Mail", "Inbox"},
        TitleCase{"EnDash", "Inbox \u2013 Mail", "Mail", "Inbox"},
        TitleCase{"EmDash", "Report.txt \u2014 Editor", "Editor", "Report.txt"},
        TitleCase{"NameFirstStaysWhole", "Mail - Inbox", "Mail", "Mail - Inbox"},
        TitleCase{"OnlyTheLastSeparator", "a - b - Mail", "Mail", "a - b"},
        TitleCase{"NoSeparator", "InboxMail", "Mail", "InboxMail"},
        TitleCase{"JustTheName", "Mail", "Mail", "Mail"},
        TitleCase{"NothingBeforeTheSeparator", " - Mail", "Mail", ""}),
    [](const testing::TestParamInfo<TitleCase>& testCase) { return std::string(testCase.param.name); });

struct LineCase {
    const char* name;
    Event event;
    std::optional<std::string> line; // after the time stamp
    std::optional<std::string> highlighting = std::nullopt;
    std::optional<std::string> inWindow = std::nullopt;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class DescribeEvent : public testing::TestWithParam<LineCase> {
protected:
    tessellon::testing::TimeZoneScope m_zone{"UTC"};
};

TEST_P(DescribeEvent, WritesOneLinePerEvent)
{
    const auto& c = GetParam();
    const auto line = describeEvent(c.event, names, c.highlighting, c.inWindow);
    if (c.line)
        EXPECT_EQ(line, stamp + *c.line);
    else
        EXPECT_EQ(line, std::nullopt);
}

Event mail(Kind kind, Event::Payload payload = {}, std::optional<std::string> window = "Inbox - Mail")
{
    return activityEvent(queryTime, std::move(kind), "org.mail", std::move(window), none, std::move(payload));
}

Event widget(const char* kind, Event::Payload payload)
{
    return activityEvent(queryTime, Kind(kind), "org.mail", "Inbox - Mail", none, std::move(payload));
}

Event screen(const std::string& text)
{
    return activityEvent(queryTime, Kind::screenshot, "org.web", "Docs - Web", none, {{"ocr_text", text}});
}

const std::string url120 = "https://www.example.com/" + repeat("a", 120 - 12);

INSTANTIATE_TEST_SUITE_P(Kinds, DescribeEvent,
    testing::Values(LineCase{"SwitchWithWindow", mail(Kind::appActivate), "Mail  switched to it (in Inbox)"},
        LineCase{"SwitchWithoutWindow", mail(Kind::appActivate, {}, none), "Mail  switched to it"},
        LineCase{"SwitchToUnnamedApplication", activityEvent(queryTime, Kind::appActivate, "org.other"),
            "org.other  switched to it"},
        LineCase{"NoBundleNamesNobodyWhereItMayBePrivateOrNothing", activityEvent(queryTime, Kind::idleStart), "went idle"},
        LineCase{"TypingWithNothingInFrontIsNotPrivate", activityEvent(queryTime, Kind::inputTyping, none, none, none, {{"keystrokes", 12}}),
            "Nothing in front  typed 12 keys"},
        LineCase{"ShortcutWithNothingInFront", activityEvent(queryTime, Kind::inputShortcut, none, none, none, {{"keys", "ctrl+z"}}),
            "Nothing in front  pressed ctrl+z"},
        LineCase{"ClickInAWindowThatNamesNoApplication", activityEvent(queryTime, Kind::inputClick, none, "xeyes"),
            "An unnamed application  clicked somewhere (in xeyes)"},
        LineCase{"WidgetWithNoBundleNamesNobody", activityEvent(queryTime, Kind("widget.opened"), none, none, none, {{"widget", "clock"}}),
            "widget clock opened"},
        LineCase{"NothingInFrontIsNoOnesSwitch", activityEvent(queryTime, Kind::appActivate), "nothing in front"},
        LineCase{"WindowFocus", mail(Kind::windowFocus), "Mail  window: Inbox"},
        LineCase{"WindowTitleWithoutTitle", mail(Kind::windowTitle, {}, none), "Mail  window: "},
        LineCase{"Address", activityEvent(queryTime, Kind::browserURL, "org.web", "T", "https://www.example.com/a?b=c"),
            "Web  opened example.com/a?b=c"},
        LineCase{"PlainHTTPAddress", activityEvent(queryTime, Kind::browserURL, "org.web", none, "http://example.com/"),
            "Web  opened example.com/"},
        LineCase{"AddressOf120CharactersStaysWhole", activityEvent(queryTime, Kind::browserURL, "org.web", none, url120),
            "Web  opened example.com/" + repeat("a", 108)},
        LineCase{"AddressOf121CharactersIsCut", activityEvent(queryTime, Kind::browserURL, "org.web", none, url120 + "b"),
            "Web  opened example.com/" + repeat("a", 108) + "\u2026"},
        LineCase{"NoAddress", activityEvent(queryTime, Kind::browserURL, "org.web"), "Web  opened "},
        LineCase{"ClickWithRoleAndDescription",
            mail(Kind::inputClick, {{"target", JSONValue::object({{"role", "button"}, {"description", "Send"}})}}),
            "Mail  clicked button \"Send\" (in Inbox)"},
        LineCase{"ClickWithRoleOnly", mail(Kind::inputClick, {{"target", JSONValue::object({{"role", "link"}})}}),
            "Mail  clicked link (in Inbox)"},
        LineCase{"ClickWithDescriptionOnly",
            mail(Kind::inputClick, {{"target", JSONValue::object({{"description", "a\nb"}})}}),
            "Mail  clicked \"a\nb\" (in Inbox)"},
        LineCase{"ClickWithoutTarget", mail(Kind::inputClick, {{"x", 3}}), "Mail  clicked somewhere (in Inbox)"},
        LineCase{"Shortcut", mail(Kind::inputShortcut, {{"keys", "cmd+shift+t"}}), "Mail  pressed cmd+shift+t (in Inbox)"},
        LineCase{"ShortcutWithoutKeys", mail(Kind::inputShortcut, {{"keys", 4}}), "Mail  pressed ? (in Inbox)"},
        LineCase{"Typing", mail(Kind::inputTyping, {{"keystrokes", 1.9}}), "Mail  typed 1 keys (in Inbox)"},
        LineCase{"TypingWithoutCount", mail(Kind::inputTyping), "Mail  typed 0 keys (in Inbox)"},
        LineCase{"CopyIsFlattenedAndQuoted", mail(Kind::clipboardCopy, {{"text", "  one\n\ttwo\u2028three  "}}),
            "Mail  copied \"one two three\" (in Inbox)"},
        LineCase{"CopyIsCutAt160WithoutEllipsis", mail(Kind::clipboardCopy, {{"text", repeat("\u00e9", 170)}}),
            "Mail  copied \"" + repeat("\u00e9", 160) + "\" (in Inbox)"},
        LineCase{"CopyOfSomethingElse", mail(Kind::clipboardCopy), "Mail  copied something that isn't text (in Inbox)"},
        LineCase{"PasteFromKnownApplication", mail(Kind::clipboardPaste, {{"source_app", "org.web"}}),
            "Mail  pasted from Web (in Inbox)"},
        LineCase{"PasteFromUnknownApplication", mail(Kind::clipboardPaste, {{"source_app", "org.x"}}),
            "Mail  pasted from org.x (in Inbox)"},
        LineCase{"PasteWithoutSource", mail(Kind::clipboardPaste), "Mail  pasted (in Inbox)"},
        LineCase{"IdleEnd", mail(Kind::idleEnd), "Mail  came back (in Inbox)"},
        LineCase{"Lock", mail(Kind::screenLock), "Mail  locked the screen (in Inbox)"},
        LineCase{"Unlock", mail(Kind::screenUnlock), "Mail  unlocked the screen (in Inbox)"},
        LineCase{"Sleep", mail(Kind::systemSleep), "Mail  went to sleep (in Inbox)"},
        LineCase{"Wake", mail(Kind::systemWake), "Mail  woke up (in Inbox)"},
        LineCase{"WidgetWithState", widget("widget.opened", {{"widget", "clock"}, {"state", "big"}}),
            "Mail  widget clock opened (state big)"},
        LineCase{"WidgetDetailsInOrder",
            widget("widget.action", {{"how", "key"}, {"widget", "w"}, {"script", "run.sh"}, {"state", ""}, {"key", "k"}}),
            "Mail  widget w action (key k, script run.sh, how key)"},
        LineCase{"WidgetRanHasNoLine", widget("widget.ran", {{"widget", "clock"}}), std::nullopt},
        LineCase{"WidgetWithoutNameHasNoLine", widget("widget.opened", {{"state", "big"}}), std::nullopt},
        LineCase{"LaunchHasNoLine", mail(Kind::appLaunch), std::nullopt},
        LineCase{"HeartbeatHasNoLine", mail(Kind::recorderHeartbeat), std::nullopt},
        LineCase{"ScreenWithoutTextHasNoLine", mail(Kind::screenshot), std::nullopt},
        LineCase{"ShortScreenText", screen("Quarterly\nreport"), "Web  screen: Quarterly report"},
        LineCase{"LongScreenTextWithoutQueryShowsSixtyCharacters", screen(repeat("0123456789", 7)),
            "Web  screen: " + repeat("0123456789", 6) + "\u2026"}),
    [](const testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

INSTANTIATE_TEST_SUITE_P(Windows, DescribeEvent,
    testing::Values(LineCase{"SameWindowDropsTheSuffix", mail(Kind::inputTyping, {{"keystrokes", 2}}),
                        "Mail  typed 2 keys", std::nullopt, "Inbox - Mail"},
        LineCase{"OtherWindowKeepsIt", mail(Kind::inputTyping, {{"keystrokes", 2}}), "Mail  typed 2 keys (in Inbox)",
            std::nullopt, "Drafts - Mail"},
        LineCase{"SwitchInSameWindow", mail(Kind::appActivate), "Mail  switched to it", std::nullopt, "Inbox - Mail"},
        LineCase{"EmptyCleanTitleGivesNoSuffix", mail(Kind::systemWake, {}, " - Mail"), "Mail  woke up"}),
    [](const testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

INSTANTIATE_TEST_SUITE_P(Highlighting, DescribeEvent,
    testing::Values(LineCase{"MatchesWhatHappenedCaselessly", mail(Kind::inputShortcut, {{"keys", "Cmd+K"}}),
                        "Mail  pressed Cmd+K (in Inbox)", "cmd+k"},
        LineCase{"ApplicationNameAloneIsNoMatch", mail(Kind::appActivate, {}, none), std::nullopt, "mail"},
        LineCase{"SwitchMatchesItsWindow", mail(Kind::appActivate), "Mail  switched to it (in Inbox)", "INBOX"},
        LineCase{"TailIsNotSearched", mail(Kind::inputTyping, {{"keystrokes", 2}}), std::nullopt, "inbox"},
        LineCase{"NonASCIICaseFolding", mail(Kind::clipboardCopy, {{"text", "\u00c9T\u00c9 Stra\u00dfe"}}),
            "Mail  copied \"\u00c9T\u00c9 Stra\u00dfe\" (in Inbox)", "\u00e9t\u00e9 STRA\u00dfE"},
        LineCase{"EmptyQueryMatchesNothing", mail(Kind::systemWake), std::nullopt, ""}),
    [](const testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

// The screen text around the first match, reaching 30 characters either side, snapped to words.
INSTANTIATE_TEST_SUITE_P(Excerpts, DescribeEvent,
    testing::Values(
        LineCase{"SnapsToWholeWords",
            screen("alpha bravo charlie delta echo foxtrot golf NEEDLE hotel india juliet kilo lima mike november"),
            "Web  screen: \u2026delta echo foxtrot golf NEEDLE hotel india juliet kilo lima\u2026", "needle"},
        LineCase{"MatchNearTheStartHasNoLeadingEllipsis",
            screen("find me here and then a great many more words follow after that one"),
            "Web  screen: find me here and then a great many\u2026", "me"},
        LineCase{"MatchNearTheEndHasNoTrailingEllipsis",
            screen("a great many words come before the thing we are looking for: the end"),
            "Web  screen: \u2026the thing we are looking for: the end", "the end"},
        LineCase{"QueryNotInTheTextShowsTheStartButNoLine", screen(repeat("word ", 20)), std::nullopt, "absent"},
        // No break between the window's edges and the match: snapping would cross it.
        LineCase{"UnbrokenRunFallsBackToTheWindow",
            screen("a " + repeat("x", 60) + "needle" + repeat("y", 60) + " b"),
            "Web  screen: \u2026" + repeat("x", 30) + "needle" + repeat("y", 30) + "\u2026", "needle"},
        LineCase{"SnappingNeverCutsIntoTheMatch",
            screen("word " + repeat("x", 40) + "foo bar tail"),
            "Web  screen: \u2026" + repeat("x", 30) + "foo bar tail", "foo bar"},
        // Each e with its combining accent is one character of two code points and three bytes.
        LineCase{"ReachCountsCharactersNotBytes",
            screen(repeat("e\u0301e\u0301e\u0301e\u0301e\u0301 ", 8) + "key" + repeat(" \U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", 8)),
            "Web  screen: \u2026" + repeat("e\u0301e\u0301e\u0301e\u0301e\u0301 ", 5) + "key"
                + repeat(" \U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", 5) + "\u2026",
            "key"}),
    [](const testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

// Reading through a real database file.
class ActivityText : public tessellon::testing::StoreTest {
protected:
    void SetUp() override
    {
        store.upsertApp("org.mail", "Mail", std::nullopt, std::nullopt);
        store.upsertApp("org.web", "Web", std::nullopt, std::nullopt);
    }

    Event typing(std::int64_t offset, std::optional<std::string> window, int keys = 3)
    {
        return activityEvent(queryTime + offset, Kind::inputTyping, "org.mail", std::move(window), none, {{"keystrokes", keys}});
    }

    std::string line(std::int64_t offset, const std::string& rest)
    {
        // Offsets below a minute keep the stamp's minute.
        return "2024-06-10 06:13:" + std::to_string(20 + offset / 1000) + "  " + rest;
    }

    tessellon::testing::TimeZoneScope m_zone{"UTC"};
};

TEST_F(ActivityText, SearchSaysMatchForOne)
{
    store.append({activityEvent(queryTime, Kind::clipboardCopy, "org.mail", none, none, {{"text", "the Quarterly report"}}),
        typing(1000, "Quarterly - Mail")});
    EXPECT_EQ(searchActivity(store, "QUARTERLY", queryTime, queryTime + 60000, 60),
        "1 match for \"QUARTERLY\"\n" + line(0, "Mail  copied \"the Quarterly report\""));
}

TEST_F(ActivityText, SearchWithoutMatchIsTheHeaderAlone)
{
    store.append({typing(0, "Inbox - Mail")});
    EXPECT_EQ(searchActivity(store, "absent", queryTime, queryTime + 60000, 60), "0 matches for \"absent\"");
    EXPECT_EQ(searchActivity(store, "typed", queryTime + 1, queryTime + 60000, 60), "0 matches for \"typed\"");
}

TEST_F(ActivityText, SearchCountsEveryMatchButShowsTheLimit)
{
    std::vector<Event> events;
    for (int i = 0; i < 61; ++i)
        events.push_back(typing(i * 100, none, i));
    store.append(events);
    const std::string text = searchActivity(store, "typed", queryTime, queryTime + 60000, 60);
    const auto lines = [&] {
        std::vector<std::string> result;
        std::size_t begin = 0;
        for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
            result.push_back(text.substr(begin, end - begin));
        result.push_back(text.substr(begin));
        return result;
    }();
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines.front(), "61 matches for \"typed\", the first 60 shown: narrow the dates or the words");
    EXPECT_EQ(lines[1], line(0, "Mail  typed 0 keys"));
    EXPECT_EQ(lines.back(), line(5900, "Mail  typed 59 keys"));
}

TEST_F(ActivityText, SearchMatchesTheQueryAsOnePieceInWhatHappened)
{
    store.append({activityEvent(queryTime, Kind::clipboardCopy, "org.mail", none, none, {{"text", "bar foo"}}),
        activityEvent(queryTime + 1000, Kind::clipboardCopy, "org.mail", none, none, {{"text", "foo bar"}}),
        // A word only in the title: found in the switch, not in the typing in that window.
        activityEvent(queryTime + 2000, Kind::appActivate, "org.web", "Budget - Web"), typing(3000, "Budget - Web"),
        // The application's name alone is no match.
        activityEvent(queryTime + 4000, Kind::systemWake, "org.mail")});
    EXPECT_EQ(searchActivity(store, "foo bar", queryTime, queryTime + 60000, 60),
        "1 match for \"foo bar\"\n" + line(1000, "Mail  copied \"foo bar\""));
    EXPECT_EQ(searchActivity(store, "budget", queryTime, queryTime + 60000, 60),
        "1 match for \"budget\"\n" + line(2000, "Web  switched to it (in Budget)"));
    EXPECT_EQ(searchActivity(store, "mail", queryTime, queryTime + 60000, 60), "0 matches for \"mail\"");
}

// Rows whose stored text does not hold the query as written, found all the same.
struct StoredCase {
    const char* name;
    const char* kind;
    std::string payload; // as stored
    const char* query;
    std::string rest;    // the line after its time stamp
};

void PrintTo(const StoredCase& c, std::ostream* out)
{
    *out << c.name;
}

class SearchOfStoredRows : public ActivityText, public testing::WithParamInterface<StoredCase> {};

TEST_P(SearchOfStoredRows, FindsWhatTheLineSays)
{
    store.upsertApp("com.example.fm", "Files", std::nullopt, std::nullopt);
    const StoredCase& c = GetParam();
    std::string hex;
    for (const unsigned char byte : c.payload) {
        static constexpr char digits[] = "0123456789ABCDEF";
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    tessellon::testing::RawDatabase(path).exec("INSERT INTO events (ts, mono, boot_id, kind, app_bundle, payload) VALUES ("
        + std::to_string(queryTime) + ", 0, 'b', '" + c.kind + "', 'org.mail', CAST(X'" + hex + "' AS TEXT))");
    EXPECT_EQ(searchActivity(store, c.query, queryTime, queryTime + 1, 60),
        "1 match for \"" + std::string(c.query) + "\"\n" + line(0, c.rest));
}

INSTANTIATE_TEST_SUITE_P(ActivityQueries, SearchOfStoredRows,
    testing::Values(StoredCase{"LongSAndKelvinSignFoldToLetters", "clipboard.copy", "{\"text\":\"\u017F\u212AY\"}", "sky",
                        "Mail  copied \"\u017F\u212AY\""},
        StoredCase{"EscapedPayloadText", "clipboard.copy", R"({"text":"\u0062udget"})", "BUDGET", "Mail  copied \"budget\""},
        StoredCase{"WordsAcrossLineBreaks", "clipboard.copy", R"({"text":"foo\n\n  bar"})", "foo bar",
            "Mail  copied \"foo bar\""},
        StoredCase{"KeysCountedFromANumberWrittenOtherwise", "input.typing", R"({"keystrokes":4.2e1})", "typed 42",
            "Mail  typed 42 keys"},
        StoredCase{"KeysOfAMissingCount", "input.typing", "{}", "0 keys", "Mail  typed 0 keys"},
        StoredCase{"FixedWordsOfTheKind", "system.wake", "{}", "woke", "Mail  woke up"},
        StoredCase{"PasteSourceByItsName", "clipboard.paste", R"({"source_app":"com.example.fm"})", "from files",
            "Mail  pasted from Files"},
        StoredCase{"WidgetKind", "widget.opened", R"({"widget":"clock","state":"main"})", "clock opened",
            "Mail  widget clock opened (state main)"}),
    [](const testing::TestParamInfo<StoredCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(ActivityText, DetailNamesTheWindowOnlyWhenItChanges)
{
    store.append({typing(0, "Inbox - Mail"), typing(1000, "Inbox - Mail"),
        // No line: the window it carries does not count.
        activityEvent(queryTime + 1500, Kind::recorderHeartbeat, "org.mail", "Other - Mail"), typing(2000, "Inbox - Mail"),
        activityEvent(queryTime + 3000, Kind::systemWake, "org.mail"), typing(4000, "Inbox - Mail"),
        typing(5000, "Drafts - Mail")});
    EXPECT_EQ(activityDetail(store, queryTime, queryTime + 60000, 300),
        line(0, "Mail  typed 3 keys (in Inbox)\n") + line(1000, "Mail  typed 3 keys\n")
            + line(2000, "Mail  typed 3 keys\n") + line(3000, "Mail  woke up\n")
            + line(4000, "Mail  typed 3 keys (in Inbox)\n") + line(5000, "Mail  typed 3 keys (in Drafts)"));
}

TEST_F(ActivityText, DetailNotesWhatIsLeftOut)
{
    store.append({typing(0, none, 1), typing(1000, none, 2), typing(2000, none, 3)});
    EXPECT_EQ(activityDetail(store, queryTime, queryTime + 60000, 2),
        line(0, "Mail  typed 1 keys\n") + line(1000, "Mail  typed 2 keys\n") + "\u2026 1 more: ask for a shorter stretch");
}

TEST_F(ActivityText, EmptyRangeSaysSo)
{
    store.append({activityEvent(queryTime, Kind::recorderHeartbeat, "org.mail")});
    EXPECT_EQ(activityDetail(store, queryTime, queryTime + 60000, 300), "Nothing recorded then.");
    EXPECT_EQ(activityDetail(store, queryTime + 1, queryTime + 1, 300), "Nothing recorded then.");
}

TEST_F(ActivityText, StoreFailuresReachTheCaller)
{
    tessellon::testing::RawDatabase(path).exec("DROP TABLE events");
    try {
        searchActivity(store, "x", queryTime, queryTime + 1, 60);
        FAIL() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description, "prepare: no such table: events");
    }
    EXPECT_THROW(activityDetail(store, queryTime, queryTime + 1, 60), StoreError);
}

} // namespace
