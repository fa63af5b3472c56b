// SPDX-License-Identifier: MIT
#include "TessellonCore/Changelog.h"

#include <gtest/gtest.h>

namespace Changelog = tessellon::core::Changelog;
using Changelog::Release;

namespace {

using Notes = std::vector<std::string>;

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Release> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ChangelogParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ChangelogParse, ReadsReleasesInFileOrder)
{
    EXPECT_EQ(Changelog::parse(GetParam().text), GetParam().expected);
}

const char* const sample = "# Changelog\n"
                           "\n"
                           "- before any release\n"
                           "## 1.5.0 - 2024-06-01\n"
                           "Some paragraph.\n"
                           "- Faster start\n"
                           "  - Indented note\n"
                           "* starred line\n"
                           "### Fixed\n"
                           "-no space\n"
                           "- \n"
                           "## 1.4.0\n"
                           "- First release\n";

const std::vector<Release> sampleReleases = {
    {"1.5.0", "2024-06-01", {"Faster start", "Indented note"}},
    {"1.4.0", std::nullopt, {"First release"}},
};

std::string withCRLF(std::string text)
{
    std::string result;
    for (const char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangelogParse,
    testing::Values(
        ParseCase{"versionOnlyHasNoDate", "## 1.4.0", {{"1.4.0", std::nullopt, {}}}},
        ParseCase{"hyphenDate", "## 1.4.0 - 12 May 2024", {{"1.4.0", "12 May 2024", {}}}},
        ParseCase{"enDashDate", "## 1.4.0 \u2013 12 May 2024", {{"1.4.0", "12 May 2024", {}}}},
        ParseCase{"emDashDate", "## 1.4.0 \u2014 12 May 2024", {{"1.4.0", "12 May 2024", {}}}},
        ParseCase{"dateRunsToTheLineEnd", "## 2.0 -  soon - maybe  \t", {{"2.0", "soon - maybe", {}}}},
        ParseCase{"dashNeedsSpaceAfter", "## 1.0 -2024\n- a", {}},
        ParseCase{"dashWithoutDateIsNoHeading", "## 1.0 -", {}},
        // Text after the version without a dash: no heading, so its notes go to the release above.
        ParseCase{"otherTextAfterVersionIsNoHeading", "## 1.0\n- a\n## 1.1 (beta)\n- b",
            {{"1.0", std::nullopt, {"a", "b"}}}},
        ParseCase{"thirdLevelHeadingSkipped", "## 1.0\n### 1.0.1 - today\n- a", {{"1.0", std::nullopt, {"a"}}}},
        ParseCase{"headingNeedsOneSpace", "##1.0\n-  a", {}},
        ParseCase{"indentedHeadingCounts", "  \t## 3.0\n\t-  two spaces kept", {{"3.0", std::nullopt, {" two spaces kept"}}}},
        ParseCase{"nonASCIIVersionAndDate", "## v\u00e9 \u2014 d\u00e9cembre", {{"v\u00e9", "d\u00e9cembre", {}}}},
        ParseCase{"sample", sample, sampleReleases},
        ParseCase{"sampleWithCRLF", withCRLF(sample), sampleReleases},
        ParseCase{"empty", "", {}}),
    [](const testing::TestParamInfo<ParseCase>& testCase) { return testCase.param.name; });

struct NotesCase {
    const char* name;
    std::string text;
    Notes expected;
};

void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

class ChangelogNotes : public testing::TestWithParam<NotesCase> {};

// `count` note lines "- n0", "- n1", …, and the notes they give.
std::string noteLines(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "- n" + std::to_string(i) + "\n";
    return text;
}

Notes numberedNotes(std::size_t count)
{
    Notes notes;
    for (std::size_t i = 0; i < count; ++i)
        notes.push_back("n" + std::to_string(i));
    return notes;
}

TEST_P(ChangelogNotes, KeepsEveryNoteLine)
{
    EXPECT_EQ(Changelog::notes(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangelogNotes,
    testing::Values(NotesCase{"sampleKeepsNotesBeforeHeadings", sample,
                        {"before any release", "Faster start", "Indented note", "First release"}},
        NotesCase{"crlf", "- one\r\n\r\n  - two \r\n", {"one", "two"}},
        NotesCase{"starAndBareDashAreNoNotes", "* one\n-two\n—three", {}},
        NotesCase{"empty", "", {}},
        // A feed is outside text: the number and the length of its notes are bounded.
        NotesCase{"aHundredNotesAtMost", noteLines(16000), numberedNotes(Changelog::maxFeedNotes)},
        NotesCase{"noteOfTheLimitIsWhole", "- " + std::string(Changelog::maxFeedNoteBytes, '*'),
            {std::string(Changelog::maxFeedNoteBytes, '*')}},
        NotesCase{"longerNoteIsCut", "- " + std::string(64 * 1024, 'a'),
            {std::string(Changelog::maxFeedNoteBytes, 'a') + "\u2026"}},
        NotesCase{"cutNeverSplitsACharacter", "- " + std::string(Changelog::maxFeedNoteBytes - 1, 'a') + "\u00e9\u00e9",
            {std::string(Changelog::maxFeedNoteBytes - 1, 'a') + "\u2026"}}),
    [](const testing::TestParamInfo<NotesCase>& testCase) { return testCase.param.name; });

} // namespace
