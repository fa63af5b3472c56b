// SPDX-License-Identifier: MIT
// The executable and its two modules: which copy runs, what a module of another build, a broken
// or a missing one says, and an update that brings new modules.
#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/Updates/UpdateArchive.h"
#include "TessellonCore/Modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

// A release tree as the README's commands make it (tar of bin, lib and share), with this build's
// executable and stand-ins for its modules.
fs::path releaseArchive(const TemporaryFolder& work, const std::vector<std::string>& leaveOut = {})
{
    const auto stage = work / "stage";
    const std::vector<std::pair<fs::path, std::string>> files{{TESSELLON_EXECUTABLE, "bin/tessellon"},
        {standIns / "app-installed.so", (moduleFolder / "tessellon-app.so").string()},
        {standIns / "screen-same.so", (moduleFolder / "libtessellon-screen.so").string()}};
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

} // namespace
