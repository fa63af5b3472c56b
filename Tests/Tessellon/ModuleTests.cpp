// SPDX-License-Identifier: MIT
// The executable and its two modules: which copy runs, what a module of another build, a broken
// or a missing one says, an update that brings new modules, and a launch whose data folder cannot be made.
#include "Support/ChildProcess.h"
#include "Support/Programs.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/Updates/UpdateArchive.h"
#include "TessellonCore/Modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <elf.h>

namespace fs = std::filesystem;
using tessellon::testing::runProcess;
using tessellon::testing::TemporaryFolder;
namespace UpdateArchive = tessellon::app::UpdateArchive;

namespace {

const fs::path standIns = TESSELLON_STAND_INS;
const fs::path moduleFolder = TESSELLON_MODULE_FOLDER;

void place(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::string contents(const fs::path& file)
{
    std::ostringstream out;
    out << std::ifstream(file, std::ios::binary).rdbuf();
    return out.str();
}

// An installed prefix with a copy of the real executable in bin/.
struct Prefix {
    TemporaryFolder folder;
    fs::path bin = folder / "bin";
    fs::path lib = folder.path() / moduleFolder;
    Prefix() { place(TESSELLON_EXECUTABLE, bin / "tessellon"); }
    tessellon::testing::ProcessResult runTessellon(const std::vector<std::string>& arguments = {}, const std::string& input = {})
    {
        std::vector<std::string> argv{(bin / "tessellon").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProcess(argv, input);
    }
};

struct LayoutCase {
    const char* name;
    const char* beside;    // stand-in beside the executable, or none
    const char* installed; // stand-in in the library folder, or none
    int status;
    std::vector<std::string> says; // on standard output when it ran, else on standard error
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ModuleLayout, RunsTheModuleOfThisBuildAndSaysWhyNoneRan)
{
    const auto& c = GetParam();
    Prefix prefix;
    const auto put = [](const char* standIn, const fs::path& to) {
        if (!standIn)
            return;
        if (std::string(standIn) == "broken") {
            fs::create_directories(to.parent_path());
            std::ofstream(to) << "not a module\n";
            return;
        }
        place(standIns / (std::string("app-") + standIn + ".so"), to);
    };
    put(c.beside, prefix.bin / "tessellon-app.so");
    put(c.installed, prefix.lib / "tessellon-app.so");

    const auto result = prefix.runTessellon({"--background"});
    EXPECT_EQ(result.exitCode, c.status) << result.out << result.err;
    auto text = c.status == 0 ? result.out : result.err;
    for (auto expected : c.says) {
        for (const auto& [name, value] : {std::pair{std::string("BIN"), prefix.bin.string()},
                 std::pair{std::string("LIB"), prefix.lib.string()}, std::pair{std::string("THIS"), std::string(tessellon::core::buildIdentity())}}) {
            for (auto at = expected.find(name); at != std::string::npos; at = expected.find(name, at + value.size()))
                expected.replace(at, name.size(), value);
        }
        EXPECT_NE(text.find(expected), std::string::npos) << "expected: " << expected << "\ngot: " << text;
    }
}

const std::string anotherBuild = "it is from another build of Tessellon (0.0.1 (commit another)) than this program (THIS)";

INSTANTIATE_TEST_SUITE_P(Executable, ModuleLayout,
    ::testing::Values(LayoutCase{"BesideWins", "beside", "installed", 0, {"stand-in beside ran"}},
        LayoutCase{"InstalledOnly", nullptr, "installed", 0, {"stand-in installed ran"}},
        LayoutCase{"AnotherBuildBesideIsPassedOver", "other", "installed", 0, {"stand-in installed ran"}},
        LayoutCase{"AnotherBuildIsRefused", nullptr, "other", 1,
            {"the application module tessellon-app.so could not be loaded", "BIN/tessellon-app.so: not there",
                "LIB/tessellon-app.so: " + anotherBuild}},
        LayoutCase{"NoneSaysWhereItLooked", nullptr, nullptr, 1,
            {"BIN/tessellon-app.so: not there", "LIB/tessellon-app.so: not there"}},
        LayoutCase{"BrokenGivesTheLoadersError", "broken", nullptr, 1, {"BIN/tessellon-app.so: BIN/tessellon-app.so: "}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Executable, NeitherModeCanBeDumped)
{
    Prefix prefix;
    place(standIns / "app-beside.so", prefix.bin / "tessellon-app.so");
    const auto application = prefix.runTessellon();
    EXPECT_NE(application.out.find("stand-in beside ran, dumpable 0"), std::string::npos) << application.out << application.err;

    // The tool server's screen tools load their module into it on the first call.
    place(standIns / "screen-same.so", prefix.bin / "libtessellon-screen.so");
    const auto server = prefix.runTessellon({"mcp"},
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"screenshot","arguments":{}}})"
        "\n");
    EXPECT_NE(server.out.find("stand-in screen ran, dumpable 0"), std::string::npos) << server.out << server.err;
}

TEST(Executable, ScreenModuleOfAnotherBuildIsRefused)
{
    Prefix prefix;
    place(standIns / "screen-other.so", prefix.bin / "libtessellon-screen.so");
    const auto server = prefix.runTessellon({"mcp"}, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"read_screen","arguments":{}}})"
                                            "\n");
    EXPECT_EQ(server.out.find("stand-in screen ran"), std::string::npos) << server.out;
    EXPECT_NE(server.out.find("the screen tools aren't installed with this copy of Tessellon"), std::string::npos) << server.out;
    EXPECT_NE(server.out.find("libtessellon-screen.so: it is from another build of Tessellon (0.0.1 (commit another)) than this program ("
                  + std::string(tessellon::core::buildIdentity()) + ")"),
        std::string::npos)
        << server.out;
}

// The libraries the loader opens with `file`, from its dynamic section.
std::vector<std::string> neededLibraries(const fs::path& file)
{
    const std::string bytes = contents(file);
    const auto at = [&](std::size_t offset, std::size_t size) {
        if (offset > bytes.size() || size > bytes.size() - offset)
            throw std::runtime_error(file.string() + ": cut short");
        return bytes.data() + offset;
    };
    Elf64_Ehdr header;
    std::memcpy(&header, at(0, sizeof header), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(file.string() + ": not a 64-bit ELF file");
    const auto section = [&](std::size_t index) {
        Elf64_Shdr found;
        std::memcpy(&found, at(header.e_shoff + index * header.e_shentsize, sizeof found), sizeof found);
        return found;
    };
    std::vector<std::string> needed;
    for (std::size_t index = 0; index < header.e_shnum; ++index) {
        const Elf64_Shdr dynamic = section(index);
        if (dynamic.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (std::size_t offset = 0; offset + sizeof(Elf64_Dyn) <= dynamic.sh_size; offset += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, at(dynamic.sh_offset + offset, sizeof entry), sizeof entry);
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_NEEDED)
                needed.emplace_back(at(strings.sh_offset + entry.d_un.d_val, 1));
        }
    }
    return needed;
}

// What only some features use (archives, calendars, update signatures) is opened on first use:
// loading it with the module delayed every launch's first frame.
TEST(Executable, ApplicationModuleLeavesLibrariesOfRareFeaturesForTheirFirstUse)
{
    const fs::path module = TESSELLON_APP_MODULE_FILE;
    if (!fs::exists(module))
        GTEST_SKIP() << "this build has no application module";
    const auto needed = neededLibraries(module);
    ASSERT_NE(std::find(needed.begin(), needed.end(), "libQt6Widgets.so.6"), needed.end()) << "the dynamic section was not read";
    for (const std::string later : {"libarchive.so", "libical.so", "libsodium.so"}) {
        for (const auto& library : needed)
            EXPECT_NE(library.rfind(later, 0), 0U) << module << " needs " << library;
    }
}

// A release tree as the README's commands make it (tar of bin, lib and share), with this build's
// executable and stand-ins for its modules.
fs::path releaseArchive(const TemporaryFolder& work, const std::vector<std::string>& leaveOut = {})
{
    const auto stage = work / "stage";
    const std::vector<std::pair<fs::path, std::string>> files{{TESSELLON_EXECUTABLE, "bin/tessellon"},
        {standIns / "app-installed.so", (moduleFolder / "tessellon-app.so").string()},
        {standIns / "screen-same.so", (moduleFolder / "libtessellon-screen.so").string()},
        {TESSELLON_EXECUTABLE, (moduleFolder / "tessellon-keeper").string()}};
    for (const auto& [from, to] : files) {
        if (std::find(leaveOut.begin(), leaveOut.end(), to) == leaveOut.end())
            place(from, stage / to);
    }
    fs::create_directories(stage / "share/tessellon");
    std::ofstream(stage / "share/tessellon/CHANGELOG.md") << "## 9.9.9\n- New\n";
    const auto archive = work / "tessellon.tar.gz";
    const auto tar = runProcess({"/usr/bin/tar", "-C", stage.string(), "-czf", archive.string(), "bin", "lib", "share"}, "");
    EXPECT_EQ(tar.exitCode, 0) << tar.err;
    return archive;
}

TEST(UpdateArchive, NewModulesAreInstalledAndRun)
{
    TemporaryFolder work;
    Prefix prefix;
    // The old version: its own module, of another build than the update's executable.
    place(standIns / "app-other.so", prefix.lib / "tessellon-app.so");

    UpdateArchive::unpack(releaseArchive(work), work / "tree");
    UpdateArchive::install(work / "tree", prefix.folder.path());

    const auto result = prefix.runTessellon();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("stand-in installed ran"), std::string::npos) << result.out << result.err;
    EXPECT_TRUE(fs::exists(prefix.lib / "libtessellon-screen.so"));
    EXPECT_FALSE(fs::exists(work / "tree.replaced"));
}

TEST(UpdateArchive, RefusesArchivesWithoutTheModulesOrWithOtherLibraries)
{
    struct Case {
        const char* name;
        std::vector<std::string> leaveOut;
        const char* extra; // a file added under the stage
        const char* says;
    };
    const std::vector<Case> cases{
        {"no application module", {(moduleFolder / "tessellon-app.so").string()}, nullptr, "lacks the modules"},
        {"no screen module", {(moduleFolder / "libtessellon-screen.so").string()}, nullptr, "lacks the modules"},
        {"no script keeper", {(moduleFolder / "tessellon-keeper").string()}, nullptr, "tessellon-keeper program"},
        {"another library", {}, "lib/libc.so.6", "outside bin, share and"},
        {"beside the module folder", {}, "lib/tessellon-other/x.so", "outside bin, share and"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder work;
        if (c.extra) {
            fs::create_directories((work / "stage" / c.extra).parent_path());
            std::ofstream(work / "stage" / c.extra) << "x";
        }
        const auto archive = releaseArchive(work, c.leaveOut);
        try {
            UpdateArchive::unpack(archive, work / "tree");
            ADD_FAILURE() << "unpacked";
        } catch (const UpdateArchive::Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

TEST(UpdateArchive, InstallThatStopsHalfWayPutsTheOldModulesBack)
{
    TemporaryFolder work;
    Prefix prefix;
    place(standIns / "app-other.so", prefix.lib / "tessellon-app.so");
    const auto oldModule = contents(prefix.lib / "tessellon-app.so");
    UpdateArchive::unpack(releaseArchive(work), work / "tree");
    // The executable, which goes last, can't be written.
    fs::remove(prefix.bin / "tessellon");
    fs::create_directories(prefix.bin / "tessellon" / "in-the-way");

    EXPECT_THROW(UpdateArchive::install(work / "tree", prefix.folder.path()), UpdateArchive::Error);
    EXPECT_EQ(contents(prefix.lib / "tessellon-app.so"), oldModule);
    EXPECT_FALSE(fs::exists(prefix.lib / "libtessellon-screen.so"));
    EXPECT_FALSE(fs::exists(prefix.folder / "share/tessellon/CHANGELOG.md"));
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The application of this build started as a login item (settings of an onboarded user) in a home
// of its own; ended with SIGKILL if the test did not end it.
class LoginLaunch {
public:
    explicit LoginLaunch(const fs::path& data)
    {
        home.write("config/tessellon/settings.json", R"({"onboarded": true})");
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (output < 0)
            throw std::runtime_error("no log file");
        m_pid = tessellon::testing::spawnProcess({TESSELLON_EXECUTABLE, "--background"},
            {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "QT_QPA_PLATFORM=xcb"},
            -1, output, output);
        ::close(output);
    }
    ~LoginLaunch()
    {
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            ended(std::chrono::seconds(10));
        }
    }

    // The wait status once the process has ended, within the time given.
    std::optional<int> ended(std::chrono::seconds within)
    {
        waitFor([this] {
            int status = 0;
            if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            return m_status.has_value();
        }, within);
        return m_status;
    }
    std::string output() { return contents(log); }

    TemporaryFolder home;

private:
    fs::path log = home / "log";
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

std::string displayAndBusMissing()
{
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return "needs an X display and a session bus of its own (run under xvfb-run dbus-run-session)";
    return {};
}

// A mistyped option or page, or the editor without its widget, is said and ends the launch, before any display or running instance
// is looked for (here there is none to be found: it would fail for that instead).
TEST(Executable, AnUnknownOptionOrPageIsSaidAndTheLaunchFails)
{
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"--bogus"}, "tessellon: unknown option --bogus.\n"},
        {{"--background", "--show", "privcy"}, "tessellon: 'privcy' is not a page; the pages are today,"},
        {{"--show", "widget"}, "tessellon: --show widget needs the widget to edit.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{TESSELLON_EXECUTABLE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runProcess(argv, "",
            {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
        EXPECT_EQ(result.exitCode, 2) << c.arguments.front() << ": " << result.err;
        EXPECT_EQ(result.err.rfind(c.said, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("Try 'tessellon --help'"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// --help names every page that --show takes: the list the refusal gives.
TEST(Executable, HelpNamesEveryPage)
{
    const std::vector<std::string> env{"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY=",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    const auto refusal = runProcess({TESSELLON_EXECUTABLE, "--show", "nopage"}, "", env);
    const std::string lead = "the pages are ";
    const auto from = refusal.err.find(lead);
    const auto to = refusal.err.find('.', from);
    ASSERT_NE(from, std::string::npos) << refusal.err;
    ASSERT_NE(to, std::string::npos) << refusal.err;
    const auto help = runProcess({TESSELLON_EXECUTABLE, "--help"}, "", env);
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const auto option = help.out.find("--show PAGE");
    const auto nextOption = help.out.find("\n  -", option);
    ASSERT_NE(option, std::string::npos) << help.out;
    const std::string shown = help.out.substr(option, nextOption - option);
    std::string pages = refusal.err.substr(from + lead.size(), to - from - lead.size());
    std::size_t start = 0;
    int named = 0;
    while (start < pages.size()) {
        auto end = pages.find(", ", start);
        if (end == std::string::npos)
            end = pages.size();
        const std::string page = pages.substr(start, end - start);
        std::size_t at = shown.find(page);
        // A whole word, not part of a longer one (widget in widgets).
        while (at != std::string::npos && std::isalpha(static_cast<unsigned char>(shown[at + page.size()])))
            at = shown.find(page, at + 1);
        EXPECT_NE(at, std::string::npos) << page << " is missing from --help";
        ++named;
        start = end + 2;
    }
    EXPECT_GT(named, 10);
}

// A data folder that cannot be made is said in the application's alert, not a crash; once the
// alert is closed, the launch fails.
TEST(Application, DataFolderThatCannotBeMadeIsSaidAndTheLaunchFails)
{
    if (const auto missing = displayAndBusMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    if (const auto missing = tessellon::testing::missingPrograms({"/usr/bin/xdotool"}); !missing.empty())
        FAIL() << missing;
    TemporaryFolder blocked;
    const fs::path data = blocked.write("data", "a file where the data folder goes");
    LoginLaunch launch(data);

    // Visible windows only: xdotool compares names regardless of case, and Qt's hidden leader
    // window is called "tessellon".
    std::string alert;
    waitFor([&] {
        if (launch.ended(std::chrono::seconds(0)))
            return true;
        std::istringstream found(runProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Tessellon$"}, {}).out);
        return static_cast<bool>(found >> alert);
    }, std::chrono::seconds(60));
    ASSERT_FALSE(alert.empty()) << "no alert: " << launch.output();
    // The island shows before the database is opened; a launch that fails puts it away.
    EXPECT_EQ(runProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Tessellon Island$"}, {}).out, "")
        << "the island shows beside the alert";
    runProcess({"/usr/bin/xdotool", "windowfocus", "--sync", alert, "key", "Return"}, {});
    const auto status = launch.ended(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "it did not end once the alert was closed: " << launch.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status << ": " << launch.output();
}

} // namespace
