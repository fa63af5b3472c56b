// SPDX-License-Identifier: MIT
#include "Support/TimeZoneScope.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/ShortcutSymbols.h"
#include "Tessellon/Stats/TimelineBlocks.h"
#include "TessellonCore/Duration.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace tessellon::stats::testing {
namespace {

using tessellon::testing::localTime;

TEST(DurationText, EveryDivisionTruncates)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0s"}, {999, "0s"}, {1000, "1s"}, {59999, "59s"}, {60000, "1m"}, {90000, "1m"}, {3599999, "59m"},
        {3600000, "1h00m"}, {5400000, "1h30m"}, {7200000, "2h00m"}, {90000000, "25h00m"}, {-1500, "-1s"},
        {-999, "0s"}, {-3600000, "-3600s"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(core::formatDuration(ms), text) << ms;
}

// Recorded shortcuts are written as the General page and the island write keys.
TEST(ShortcutSymbols, WordsAreWrittenTheLinuxWay)
{
    const std::pair<const char*, const char16_t*> cases[] = {
        {"cmd+shift+k", u"Shift+Super+K"},
        {"ctrl+opt+space", u"Ctrl+Alt+Space"},
        {"cmd+right", u"Super+\u2192"},
        {"ctrl+1", u"Ctrl+1"},
        {"cmd+f5", u"Super+F5"},
        {"Cmd+k", u"Super+K"},
        {"k", u"K"},
        {"ctrl+return", u"Ctrl+Return"},
        {"opt+tab", u"Alt+Tab"},
        {"cmd+delete", u"Super+Backspace"},
        {"shift+esc", u"Shift+Esc"},
        {"cmd+left+right+up+down", u"Super+\u2190+\u2192+\u2191+\u2193"},
        {"ctrl+key123", u"Ctrl+Key123"},
        {"cmd+\u00df", u"Super+\u00df"},
        {"ctrl+opt+\u044f", u"Ctrl+Alt+\u042f"},
        {"ctrl+^", u"Ctrl+^"},
        {"+cmd++k+", u"Super+K"},
        {"", u""},
        {"+++", u""},
        {"cmd+<b>", u"Super+<b>"},
    };
    for (const auto& [shortcut, shown] : cases)
        EXPECT_EQ(shortcutSymbols(shortcut), QString::fromUtf16(shown)) << shortcut;
}

core::ActivitySpan textSpan(std::int64_t start, std::int64_t end, std::optional<std::string> app, std::optional<std::string> window = {})
{
    return core::ActivitySpan{start, end, std::move(app), std::move(window), std::nullopt};
}

TEST(TimelineBlocks, SpansMergeWithinASecondPerLane)
{
    const std::set<std::string, std::less<>> lanes{"A", "private"};
    struct Case {
        const char* name;
        std::vector<core::ActivitySpan> spans;
        std::set<std::string, std::less<>> lanes;
        std::vector<TimelineBlock> blocks;
    };
    const Case cases[] = {
        {"no spans", {}, lanes, {}},
        {"a gap of 999 ms merges", {textSpan(0, 10000, "A", "first"), textSpan(10999, 20000, "A", "second")}, lanes,
            {{"A", 0, 20000, "first"}}},
        {"a gap of a second does not", {textSpan(0, 10000, "A"), textSpan(11000, 20000, "A")}, lanes,
            {{"A", 0, 10000, {}}, {"A", 11000, 20000, {}}}},
        {"another lane in between does not stop the merge",
            {textSpan(0, 10000, "A"), textSpan(10000, 10500, "B"), textSpan(10900, 20000, "A")}, lanes,
            {{"A", 0, 20000, {}}, {"other", 10000, 10500, {}}}},
        {"two applications outside the lanes merge as other", {textSpan(0, 100, "B"), textSpan(500, 900, "C")}, lanes,
            {{"other", 0, 900, {}}}},
        {"no bundle is the private lane", {textSpan(0, 100, std::nullopt)}, lanes, {{"private", 0, 100, {}}}},
        {"no bundle without a private lane is other", {textSpan(0, 100, std::nullopt)}, {"A"}, {{"other", 0, 100, {}}}},
        {"short spans are kept", {textSpan(0, 0, "A"), textSpan(5000, 5001, "A")}, lanes, {{"A", 0, 0, {}}, {"A", 5000, 5001, {}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timelineBlocks(c.spans, c.lanes), c.blocks) << c.name;
}

class DateTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
};

TEST_F(DateTextTest, SkeletonsInTheLocale)
{
    DateText text;
    const std::int64_t tuesday = localTime(2024, 4, 9, 14, 30);
    EXPECT_EQ(text.format(tuesday, "j"), QStringLiteral("2\u202fPM"));
    EXPECT_EQ(text.format(tuesday, "EEE"), QStringLiteral("Tue"));
    EXPECT_EQ(text.format(tuesday, "EEEd"), QStringLiteral("9 Tue"));
    EXPECT_EQ(text.format(tuesday, "MMMd"), QStringLiteral("Apr 9"));
    EXPECT_EQ(text.format(tuesday, "EEEEMMMd"), QStringLiteral("Tuesday, Apr 9"));
    EXPECT_EQ(text.grouped(1234), QStringLiteral("1,234"));
    EXPECT_EQ(text.grouped(-1234567), QStringLiteral("-1,234,567"));
    EXPECT_EQ(text.number(1.5, 1), QStringLiteral("1.5"));
    EXPECT_EQ(text.number(20, 0), QStringLiteral("20"));
}

TEST_F(DateTextTest, AnotherLocaleWritesItsOwn)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    DateText text;
    const std::int64_t tuesday = localTime(2024, 4, 9, 14, 30);
    EXPECT_EQ(text.format(tuesday, "j"), QStringLiteral("14 Uhr"));
    EXPECT_EQ(text.format(tuesday, "EEEd"), QStringLiteral("Di., 9."));
    EXPECT_EQ(text.grouped(1234), QStringLiteral("1.234"));
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

// Texts made one after the other on a thread share their formats: each still writes in the zone
// and locale it was made in, however many were made before it or are still in use.
TEST_F(DateTextTest, EachTextKeepsTheZoneAndLocaleItWasMadeIn)
{
    const std::int64_t instant = localTime(2024, 4, 9, 14, 30); // 12:30 UTC
    DateText berlin;
    EXPECT_EQ(berlin.format(instant, "jm"), QStringLiteral("2:30\u202fPM"));
    UErrorCode status = U_ZERO_ERROR;
    const struct {
        const char* zone;
        const char* locale;
        const char16_t* shown;
    } cases[] = {
        {"Asia/Tokyo", "en_US", u"9:30\u202fPM"},
        {"America/New_York", "en_US", u"8:30\u202fAM"},
        {"Asia/Tokyo", "de_DE", u"21:30"},
        {"Europe/Berlin", "de_DE", u"14:30"},
        {"Europe/Berlin", "en_US", u"2:30\u202fPM"},
    };
    for (const auto& made : cases) {
        tessellon::testing::TimeZoneScope madeIn(made.zone);
        icu::Locale::setDefault(icu::Locale(made.locale), status);
        DateText text;
        EXPECT_EQ(text.format(instant, "jm"), QString::fromUtf16(made.shown)) << made.zone << " " << made.locale;
        EXPECT_EQ(berlin.format(instant, "jm"), QStringLiteral("2:30\u202fPM")) << "the first keeps its own";
    }
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

} // namespace
} // namespace tessellon::stats::testing
