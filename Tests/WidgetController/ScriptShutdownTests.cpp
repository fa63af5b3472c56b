// SPDX-License-Identifier: MIT
// The real application with a widget script running (a long foreground command, a background
// job and a child that left the session with setsid), on an X server and a session bus of its
// own: quitting ends it at once and takes all the script started along, and so does killing the
// application outright; the launcher of the runs' keepers goes too.
#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessellon::widgets {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::optional<pid_t> readPid(const std::filesystem::path& file)
{
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0)
        return pid;
    return std::nullopt;
}

// A process that runs and is not a zombie.
bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::optional<pid_t> parentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    const auto close = line.rfind(')');
    char state = 0;
    long parent = 0;
    if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
        return std::nullopt;
    return static_cast<pid_t>(parent);
}

// The application's launcher of keepers: the oldest of its children that run the keeper program
// (every keeper is forked from it, so is younger).
std::optional<pid_t> launcherOf(pid_t application)
{
    std::optional<pid_t> oldest;
    unsigned long long oldestStart = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(tessellon-keepe)") == std::string::npos || parentOf(pid) != application)
            continue;
        // The start time is the 22nd field, the 20th after the name.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 0; i < 19 && fields >> field; ++i) {
        }
        unsigned long long start = 0;
        if (fields >> start && (!oldest || start < oldestStart)) {
            oldest = pid;
            oldestStart = start;
        }
    }
    return oldest;
}

// Whether any process of the group is left. This test process is the subreaper of everything it
// starts, so orphans of the group become its children and are reaped here, as init would.
bool groupLeft(pid_t group)
{
    int status = 0;
    while (::waitpid(-group, &status, WNOHANG) > 0) {
    }
    return ::kill(-group, 0) == 0;
}

// The time the process's main thread has waited for a processor while ready to run (its
// scheduler statistics); nothing once it is gone.
std::optional<std::chrono::nanoseconds> waitedForProcessor(pid_t pid)
{
    std::ifstream statistics("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (statistics >> running >> waiting)
        return std::chrono::nanoseconds(waiting);
    return std::nullopt;
}

template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition done)
{
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ScriptShutdown : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const auto data = home / "data";
        home.write("config/tessellon/settings.json", R"({"onboarded": true})");
        // The foreground command and a background job that holds no pipe of ours.
        home.write("data/Tessellon/widgets/slow/widget.json", R"({"id": "slow", "initial": "main", "states": {
            "main": {"compact": {"leading": {"text": "slow"}}, "on_enter": [{"run": "slow.sh"}]}}})");
        home.write("data/Tessellon/widgets/slow/slow.sh",
                   "echo $$ > \"$TESSELLON_STORAGE/group\"\n"
                   "sleep 1000 >/dev/null 2>&1 &\n"
                   "echo $! > \"$TESSELLON_STORAGE/job.new\"\n"
                   "setsid sleep 1000 </dev/null >/dev/null 2>&1 &\n"
                   "echo $! > \"$TESSELLON_STORAGE/escaped\"\n"
                   "mv \"$TESSELLON_STORAGE/job.new\" \"$TESSELLON_STORAGE/job\"\n"
                   "sleep 600\n");
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        storage = data / "Tessellon/widget-data/slow";
        const std::vector<std::string> environment{
            "XDG_DATA_HOME=" + data.string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
            "HOME=" + home.path().string(),
            "QT_QPA_PLATFORM=xcb",
        };
        session = tessellon::testing::spawnProcess({TESSELLON_WITH_XVFB, "-s", "-screen 0 1280x800x24", "dbus-run-session", "--",
                                                     TESSELLON_EXECUTABLE, "--background", "--preview", "slow", "main"},
                                                    environment, -1, -1, -1);
        ASSERT_TRUE(within(30s, [&] { return readPid(storage / "job").has_value(); })) << "the widget's script did not start";
        job = *readPid(storage / "job");
        escaped = readPid(storage / "escaped").value_or(-1);
        // The script's shell, its parent, the run's keeper (which leads the group), the application.
        const auto shellParent = parentOf(*readPid(storage / "group"));
        ASSERT_TRUE(shellParent);
        const auto keeper = parentOf(*shellParent);
        ASSERT_TRUE(keeper);
        group = *keeper;
        const auto parent = parentOf(group);
        ASSERT_TRUE(parent);
        application = *parent;
        ASSERT_TRUE(alive(application) && alive(group) && alive(job) && alive(escaped));
        const auto found = launcherOf(application);
        ASSERT_TRUE(found && *found != group) << "the runner's launcher";
        launcher = *found;
    }

    void TearDown() override
    {
        // Whatever a failed test left behind.
        if (group > 0)
            ::kill(-group, SIGKILL);
        if (escaped > 0)
            ::kill(escaped, SIGKILL);
        if (application > 0)
            ::kill(application, SIGKILL);
        if (launcher > 0)
            ::kill(launcher, SIGKILL);
        // With the application gone the session ends by itself, and its X server's runner then
        // ends the server; a SIGTERM to the runner passes on to the session.
        if (session > 0 && !within(10s, [&] { return ::waitpid(session, nullptr, WNOHANG) == session; })) {
            ::kill(session, SIGTERM);
            ::waitpid(session, nullptr, 0);
        }
        if (group > 0)
            within(2s, [&] { return !groupLeft(group); });
        endOrphans();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Whatever of the session outlived its parent (an X server, a bus) became a child of this
    // process, the subreaper: a test ends what it started.
    static void endOrphans()
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const auto pid = static_cast<pid_t>(std::stol(name));
            if (parentOf(pid) == ::getpid())
                ::kill(pid, SIGTERM);
        }
        within(3s, [] { return ::waitpid(-1, nullptr, WNOHANG) < 0; });
    }

    tessellon::testing::TemporaryFolder home;
    std::filesystem::path storage;
    pid_t session = -1;
    pid_t application = -1;
    pid_t group = -1;
    pid_t job = -1;
    pid_t escaped = -1; // left the script's session
    pid_t launcher = -1; // starts the runs' keepers
};

TEST_F(ScriptShutdown, QuittingWithAScriptRunningEndsWithinASecondAndLeavesNothingOfItsGroup)
{
    // A second of the quit's own time: the time it took less the time the application's main
    // thread waited for a processor, which a loaded machine stretches and a wait for the script
    // (its end, its watchdog, its grace, its drain) does not.
    const auto waitedBefore = waitedForProcessor(application).value_or(std::chrono::nanoseconds(0));
    auto waited = waitedBefore;
    const auto asked = Clock::now();
    ASSERT_EQ(::kill(application, SIGTERM), 0);
    const bool ended = within(30s, [&] {
        if (const auto now = waitedForProcessor(application))
            waited = *now;
        return !alive(application);
    });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    const auto own = std::chrono::duration_cast<std::chrono::milliseconds>(took - (waited - waitedBefore));
    std::printf("quitting with a script running took %lld ms, %lld ms of it its own\n", static_cast<long long>(took.count()),
                static_cast<long long>(own.count()));
    ASSERT_TRUE(ended) << "still running 30 s after SIGTERM";
    EXPECT_LT(own, 1s);
    EXPECT_TRUE(within(10s, [&] { return !groupLeft(group); })) << "a process of the script's group is left";
    EXPECT_TRUE(within(10s, [&] { return !alive(job); }));
    EXPECT_TRUE(within(10s, [&] { return !alive(escaped); })) << "the child that left the session outlived the application";
    EXPECT_TRUE(within(10s, [&] { return !alive(launcher); })) << "the launcher outlived the application";
}

TEST_F(ScriptShutdown, KillingTheApplicationLeavesNoScript)
{
    ASSERT_EQ(::kill(application, SIGKILL), 0);
    EXPECT_TRUE(within(10s, [&] { return !groupLeft(group); })) << "the script outlived the application";
    EXPECT_TRUE(within(10s, [&] { return !alive(job); }));
    EXPECT_TRUE(within(10s, [&] { return !alive(escaped); })) << "the child that left the session outlived the application";
    EXPECT_TRUE(within(10s, [&] { return !alive(launcher); })) << "the launcher outlived the application";
}

} // namespace
} // namespace tessellon::widgets
