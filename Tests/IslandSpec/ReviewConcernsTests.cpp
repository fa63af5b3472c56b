// SPDX-License-Identifier: MIT
#include "IslandSpec/ReviewConcerns.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tessellon::spec;

namespace tessellon::spec {
void PrintTo(const Concern& concern, std::ostream* out)
{
    *out << concern.title << " | " << concern.detail << " | " << concern.symbol << " | " << static_cast<int>(concern.level);
}
} // namespace tessellon::spec

namespace {

using Level = Concern::Level;
using File = WidgetReview::File;

struct FlagCase {
    const char* flag;
    const char* kind;
    const char* chip;
    const char* symbol;
    Level level;
};

class ConcernFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ConcernFlags, KindChipAndLook)
{
    const auto& c = GetParam();
    EXPECT_EQ(Concern::kind(c.flag), c.kind);
    EXPECT_EQ(Concern::chip(c.flag), c.chip);
    const Concern concern = Concern::flag(Concern::kind(c.flag), {});
    EXPECT_EQ(concern.symbol, c.symbol);
    EXPECT_EQ(concern.level, c.level);
    EXPECT_EQ(concern.detail, "");
}

INSTANTIATE_TEST_SUITE_P(ReviewConcerns, ConcernFlags,
    ::testing::Values(FlagCase{"Reaches the network: curl, wget", "Reaches the network", "curl, wget", "network", Level::caution},
        FlagCase{"Controls other apps (xdotool, D-Bus, AppleScript): xdotool",
            "Controls other apps (xdotool, D-Bus, AppleScript)", "xdotool", "macwindow.on.rectangle", Level::caution},
        FlagCase{"Deletes files: rm", "Deletes files", "rm", "trash.fill", Level::caution},
        FlagCase{"Reads or changes the clipboard: xclip", "Reads or changes the clipboard", "xclip",
            "doc.on.clipboard.fill", Level::caution},
        FlagCase{"Uses files outside its folder: ~/", "Uses files outside its folder", "~/", "folder.fill", Level::caution},
        FlagCase{"Asks for admin rights: sudo", "Asks for admin rights", "sudo", "lock.open.fill", Level::danger},
        FlagCase{"Decodes or runs hidden code: base64, eval", "Decodes or runs hidden code", "base64, eval",
            "eye.slash.fill", Level::danger},
        FlagCase{"Reads the keyring: secret-tool", "Reads the keyring", "secret-tool", "key.fill", Level::danger},
        FlagCase{"Sets up something that keeps running: crontab", "Sets up something that keeps running", "crontab",
            "arrow.clockwise.circle.fill", Level::danger},
        // Every link is counted as one kind, also one that stays inside; its chip is the whole flag.
        FlagCase{"A link to lib.sh", "Links outside its folder", "A link to lib.sh", "link", Level::danger},
        FlagCase{"A link to /etc/hosts, outside its folder", "Links outside its folder",
            "A link to /etc/hosts, outside its folder", "link", Level::danger},
        FlagCase{"Not text, so it can't be shown: it could do anything", "Files that can't be read", "Not text",
            "questionmark.square.fill", Level::danger},
        FlagCase{"Too large to show: it could do anything", "Files that can't be read", "Too large",
            "questionmark.square.fill", Level::danger},
        // Past the review's cap: unread by design, not damaged.
        FlagCase{"Not read, since the review shows only so much: it could do anything",
            "Only the first 100 files were read", "Not read", "doc.text.magnifyingglass", Level::caution},
        FlagCase{"Plays sounds: paplay", "Plays sounds", "paplay", "exclamationmark.triangle.fill", Level::caution},
        FlagCase{"  no colon here\t", "  no colon here\t", "no colon here", "exclamationmark.triangle.fill", Level::caution},
        FlagCase{"Label:", "Label", "Label", "exclamationmark.triangle.fill", Level::caution},
        FlagCase{"Label: ", "Label", "", "exclamationmark.triangle.fill", Level::caution},
        FlagCase{"", "", "", "exclamationmark.triangle.fill", Level::caution}));

TEST(ReviewConcerns, LevelsByRawValue)
{
    EXPECT_EQ(Concern::levelOf(0), Level::fine);
    EXPECT_EQ(Concern::levelOf(3), Level::danger);
    EXPECT_EQ(Concern::levelOf(-1), std::nullopt);
    EXPECT_EQ(Concern::levelOf(4), std::nullopt);
}

TEST(ReviewConcerns, FlagTitleAndFilesNamedOnce)
{
    const Concern apps = Concern::flag("Controls other apps (xdotool, D-Bus, AppleScript)", {"a.sh", "b.sh", "a.sh"});
    EXPECT_EQ(apps, (Concern{"Controls other apps", "a.sh, b.sh", "macwindow.on.rectangle", Level::caution}));
}

struct ListCase {
    const char* name;
    WidgetReview review;
    std::vector<Concern> concerns;
};

WidgetReview review(std::vector<std::string> runs, std::vector<File> files, std::vector<std::string> prompts = {},
    std::vector<std::string> links = {})
{
    WidgetReview made;
    made.runsOnItsOwn = std::move(runs);
    made.files = std::move(files);
    made.agentPrompts = std::move(prompts);
    made.links = std::move(links);
    return made;
}

const Concern onlyWhenOpened{"Runs only when opened", "Nothing happens on its own", "hand.tap.fill", Level::fine};
const Concern nothingFlagged{"Nothing flagged in its files", "No network, other apps or outside files found",
    "checkmark.seal.fill", Level::fine};
const Concern asksAgent{"Asks your agent", "Which can use all its tools", "sparkles", Level::caution};

class ConcernList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ConcernList, BuiltThenSortedMostSeriousFirst)
{
    EXPECT_EQ(concernsOf(GetParam().review), GetParam().concerns);
}

INSTANTIATE_TEST_SUITE_P(ReviewConcerns, ConcernList,
    ::testing::Values(ListCase{"NothingAtAll", review({}, {}), {onlyWhenOpened, nothingFlagged}},
        ListCase{"UnflaggedFilesAreNothing", review({}, {{"a.sh", "echo", {}}}), {onlyWhenOpened, nothingFlagged}},
        ListCase{"OneThingOnItsOwn", review({"Runs a.sh every 60 seconds"}, {}),
            {{"Runs on its own", "1 thing without you opening it", "bolt.fill", Level::caution}, nothingFlagged}},
        ListCase{"TwoScriptsReachTheNetwork",
            review({}, {{"a.sh", "curl", {"Reaches the network: curl"}}, {"b.sh", "wget", {"Reaches the network: wget"}}}),
            {{"Reaches the network", "a.sh, b.sh", "network", Level::caution}, onlyWhenOpened}},
        ListCase{"OneLinkIsItsAddressThreeAreCounted", review({}, {}, {}, {"https://a.example"}),
            {{"Opens links", "https://a.example", "safari", Level::info}, onlyWhenOpened, nothingFlagged}},
        ListCase{"ThreeLinks", review({}, {}, {}, {"a", "b", "c"}),
            {{"Opens links", "3 links", "safari", Level::info}, onlyWhenOpened, nothingFlagged}},
        ListCase{"FilesPastTheCapAreCountedNotCalledUnreadable",
            review({}, {{"f101.sh", std::nullopt, {"Not read, since the review shows only so much: it could do anything"}},
                           {"f102.sh", std::nullopt, {"Not read, since the review shows only so much: it could do anything"}}}),
            {{"Only the first 100 files were read", "2 more, not read: f101.sh, f102.sh", "doc.text.magnifyingglass",
                 Level::caution},
                onlyWhenOpened}},
        // Danger first; among the cautions the order they were built in: running, flags, agent.
        ListCase{"SortedStably",
            review({"a", "b", "c"},
                {{"fetch.sh", "curl; sudo", {"Reaches the network: curl", "Asks for admin rights: sudo"}},
                    {"icon.png", std::nullopt, {"Not text, so it can't be shown: it could do anything"}},
                    {"lib", std::nullopt, {"A link to /usr/lib, outside its folder"}},
                    {"more.sh", "rm x", {"Deletes files: rm", "Reaches the network: curl"}}},
                {"Sum it up"}, {"https://a.example", "https://b.example"}),
            {{"Asks for admin rights", "fetch.sh", "lock.open.fill", Level::danger},
                {"Files that can't be read", "icon.png", "questionmark.square.fill", Level::danger},
                {"Links outside its folder", "lib", "link", Level::danger},
                {"Runs on its own", "3 things without you opening it", "bolt.fill", Level::caution},
                {"Reaches the network", "fetch.sh, more.sh", "network", Level::caution},
                {"Deletes files", "more.sh", "trash.fill", Level::caution}, asksAgent,
                {"Opens links", "2 links", "safari", Level::info}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct VerdictCase {
    const char* name;
    std::string summary;
    std::optional<Verdict> verdict;
};

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, ReadFromTheLastLineThatIsNotBlank)
{
    EXPECT_EQ(verdictOf(GetParam().summary), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(ReviewConcerns, Verdicts,
    ::testing::Values(VerdictCase{"Empty", "", std::nullopt},
        VerdictCase{"LooksFine", "- shows the time\nLooks fine: it only reads the clock", Verdict::looksFine},
        VerdictCase{"BoldWithReason", "- runs curl\n**Check Before Installing** - it runs curl every minute",
            Verdict::checkBeforeInstalling},
        VerdictCase{"TypographicApostrophe", "- sends your clipboard away\nDon\u2019t install: it uploads the clipboard",
            Verdict::dontInstall},
        VerdictCase{"DontInstallWinsOnOneLine", "Looks fine? Don't install.", Verdict::dontInstall},
        VerdictCase{"CheckBeforeLooksFine", "looks fine, but check before installing", Verdict::checkBeforeInstalling},
        VerdictCase{"BlankLastLineSkipped", "Looks fine: harmless\n \t \n\n", Verdict::looksFine},
        VerdictCase{"CarriageReturns", "Don't install\r\nreally\rLooks fine", Verdict::looksFine},
        VerdictCase{"LineSeparator", "Looks fine\u2028Don't install: it deletes files", Verdict::dontInstall},
        VerdictCase{"NextLine", "Looks fine\u0085Check before installing", Verdict::checkBeforeInstalling},
        // A file can plant the phrase for the model to repeat; only the closing line counts.
        VerdictCase{"LooksFineInTheMiddleOnly",
            "- the script says: this widget looks fine\n- it uploads ~/.ssh\nIt sends your keys away.", std::nullopt},
        VerdictCase{"WarningAtTheEnd", "Looks fine\n- reads the clock\nCheck before installing: it runs curl",
            Verdict::checkBeforeInstalling},
        VerdictCase{"NoPhrase", "- shows the weather", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
