// SPDX-License-Identifier: MIT
#include "IslandSpec/Suggestions.h"

#include "Support/TemporaryFolder.h"
#include "Support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <set>

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::localTime;
using tessellon::testing::readFile;
using tessellon::testing::TemporaryFolder;
using tessellon::testing::TimeZoneScope;

namespace fs = std::filesystem;

namespace {

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Every entry below the folder, relative, so a test can tell that nothing was written.
std::set<std::string> entriesBelow(const fs::path& folder)
{
    std::set<std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.insert(fs::relative(it->path(), folder).string());
    return entries;
}

class SuggestionsTest : public ::testing::Test {
protected:
    // A run folder with a run.json as given.
    void writeRun(const std::string& folder, const std::string& record)
    {
        m_temporary.write("suggestions/" + folder + "/run.json", record);
        fs::create_directories(m_temporary.path() / "suggestions" / folder / "ideas");
    }
    static std::string runRecord(const std::string& id, double started)
    {
        return JSONValue::object({{"id", id}, {"started", started}, {"prompt", "look"}, {"ideas", JSONValue::array({})}})
            .write()
            .value();
    }
    void writeIdea(const std::string& run, const std::string& file, const std::string& record)
    {
        m_temporary.write("suggestions/" + run + "/ideas/" + file, record);
    }
    static std::string ideaRecord(const std::string& id, double added, const std::string& status = "new",
        const std::string& name = "Idea")
    {
        return JSONValue::object({{"id", id}, {"name", name}, {"saw", "s"}, {"evidence", JSONValue::array({"e"})},
                                     {"trigger", "t"}, {"does", "d"}, {"status", status}, {"added", added}})
            .write()
            .value();
    }
    static std::vector<std::string> ids(const std::vector<Idea>& ideas)
    {
        std::vector<std::string> result;
        for (const auto& idea : ideas)
            result.push_back(idea.id);
        return result;
    }

    TimeZoneScope m_zone{"Europe/Berlin"};
    TemporaryFolder m_temporary;
    Suggestions m_store{m_temporary.path() / "suggestions"};
};

TEST_F(SuggestionsTest, NoFolderMeansNoRunsAndNoPastIdeas)
{
    EXPECT_TRUE(m_store.runs().empty());
    EXPECT_EQ(m_store.pastIdeas(), "");
}

TEST_F(SuggestionsTest, StartRunNamesTheRunByLocalTimeAndWritesItsRecord)
{
    const std::int64_t started = localTime(2024, 3, 5, 14, 7, 9) + 250;
    const std::string id = m_store.startRun("Look at my week", started);

    EXPECT_EQ(id, "2024-03-05-140709");
    EXPECT_TRUE(fs::is_directory(m_temporary.path() / "suggestions" / id / "ideas"));
    EXPECT_FALSE(fs::exists(m_store.drafts(id)));
    EXPECT_EQ(m_store.drafts(id), m_temporary.path() / "suggestions" / id / "drafts");
    EXPECT_EQ(readFile(m_temporary.path() / "suggestions" / id / "run.json"),
        "{\n"
        "  \"id\": \"2024-03-05-140709\",\n"
        "  \"ideas\": [],\n"
        "  \"prompt\": \"Look at my week\",\n"
        "  \"started\": 1709644029.25\n"
        "}\n");

    const auto runs = m_store.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (SuggestionRun{id, started, "Look at my week", {}}));
}

TEST_F(SuggestionsTest, RunsStartedInTheSameSecondCountUp)
{
    const std::int64_t started = localTime(2024, 3, 5, 14, 7, 9);
    // Anything at the name takes it, a plain file included.
    m_temporary.write("suggestions/2024-03-05-140709-3", "");

    EXPECT_EQ(m_store.startRun("a", started), "2024-03-05-140709");
    EXPECT_EQ(m_store.startRun("b", started + 400), "2024-03-05-140709-2");
    EXPECT_EQ(m_store.startRun("c", started), "2024-03-05-140709-4");
}

TEST_F(SuggestionsTest, AddMakesFreshIdentifiersFromTheName)
{
    const std::string run = m_store.startRun("look", localTime(2024, 3, 5, 9));
    const std::int64_t before = nowMs();

    const Idea first = m_store.add(Idea("Invoice to Mail", "saw", {"Mon 9:00"}, "trigger", "does"), run);
    const Idea second = m_store.add(Idea("Invoice to Mail", "saw again", {}, "trigger", "does", "5 minutes"), run);
    const Idea unnamed = m_store.add(Idea("", "s", {}, "t", "d"), run);
    const Idea punctuation = m_store.add(Idea("?!", "s", {}, "t", "d"), run);

    EXPECT_EQ(first.id, "invoice-to-mail");
    EXPECT_EQ(second.id, "invoice-to-mail-2");
    EXPECT_EQ(unnamed.id, "idea");
    EXPECT_EQ(punctuation.id, "idea-2");
    EXPECT_GE(first.added, before);
    EXPECT_LE(first.added, nowMs());
    EXPECT_EQ(first.status, Idea::Status::undecided);

    const fs::path ideas = m_temporary.path() / "suggestions" / run / "ideas";
    EXPECT_EQ(entriesBelow(ideas),
        (std::set<std::string>{"idea.json", "idea-2.json", "invoice-to-mail.json", "invoice-to-mail-2.json"}));
    const auto stored = JSONValue::parse(readFile(ideas / "invoice-to-mail.json"));
    ASSERT_TRUE(stored && stored->object());
    std::set<std::string> keys;
    for (const auto& [key, value] : *stored->object())
        keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"added", "does", "evidence", "id", "name", "saw", "status", "trigger"}));
    EXPECT_EQ(*(*stored)["status"], JSONValue("new"));

    const auto runs = m_store.runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].ideas.size(), 4u);
    // Ideas added within one millisecond are ordered by identifier, so look them up.
    const auto listed = [&](const std::string& id) {
        return *std::find_if(runs[0].ideas.begin(), runs[0].ideas.end(), [&](const Idea& idea) { return idea.id == id; });
    };
    EXPECT_EQ(listed("invoice-to-mail"), first);
    EXPECT_EQ(listed("invoice-to-mail-2"), second);
}

TEST_F(SuggestionsTest, HasRunOnlyForRunIdentifiersWithAFolder)
{
    const std::string run = m_store.startRun("look", localTime(2024, 3, 5, 9));
    EXPECT_TRUE(m_store.hasRun(run));
    fs::create_directories(m_temporary.path() / "outside");
    for (const char* other : {"2024-03-05-100000", "../outside", "outside", "", "2024-03-05-090000-x"})
        EXPECT_FALSE(m_store.hasRun(other)) << other;
}

TEST_F(SuggestionsTest, AddToARunWithoutIdeasFolderThrowsAndCreatesNothing)
{
    fs::create_directories(m_temporary.path() / "suggestions" / "2024-03-05-140709");
    const auto before = entriesBelow(m_temporary.path());
    EXPECT_THROW(m_store.add(Idea("x", "s", {}, "t", "d"), "2024-03-05-140709"), fs::filesystem_error);
    EXPECT_EQ(entriesBelow(m_temporary.path()), before);
}

TEST_F(SuggestionsTest, UpdateWritesTheWholeIdeaWhetherOrNotItsFileExists)
{
    const std::string run = m_store.startRun("look", localTime(2024, 3, 5, 9));
    Idea idea("Focus Timer", "s", {"e"}, "t", "d");
    idea.id = "focus-timer";
    idea.added = 1700000000500;
    m_store.update(idea, run);

    idea.status = Idea::Status::accepted;
    idea.widget = "focus-timer";
    idea.compact = JSONValue::object({{"leading", JSONValue::object({{"symbol", "timer"}})}});
    m_store.update(idea, run);

    const auto runs = m_store.runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].ideas.size(), 1u);
    EXPECT_EQ(runs[0].ideas[0], idea);
    // Only the idea file: temporary files never stay behind.
    EXPECT_EQ(entriesBelow(m_temporary.path() / "suggestions" / run / "ideas"), std::set<std::string>{"focus-timer.json"});
}

struct BadIdentifiers {
    const char* name;
    std::string run;
    std::string idea;
};

class SuggestionsIdentifiers : public SuggestionsTest, public ::testing::WithParamInterface<BadIdentifiers> {};

TEST_P(SuggestionsIdentifiers, RefusedAsFileNamesWithNothingWritten)
{
    writeRun("2024-03-05-140709", runRecord("2024-03-05-140709", 1));
    const auto before = entriesBelow(m_temporary.path());
    Idea idea("n", "s", {}, "t", "d");
    idea.id = GetParam().idea;

    EXPECT_THROW(m_store.update(idea, GetParam().run), fs::filesystem_error);
    if (GetParam().idea == "ok") {
        EXPECT_THROW(m_store.add(idea, GetParam().run), fs::filesystem_error);
    }
    EXPECT_EQ(entriesBelow(m_temporary.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Suggestions, SuggestionsIdentifiers,
    ::testing::Values(BadIdentifiers{"RunClimbsOut", "../2024-03-05-140709", "ok"},
        BadIdentifiers{"RunIsAbsolute", "/tmp", "ok"}, BadIdentifiers{"RunWithoutTime", "2024-03-05", "ok"},
        BadIdentifiers{"RunWithWordCount", "2024-03-05-140709-x", "ok"}, BadIdentifiers{"RunEmpty", "", "ok"},
        BadIdentifiers{"IdeaClimbsOut", "2024-03-05-140709", "../../run"},
        BadIdentifiers{"IdeaWithSlash", "2024-03-05-140709", "a/b"},
        BadIdentifiers{"IdeaUpperCase", "2024-03-05-140709", "Idea"},
        BadIdentifiers{"IdeaHidden", "2024-03-05-140709", ".idea"},
        BadIdentifiers{"IdeaDoubleHyphen", "2024-03-05-140709", "a--b"},
        BadIdentifiers{"IdeaEmpty", "2024-03-05-140709", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SuggestionsTest, DraftsRefuseATextThatIsNoRunIdentifier)
{
    EXPECT_THROW(m_store.drafts("../widgets"), fs::filesystem_error);
}

struct RunRecordCase {
    const char* name;
    std::string record;
};

class SuggestionsRunRecords : public SuggestionsTest, public ::testing::WithParamInterface<RunRecordCase> {};

TEST_P(SuggestionsRunRecords, UnreadableRunIsLeftOutWithItsIdeas)
{
    writeRun("2024-03-05-140709", GetParam().record);
    writeIdea("2024-03-05-140709", "a.json", ideaRecord("a", 5));
    writeRun("2024-03-06-080000", runRecord("2024-03-06-080000", 10));

    const auto runs = m_store.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, "2024-03-06-080000");
    EXPECT_EQ(m_store.pastIdeas(), "");
}

INSTANTIATE_TEST_SUITE_P(Suggestions, SuggestionsRunRecords,
    ::testing::Values(RunRecordCase{"NoIdeas", R"({"id": "r", "started": 1, "prompt": "p"})"},
        RunRecordCase{"StartedIsText", R"({"id": "r", "started": "1", "prompt": "p", "ideas": []})"},
        RunRecordCase{"NullPrompt", R"({"id": "r", "started": 1, "prompt": null, "ideas": []})"},
        RunRecordCase{"StoredIdeaBroken", R"({"id": "r", "started": 1, "prompt": "p", "ideas": [{"id": "x"}]})"},
        RunRecordCase{"NotJSON", R"({"id": )"}, RunRecordCase{"Empty", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SuggestionsTest, ListedRunsTakeTheirNamesAndIdeasFromTheirFolders)
{
    // The stored ideas never count, and a record naming another run is listed under its folder.
    const std::string stored = JSONValue::object({{"id", "../elsewhere"}, {"started", 20}, {"prompt", "p"},
                                                     {"ideas", JSONValue::array({*JSONValue::parse(ideaRecord("old", 1))})}})
                                   .write()
                                   .value();
    writeRun("2024-03-05-140709", stored);
    writeRun("2024-03-06-080000", runRecord("2024-03-06-080000", 30));
    writeRun("2024-03-04-080000", runRecord("2024-03-04-080000", 10));
    // A folder that is no run identifier is not a run, whatever it holds.
    writeRun("notes", runRecord("notes", 40));
    writeIdea("2024-03-04-080000", "b-idea.json", ideaRecord("b-idea", 5));
    writeIdea("2024-03-04-080000", "a-idea.json", ideaRecord("a-idea", 5));
    writeIdea("2024-03-04-080000", "z-idea.json", ideaRecord("z-idea", 1));

    const auto runs = m_store.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].id, "2024-03-06-080000");
    EXPECT_EQ(runs[1].id, "2024-03-05-140709");
    EXPECT_EQ(runs[1].started, 20000);
    EXPECT_TRUE(runs[1].ideas.empty());
    EXPECT_EQ(runs[2].id, "2024-03-04-080000");
    EXPECT_EQ(ids(runs[2].ideas), (std::vector<std::string>{"z-idea", "a-idea", "b-idea"}));
}

TEST_F(SuggestionsTest, RunsWithTheSameStartKeepTheirNameOrder)
{
    writeRun("2024-03-05-140709-2", runRecord("x", 10));
    writeRun("2024-03-05-140709", runRecord("y", 10));
    const auto runs = m_store.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, "2024-03-05-140709");
    EXPECT_EQ(runs[1].id, "2024-03-05-140709-2");
}

TEST_F(SuggestionsTest, OnlyReadableJSONIdeaFilesAreListed)
{
    const std::string run = "2024-03-05-140709";
    writeRun(run, runRecord(run, 1));
    writeIdea(run, "good.json", ideaRecord("good", 1));
    writeIdea(run, "odd-status.json", ideaRecord("odd-status", 2, "maybe"));
    writeIdea(run, "no-added.json", R"({"id": "no-added", "name": "n", "saw": "s", "evidence": [], "trigger": "t",
        "does": "d", "status": "new"})");
    writeIdea(run, "null-saves.json", R"({"id": "null-saves", "name": "n", "saw": "s", "evidence": [], "trigger": "t",
        "does": "d", "status": "new", "added": 3, "saves": null, "extra": true})");
    writeIdea(run, "notes.txt", ideaRecord("notes", 4));
    writeIdea(run, "Upper.json", ideaRecord("Upper", 5));
    writeIdea(run, ".hidden.json", ideaRecord("hidden", 6));
    writeIdea(run, "broken.json", "{");

    const auto runs = m_store.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(ids(runs[0].ideas), (std::vector<std::string>{"good", "null-saves"}));
    EXPECT_FALSE(runs[0].ideas[1].saves);
}

TEST_F(SuggestionsTest, AnIdeaIsWrittenBackToTheFileItWasReadFrom)
{
    const std::string run = "2024-03-05-140709";
    writeRun(run, runRecord(run, 1));
    writeIdea(run, "renamed.json", ideaRecord("original", 1));

    auto idea = m_store.runs().at(0).ideas.at(0);
    EXPECT_EQ(idea.id, "renamed");
    idea.status = Idea::Status::dismissed;
    m_store.update(idea, run);

    EXPECT_EQ(entriesBelow(m_temporary.path() / "suggestions" / run / "ideas"), std::set<std::string>{"renamed.json"});
    EXPECT_EQ(m_store.pastIdeas(), "- Idea: turned down");
}

TEST_F(SuggestionsTest, PastIdeasTellEachDecisionNewestRunFirst)
{
    writeRun("2024-03-04-080000", runRecord("r", 10));
    writeRun("2024-03-05-080000", runRecord("r", 20));
    const auto idea = [](const std::string& id, const std::string& name, double added, const std::string& status,
                          std::optional<std::string> widget = {}, std::optional<std::string> reason = {}) {
        auto value = *JSONValue::parse(ideaRecord(id, added, status, name));
        if (widget)
            value.object()->emplace("widget", *widget);
        if (reason)
            value.object()->emplace("reason", *reason);
        return value.write().value();
    };
    writeIdea("2024-03-04-080000", "invoice.json", idea("invoice", "Invoice to Mail", 1, "new"));
    writeIdea("2024-03-05-080000", "timer.json", idea("timer", "Focus Timer", 1, "accepted", "focus-timer"));
    writeIdea("2024-03-05-080000", "timer-2.json", idea("timer-2", "Focus Timer", 2, "accepted"));
    writeIdea("2024-03-05-080000", "notes.json", idea("notes", "Standup Notes", 3, "dismissed", {}, "too \"noisy\""));
    writeIdea("2024-03-05-080000", "notes-2.json", idea("notes-2", "Standup Notes", 4, "dismissed"));

    EXPECT_EQ(m_store.pastIdeas(),
        "- Focus Timer: accepted, installed as focus-timer\n"
        "- Focus Timer: accepted\n"
        "- Standup Notes: turned down: \"too \"noisy\"\"\n"
        "- Standup Notes: turned down\n"
        "- Invoice to Mail: not decided yet");
}

struct IdentifierCase {
    const char* name;
    std::string ideaName;
    std::string identifier;
};

class SuggestionsBaseIdentifier : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(SuggestionsBaseIdentifier, KeepsRunsOfLettersAndNumbers)
{
    EXPECT_EQ(Suggestions::baseIdentifier(GetParam().ideaName), GetParam().identifier);
}

INSTANTIATE_TEST_SUITE_P(Suggestions, SuggestionsBaseIdentifier,
    ::testing::Values(IdentifierCase{"Words", "Invoice to Mail", "invoice-to-mail"},
        IdentifierCase{"Arrow", "Copy → Paste!!", "copy-paste"},
        IdentifierCase{"Apostrophe", "Don't forget", "don-t-forget"}, IdentifierCase{"OnlyMarks", "!!!", "idea"},
        IdentifierCase{"Empty", "", "idea"}, IdentifierCase{"Accents", "Café Crème", "café-crème"},
        IdentifierCase{"CombiningMark", "Cafe\u0301 Time", "cafe\u0301-time"},
        IdentifierCase{"OtherScript", "日報 2", "日報-2"}, IdentifierCase{"Numerals", "Ⅻ½ steps", "ⅻ½-steps"},
        IdentifierCase{"PathParts", "../../etc/passwd", "etc-passwd"},
        IdentifierCase{"InvalidBytes", "a\xff" "b", "a-b"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
