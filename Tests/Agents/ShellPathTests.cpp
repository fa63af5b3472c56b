// SPDX-License-Identifier: MIT
#include "Agents/ShellPath.h"

#include "PeerSupport.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

using namespace tessellon::agents;
using tessellon::testing::TemporaryFolder;

namespace {

struct OutputCase {
    const char* name;
    std::string output;
    std::optional<std::string> path;
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputTable : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputTable, TakesTextBetweenFirstMarkers)
{
    EXPECT_EQ(shellPath(GetParam().output), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(ShellPath, OutputTable,
    ::testing::Values(
        OutputCase{"GreetingBefore", "Hello!\nLast login: today\n__PATH__/a:/b__PATH__", "/a:/b"},
        OutputCase{"FirstPairWins", "__PATH__/a__PATH__ __PATH__/b__PATH__", "/a"},
        OutputCase{"EmptyBetweenMarkers", "__PATH____PATH__", std::nullopt},
        OutputCase{"NoMarkers", "/usr/bin:/bin", std::nullopt},
        OutputCase{"OneMarker", "__PATH__/a", std::nullopt},
        OutputCase{"LineBreakSkipsToLaterPair", "__PATH__x\n__PATH__/c__PATH__", "/c"},
        OutputCase{"LineSeparatorIsALineBreak", "__PATH__x\u2028y__PATH__", std::nullopt},
        OutputCase{"Empty", "", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ShellChoiceCase {
    const char* name;
    const char* variable;
    std::optional<std::string> password;
    std::string shell;
};

void PrintTo(const ShellChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShellChoiceTable : public ::testing::TestWithParam<ShellChoiceCase> {};

TEST_P(ShellChoiceTable, ChoosesTheLoginShell)
{
    EXPECT_EQ(chooseLoginShell(GetParam().variable, GetParam().password), GetParam().shell);
}

INSTANTIATE_TEST_SUITE_P(ShellPath, ShellChoiceTable,
    ::testing::Values(
        ShellChoiceCase{"Variable", "/bin/zsh", "/bin/bash", "/bin/zsh"},
        ShellChoiceCase{"EmptyVariableFallsToPasswordDatabase", "", "/bin/bash", "/bin/bash"},
        ShellChoiceCase{"NoVariable", nullptr, "/bin/fish", "/bin/fish"},
        ShellChoiceCase{"NothingKnown", nullptr, std::nullopt, "/bin/sh"},
        ShellChoiceCase{"EmptyPasswordShell", "", "", "/bin/sh"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Fake login shells: each is run with "-i", "-l", "-c" and the probe's command line.
struct ProbeCase {
    const char* name;
    std::string script; // body of a /bin/sh script; $4 is the probe's command line
    std::string found;  // what the shell reports, before the agent folders are added
};

void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProbeTable : public ::testing::TestWithParam<ProbeCase> {};

std::string completed(const std::string& found, const std::string& home)
{
    std::vector<std::string> parts;
    std::string joined = found;
    for (const auto& folder : agentFolders(home)) {
        if (("::" + found + ":").find(":" + folder + ":") != std::string::npos)
            continue;
        if (!joined.empty())
            joined += ':';
        joined += folder;
    }
    return joined;
}

TEST_P(ProbeTable, ProbesWithinTheLimit)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto shell = folder.write("shell", "#!/bin/sh\n" + c.script + "\n");
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    const std::string home = (folder / "home").string();

    const auto started = std::chrono::steady_clock::now();
    const std::string path = loginShellPath({home, shell.string(), std::chrono::milliseconds(700)});
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(path, completed(c.found, home));
    // Well under the 30 s the shells hang for, with room for a loaded two-core machine.
    EXPECT_LT(took, std::chrono::seconds(10));
}

INSTANTIATE_TEST_SUITE_P(ShellPath, ProbeTable,
    ::testing::Values(
        ProbeCase{"RunsTheCommandLine",
            R"([ "$1 $2 $3" = "-i -l -c" ] || exit 1
echo "Welcome back"
PATH="/from/shell::/usr/bin:/opt/x:/opt/x" exec /bin/sh -c "$4")",
            "/from/shell:/usr/bin:/opt/x:/opt/x"},
        ProbeCase{"HangsAfterPrinting", "printf '__PATH__/p__PATH__'; exec sleep 30", "/p"},
        ProbeCase{"BackgroundJobHoldsThePipe", "sleep 30 &\nprintf '__PATH__/q__PATH__'", "/q"},
        ProbeCase{"HangsWithoutPrinting", "exec sleep 30", ""},
        ProbeCase{"PrintsNoMarkers", "echo /usr/bin:/bin", ""},
        ProbeCase{"EmptyPath", "printf '__PATH____PATH__'", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ShellPath, JobLeftHoldingThePipeIsKilledAtTheLimit)
{
    TemporaryFolder folder;
    const auto pidFile = folder / "job.pid";
    const auto shell = folder.write("shell", "#!/bin/sh\nsleep 30 &\necho $! > '" + pidFile.string() + "'\nprintf '__PATH__/q__PATH__'\n");
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    loginShellPath({(folder / "home").string(), shell.string(), std::chrono::milliseconds(500)});

    pid_t job = 0;
    std::ifstream(pidFile) >> job;
    ASSERT_GT(job, 0);
    // Gone, or a zombie its new parent has not reaped yet.
    const auto gone = [&] {
        std::ifstream file("/proc/" + std::to_string(job) + "/stat");
        std::string stat;
        if (!std::getline(file, stat))
            return true;
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    };
    EXPECT_TRUE(tessellon::testing::eventually(gone, std::chrono::seconds(5)));
    ::kill(job, SIGKILL);
}

TEST(ShellPath, KeepsAPathThatHoldsEveryFolder)
{
    TemporaryFolder folder;
    const std::string home = (folder / "home").string();
    std::string all = "/own::/bin";
    for (const auto& f : agentFolders(home))
        all += ":" + f;
    const auto shell = folder.write("shell", "#!/bin/sh\nprintf '__PATH__%s__PATH__' '" + all + "'\n");
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    std::string expected = "/own:/bin";
    for (const auto& f : agentFolders(home))
        expected += ":" + f;
    EXPECT_EQ(loginShellPath({home, shell.string(), std::chrono::milliseconds(2000)}), expected);
}

TEST(ShellPath, UnusableShellGivesTheFoldersAlone)
{
    EXPECT_EQ(loginShellPath({"/home/x", "/nonexistent/shell", std::chrono::milliseconds(500)}), completed("", "/home/x"));
}

TEST(ShellPath, RealShellReportsItsPath)
{
    const std::string path = loginShellPath({"/home/x", "/bin/sh", std::chrono::milliseconds(5000)});
    EXPECT_NE(path, completed("", "/home/x")) << "the shell printed nothing";
    EXPECT_NE(path.find("/bin"), std::string::npos);
}

struct InstalledCase {
    const char* name;
    std::string program;
    std::string path; // "@" stands for the temporary folder
    bool installed;
};

void PrintTo(const InstalledCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstalledTable : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(InstalledTable, LooksForExecutableFiles)
{
    TemporaryFolder folder;
    const auto tool = folder.write("bin/tool", "#!/bin/sh\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    folder.write("bin/plain", "text");
    std::filesystem::create_directories(folder / "bin/folder");
    std::string path = GetParam().path;
    for (auto at = path.find('@'); at != std::string::npos; at = path.find('@'))
        path.replace(at, 1, folder.path().string());
    EXPECT_EQ(isInstalled(GetParam().program, path), GetParam().installed) << path;
}

INSTANTIATE_TEST_SUITE_P(ShellPath, InstalledTable,
    ::testing::Values(
        InstalledCase{"MissingFolderThenEmptyPieceThenFound", "tool", "@/none::@/bin", true},
        InstalledCase{"TrailingSlash", "tool", "@/bin/", true},
        InstalledCase{"NotExecutable", "plain", "@/bin", false},
        InstalledCase{"FolderIsNotAProgram", "folder", "@/bin", false},
        InstalledCase{"Missing", "other", "@/bin", false},
        InstalledCase{"EmptyPath", "tool", "", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
