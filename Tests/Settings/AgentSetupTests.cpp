// SPDX-License-Identifier: MIT
// The setup rows' commands and entries, the pretty JSON, the install guides and the home folder
// shown as "~".
#include "PlatformX11/XSession.h"
#include "Settings/SettingsSupport.h"

#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/AgentSetupRows.h"
#include "Tessellon/App/Settings/PageActions.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using agents::AgentInfo;

AgentInfo agent(const char* id, const char* name)
{
    return {id, name, {id}, std::nullopt};
}

const std::vector<AgentInfo> everyAgent{agent("claude", "Claude Code"), agent("codex", "Codex"), agent("gemini", "Gemini CLI"),
    agent("opencode", "OpenCode"), agent("cursor", "Cursor"), agent("copilot", "Copilot")};

// The words a POSIX shell makes of a command line, with the agent's program standing in as a
// function that prints what it was given.
std::vector<std::string> shellWords(const QString& line)
{
    const QString program = line.section(u' ', 0, 0);
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), program + QStringLiteral("() { printf '%s\\0' \"$@\"; }\n") + line});
    EXPECT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    std::vector<std::string> words;
    const QByteArray out = shell.readAllStandardOutput();
    for (const QByteArray& word : out.split('\0'))
        words.push_back(word.toStdString());
    words.pop_back(); // after the last separator
    return words;
}

struct PathCase {
    const char* name;
    std::string path;
    bool bare; // stands in the command line without quotes
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLines : public ::testing::TestWithParam<PathCase> {};

TEST_P(CommandLines, ShellSplitsThemIntoTheServerWords)
{
    const auto& c = GetParam();
    const auto entries = setupEntries(everyAgent, c.path);
    const std::vector<std::string> server{c.path, "mcp", "--widgets"};
    std::map<std::string, std::vector<std::string>> expected{
        {"claude", {"mcp", "add", "--scope", "user", "tessellon", "--"}},
        {"codex", {"mcp", "add", "tessellon", "--"}},
        {"gemini", {"mcp", "add", "--scope", "user", "tessellon"}},
    };
    int commands = 0;
    for (const auto& entry : entries) {
        const auto* command = std::get_if<agents::MCPCommand>(&entry.setup);
        if (!command)
            continue;
        ++commands;
        auto words = expected.at(entry.agent.id);
        words.insert(words.end(), server.begin(), server.end());
        EXPECT_EQ(shellWords(QString::fromStdString(command->line)), words) << command->line;
        EXPECT_EQ(command->line.find(" " + c.path + " mcp --widgets") != std::string::npos, c.bare) << command->line;
        EXPECT_EQ(setupText(entry.setup), QString::fromStdString(command->line));
        EXPECT_EQ(setupHint(entry.setup), QStringLiteral("Run the command in a terminal"));
    }
    EXPECT_EQ(commands, 3);
}

INSTANTIATE_TEST_SUITE_P(AgentSetup, CommandLines,
    ::testing::Values(PathCase{"plain", "/usr/local/bin/tessellon", true},
        PathCase{"otherScripts", "/home/zoë/приложения/tessellon", true},
        PathCase{"space", "/home/al/My Tools/tessellon", false},
        PathCase{"spaceAndQuote", "/home/al/it's mine/tessellon", false},
        PathCase{"shellCharacters", "/opt/$HOME`id`;rm -rf ~/*\\x\"y", false},
        PathCase{"newline", "/opt/two\nlines/tessellon", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AgentSetup, EntriesFollowTheDetectedOrderAndSkipAgentsWithoutOne)
{
    std::vector<std::string> ids;
    for (const auto& entry : setupEntries(everyAgent, "/bin/tessellon"))
        ids.push_back(entry.agent.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"claude", "codex", "gemini", "opencode", "cursor"}));
    EXPECT_TRUE(setupEntries({agent("copilot", "Copilot")}, "/bin/tessellon").empty());
    EXPECT_TRUE(setupEntries(everyAgent, std::nullopt).empty()) << "no rows without the executable's path";
}

TEST(AgentSetup, ConfigEntriesArePrettyJSONWithSortedKeysAndBareSlashes)
{
    const auto entries = setupEntries({agent("opencode", "OpenCode"), agent("cursor", "Cursor")}, "/opt/My Tools/tessellon");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(setupText(entries[0].setup).toStdString(), R"({
  "mcp" : {
    "tessellon" : {
      "command" : [
        "/opt/My Tools/tessellon",
        "mcp",
        "--widgets"
      ],
      "type" : "local"
    }
  }
})");
    EXPECT_EQ(setupText(entries[1].setup).toStdString(), R"({
  "mcpServers" : {
    "tessellon" : {
      "args" : [
        "mcp",
        "--widgets"
      ],
      "command" : "/opt/My Tools/tessellon"
    }
  }
})");
    EXPECT_EQ(setupHint(entries[0].setup), QStringLiteral("Add the entry to ~/.config/opencode/opencode.json"));
    EXPECT_EQ(setupHint(entries[1].setup), QStringLiteral("Add the entry to ~/.cursor/mcp.json"));
}

TEST(AgentSetup, AnEntryWithoutJSONFormCopiesNothing)
{
    const agents::MCPSetup broken = agents::MCPConfig{"~/x.json", core::JSONValue(std::numeric_limits<double>::infinity())};
    EXPECT_EQ(setupText(broken), QString());
}

TEST(AgentSetup, CopyPutsTheTextOnTheClipboardAndReadsCopiedForTwoSeconds)
{
    tessellon::testing::application();
    platform::FakeClipboard clipboard;
    clipboard.copy(QStringLiteral("before"), QStringLiteral("org.other.App"));
    const auto entries = setupEntries({agent("gemini", "Gemini CLI")}, "/opt/A B/tessellon");
    SetupRow row(entries[0].agent, std::nullopt, entries[0].setup, clipboard);
    EXPECT_EQ(row.toolTip(), QStringLiteral("gemini mcp add --scope user tessellon '/opt/A B/tessellon' mcp --widgets"));
    EXPECT_EQ(row.copied(), std::nullopt);
    EXPECT_EQ(row.copyButton().text(), QStringLiteral("Copy"));

    row.copyButton().click();
    EXPECT_EQ(clipboard.pastedText(), row.text());
    EXPECT_EQ(row.copied(), true);
    EXPECT_EQ(row.copyButton().text(), QStringLiteral("Copied"));
    EXPECT_TRUE(waitFor([&] { return row.copied() == false; }, 4000));
    EXPECT_EQ(row.copyButton().text(), QStringLiteral("Copy"));
}

TEST(AgentSetup, BlockListsRowsWithADividerBetweenNeighboursAndHidesWhenEmpty)
{
    tessellon::testing::application();
    platform::FakeClipboard clipboard;
    AgentSetupBlock block("/bin/tessellon", [](const std::string&) { return std::nullopt; }, clipboard);
    block.setAgents({agent("gemini", "Gemini CLI"), agent("copilot", "Copilot"), agent("opencode", "OpenCode"), agent("cursor", "Cursor")});
    EXPECT_FALSE(block.isHidden());
    EXPECT_EQ(block.rows().size(), 3u);
    EXPECT_EQ(block.dividers(), 2);
    block.setAgents({agent("copilot", "Copilot")});
    EXPECT_TRUE(block.isHidden()) << "not even the heading shows";
    EXPECT_TRUE(block.rows().empty());
}

TEST(PageActions, HomeFolderShowsAsTildeOnlyAtTheStartOfThePath)
{
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    for (const Case& c : {
             Case{"/home/al/projects/x", "/home/al", "~/projects/x"},
             Case{"/home/al", "/home/al", "~"},
             Case{"/home/al/", "/home/al", "~/"},
             Case{"/home/alice/x", "/home/al", "/home/alice/x"},
             Case{"/home/alice", "/home/al", "/home/alice"},
             Case{"/srv/home/al/x", "/home/al", "/srv/home/al/x"},
             Case{"/data/home/al/home/al", "/home/al", "/data/home/al/home/al"},
             Case{"/home/al/x", "/home/al/", "~/x"},
             Case{"/etc", "/", "/etc"},
         })
        EXPECT_EQ(homeAbbreviated(QString::fromUtf8(c.path), QString::fromUtf8(c.home)), QString::fromUtf8(c.shown))
            << c.path << " with home " << c.home;
}

TEST(PageActions, InstallGuidesOpenOnlyHttpsAddresses)
{
    struct Case {
        std::optional<std::string> guide;
        bool opens;
    };
    for (const Case& c : {
             Case{"https://nodejs.org/en/download", true},
             Case{"https://docs.claude.com/en/docs/claude-code/setup", true},
             Case{"http://nodejs.org/en/download", false},
             Case{"file:///etc/passwd", false},
             Case{"javascript:alert(1)", false},
             Case{"https:///no-host", false},
             Case{"", false},
             Case{std::nullopt, false},
         }) {
        platform::FakeApplications opener;
        EXPECT_EQ(openInstallGuide(opener, c.guide), c.opens) << c.guide.value_or("(none)");
        EXPECT_EQ(opener.opened().size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(opener.opened().front(), QUrl(QString::fromStdString(*c.guide)));
        }
    }
}

} // namespace
} // namespace tessellon::app::testing
