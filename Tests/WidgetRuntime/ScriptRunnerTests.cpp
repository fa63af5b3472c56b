// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include "Agents/ChildProcess.h"

#include "Tessellon/Widgets/Runtime/KeeperProtocol.h"
#include "Tessellon/Widgets/Runtime/Processes.h"

#include "Support/TemporaryFolder.h"
#include "TessellonCore/DataPaths.h"
#include "Support/EventWait.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::widgets {
namespace {

using core::JSONValue;
using namespace std::chrono_literals;

struct NameCase {
    const char* key;
    const char* name;
};

TEST(ScriptRunnerEnvironment, NamesAKeyByUpperCasingAndFoldingOtherRuns)
{
    const NameCase cases[] = {
        {"score", "TESSELLON_SCORE"},
        {"next-meeting.title", "TESSELLON_NEXT_MEETING_TITLE"},
        {"café", "TESSELLON_CAF_"},
        {"-a", "TESSELLON__A"},
        {"a--b", "TESSELLON_A_B"},
        {"straße", "TESSELLON_STRASSE"},
        {"x9", "TESSELLON_X9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptRunner::variableName(c.key), c.name) << c.key;
}

TEST(ScriptRunnerEnvironment, CarriesScalarsAsTextAndEverythingInData)
{
    JSONValue::Object data{{"count", 3.0},       {"ratio", 0.25},     {"on", true},       {"name", "x"},
                           {"list", JSONValue::array({1})}, {"none", nullptr}, {"neg", -2.0}, {"zero", -0.0},
                           {"tiny", 0.00001},    {"small", 0.0001},   {"big", 1e15},      {"url", "a/b"}};
    const auto variables = ScriptRunner::environment(data);
    const std::pair<const char*, const char*> expected[] = {
        {"TESSELLON_COUNT", "3"}, {"TESSELLON_RATIO", "0.25"}, {"TESSELLON_ON", "true"},   {"TESSELLON_NAME", "x"},
        {"TESSELLON_NEG", "-2"},  {"TESSELLON_ZERO", "0"},     {"TESSELLON_TINY", "1e-05"}, {"TESSELLON_SMALL", "0.0001"},
        {"TESSELLON_BIG", "1000000000000000"}, {"TESSELLON_URL", "a/b"},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(variables.count(name)) << name;
        EXPECT_EQ(variables.at(name), value) << name;
    }
    EXPECT_FALSE(variables.count("TESSELLON_LIST"));
    EXPECT_FALSE(variables.count("TESSELLON_NONE"));
    const auto whole = JSONValue::parse(variables.at("TESSELLON_DATA"));
    ASSERT_TRUE(whole && whole->isObject());
    EXPECT_EQ(whole->object()->size(), data.size());
    EXPECT_NE(variables.at("TESSELLON_DATA").find("a\\/b"), std::string::npos);
}

TEST(ScriptRunnerEnvironment, EmptyDataGivesOnlyTheWholeData)
{
    const auto variables = ScriptRunner::environment({});
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables.at("TESSELLON_DATA"), "{}");
}

TEST(ScriptRunnerEnvironment, DataKeysNeverReplaceReservedNamesAndCollisionsResolveByKeyOrder)
{
    JSONValue::Object data{{"data", "mine"}, {"storage", "/elsewhere"}, {"tmp", "/tmp/x"}, {"a-b", "first"}, {"a_b", "second"}};
    const auto variables = ScriptRunner::environment(data);
    EXPECT_NE(variables.at("TESSELLON_DATA"), "mine");
    EXPECT_FALSE(variables.count("TESSELLON_STORAGE"));
    EXPECT_FALSE(variables.count("TESSELLON_TMP"));
    // "a-b" < "a_b" in byte order: the later key wins.
    EXPECT_EQ(variables.at("TESSELLON_A_B"), "second");
}

TEST(ScriptRunnerEnvironment, LargeValuesStayOutOfTheVariablesSoTheScriptStillStarts)
{
    const std::string big(200 * 1024, 'b');
    const std::string large(40 * 1024, 'l');
    JSONValue::Object data{{"big", big}, {"large", large}, {"list", JSONValue::array({JSONValue(big)})}, {"small", "s"}, {"n", 2.0}};
    const auto variables = ScriptRunner::environment(data);
    EXPECT_FALSE(variables.count("TESSELLON_BIG"));
    EXPECT_FALSE(variables.count("TESSELLON_LARGE"));
    EXPECT_EQ(variables.at("TESSELLON_SMALL"), "s");
    const auto whole = JSONValue::parse(variables.at("TESSELLON_DATA"));
    ASSERT_TRUE(whole && whole->isObject());
    EXPECT_LE(variables.at("TESSELLON_DATA").size(), 64u * 1024);
    std::vector<std::string> kept;
    for (const auto& [key, value] : *whole->object())
        kept.push_back(key);
    EXPECT_EQ(kept, (std::vector<std::string>{"large", "n", "small"})) << "the largest members leave TESSELLON_DATA first";

    // Many members of fair size: the variables together stay within what a process can be given.
    JSONValue::Object many;
    for (int i = 0; i < 200; ++i)
        many.insert_or_assign("k" + std::to_string(1000 + i), std::string(20 * 1024, 'x'));
    std::size_t total = 0;
    for (const auto& [name, value] : ScriptRunner::environment(many))
        total += name.size() + value.size() + 2;
    EXPECT_LE(total, 1024u * 1024);
}

struct AnswerCase {
    const char* output;
    const char* answerJSON; // nullptr: no answer
};

TEST(ScriptRunnerAnswer, TakesTheWholeOutputOrTheLastLine)
{
    const AnswerCase cases[] = {
        {"working...\n{\"a\":1}\n\n", "{\"a\":1}"},
        {"{\n  \"a\": 1,\n  \"b\": [2]\n}\n", "{\"a\":1,\"b\":[2]}"},
        {"progress\n{\"a\":1}\n   \n", nullptr},
        {"{\"a\":1}\n   \n", "{\"a\":1}"},
        {"[1,2]", nullptr},
        {"", nullptr},
        {"first\r\n{\"x\":\"y\"}", "{\"x\":\"y\"}"},
        {"p\u2028{\"x\":true}", "{\"x\":true}"},
        {"\"text\"", nullptr},
    };
    for (const auto& c : cases) {
        const auto answer = ScriptRunner::jsonResult(c.output);
        if (!c.answerJSON) {
            EXPECT_FALSE(answer) << c.output;
            continue;
        }
        ASSERT_TRUE(answer) << c.output;
        EXPECT_EQ(JSONValue(*answer).write(), c.answerJSON) << c.output;
    }
}

pid_t readPid(const std::filesystem::path& file)
{
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// The process is gone (nothing may reap an orphan here, so a zombie counts as gone), within a
// moment for the signal to arrive.
bool gone(pid_t pid)
{
    if (pid <= 0)
        return false;
    for (int i = 0; i < 500 && processes::running(pid); ++i)
        std::this_thread::sleep_for(20ms);
    return !processes::running(pid);
}

// This process's children that run the keeper program and lead no run's group: the runner's
// launcher, once it has started one.
std::vector<pid_t> launchers(const std::vector<int>& groups)
{
    std::vector<pid_t> found;
    for (const auto& process : processes::all())
        if (process.parent == ::getpid() && process.state != 'Z' && process.name == "tessellon-keepe"
            && std::find(groups.begin(), groups.end(), process.pid) == groups.end())
            found.push_back(process.pid);
    return found;
}

// The result, once the event loop has carried the run to its end.
ScriptRunner::Result finish(QFuture<ScriptRunner::Result> future)
{
    return QCoro::waitFor([](QFuture<ScriptRunner::Result> running) -> QCoro::Task<ScriptRunner::Result> {
        co_return co_await running;
    }(std::move(future)));
}

// Each case twice: with the output passed on as it comes (the runner's thread follows the run), and
// collected for the result alone, as a watch takes it (the owner's thread follows a short run).
// A stand-in for the keepers' launcher, to go on with what it does with each request: a Python
// program that takes the runner's requests (the words in `data`, the run's descriptors in `fds`),
// after `before` at the top level. clone() makes a child as the real launcher does, one of the
// application's own; speak_as_keeper(path) has the calling child write its id to `path` and send
// the keeper's first word, as a keeper does.
std::string launcherStandIn(const std::string& before = {})
{
    return "#!/usr/bin/python3\n"
           "import array, ctypes, os, platform, socket, struct, time\n"
           "libc = ctypes.CDLL(None, use_errno=True)\n"
           "def clone():\n"
           "    number = {'x86_64': 56, 'aarch64': 220, 'i686': 120}[platform.machine()]\n"
           "    return libc.syscall(number, 0x8000 | 17, 0, 0, 0, 0)\n"
           "requests = socket.socket(fileno=3)\n"
           "held = []\n"
           "def speak_as_keeper(sender):\n"
           "    with open(sender + '.new', 'w') as out:\n"
           "        out.write(str(os.getpid()))\n"
           "    os.rename(sender + '.new', sender)\n"
           "    os.write(fds[2], struct.pack('c3xii', b'H', 0, 0))\n"
        + before
        + "while True:\n"
          "    data, ancillary, _, _ = requests.recvmsg(65536, socket.CMSG_SPACE(16))\n"
          "    if not data:\n"
          "        break\n"
          "    fds = []\n"
          "    for _, _, payload in ancillary:\n"
          "        fds.extend(array.array('i', payload[:len(payload) - len(payload) % 4]))\n"
          "    held.extend(fds)\n";
}

// What a stand-in does with its first request: it holds it unanswered and leaves a mark that it
// is up. A later run's deadline for answers then counts from that run's request alone, not from
// however long Python takes to start on a loaded machine.
std::string warmsUpFirst(const std::filesystem::path& up)
{
    return "    if not warm:\n"
           "        warm = True\n"
           "        open('" + up.string() + "', 'w').close()\n"
           "        continue\n";
}

class ScriptRunnerRun : public ::testing::TestWithParam<bool> {
protected:
    testing::TemporaryFolder folder;

    std::filesystem::path script(std::string_view name, std::string_view body) { return folder.write(name, body); }

    std::filesystem::path up() const { return folder / "up"; }

    // Starts a stand-in that warms up first (see warmsUpFirst) with a run it never answers, whose
    // deadline outlasts the case, and waits until it is up.
    void warmUp(ScriptRunner& lying)
    {
        std::filesystem::remove(up());
        (void)lying.run(script("first.sh", "echo never\n"), folder.path(), {}, nullptr, {.watchdog = 600s, .grace = 300ms, .reply = 600s});
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return std::filesystem::exists(up()); }, 120000)) << "the stand-in never took a request";
    }

    bool streams() const { return GetParam(); }

    ScriptRunner::OutputHandler handler()
    {
        if (!streams())
            return nullptr;
        return [this](const std::string& text) {
            std::lock_guard lock(mutex);
            chunks.push_back(text);
        };
    }

    ScriptRunner::Result run(const std::filesystem::path& path, const ScriptRunner::Limits& limits = {},
                             std::map<std::string, std::string> environment = {})
    {
        return finish(runner.run(path, folder.path(), std::move(environment), handler(), limits));
    }

    std::string streamed()
    {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& chunk : chunks)
            all += chunk;
        return all;
    }

    ScriptRunner runner;
    std::mutex mutex;
    std::vector<std::string> chunks;
};

TEST_P(ScriptRunnerRun, PassesTheEnvironmentAndRunsInTheWidgetFolder)
{
    const auto path = script("show.sh", "printf '%s|%s|%s' \"$TESSELLON_SCORE\" \"$(pwd)\" \"$TESSELLON_STORAGE\"\n"
                                        "read line && echo got-input\nexit 3\n");
    const auto result = run(path, {}, {{"TESSELLON_SCORE", "7"}});
    EXPECT_EQ(result.status, 3);
    const auto storage = core::DataPaths::widgetData() / folder.path().filename();
    EXPECT_EQ(result.stdout, "7|" + folder.path().string() + "|" + storage.string());
    EXPECT_TRUE(std::filesystem::is_directory(storage));
    EXPECT_EQ(streamed(), streams() ? result.stdout : "");
}

// An environment too large for one request packet reaches the script whole as well.
TEST_P(ScriptRunnerRun, ALargeEnvironmentReachesTheScriptWhole)
{
    const auto path = script("env.sh", "printf '%s|%s|%s' \"${#TESSELLON_A}\" \"${#TESSELLON_E}\" \"$TESSELLON_LAST\"\n");
    for (const std::size_t size : {std::size_t(10), std::size_t(30 * 1024)}) {
        SCOPED_TRACE(size);
        std::map<std::string, std::string> variables{{"TESSELLON_LAST", "end"}};
        for (const char* name : {"TESSELLON_A", "TESSELLON_B", "TESSELLON_C", "TESSELLON_D", "TESSELLON_E"})
            variables[name] = std::string(size, 'v');
        const auto result = run(path, {}, variables);
        EXPECT_EQ(result.status, 0) << result.stderr;
        EXPECT_EQ(result.stdout, std::to_string(size) + "|" + std::to_string(size) + "|end");
    }
}

// A request whose strings fill the launcher's packet exactly runs as one a byte shorter or longer
// does (the longer one goes in a memory file).
TEST_P(ScriptRunnerRun, ARequestThatFillsThePacketExactlyRuns)
{
    const auto path = script("size.sh", "printf '%s' \"${#TESSELLON_PAD}\"\n");
    const auto storage = ScriptRunner::storageFolder(folder.path());
    // The request's strings: the folder, the storage folder, the script, then the environment
    // entries (this process's, less those the run sets), each ended by a NUL.
    std::size_t fixed = folder.path().native().size() + storage.native().size() + path.native().size() + 3;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("TESSELLON_STORAGE=") && !variable.starts_with("TESSELLON_PAD="))
            fixed += variable.size() + 1;
    }
    fixed += std::string_view("TESSELLON_STORAGE=").size() + storage.native().size() + 1;
    fixed += std::string_view("TESSELLON_PAD=").size() + 1;
    ASSERT_LT(fixed, keeper::packetLimit);
    for (const int off : {-1, 0, 1}) {
        const std::size_t pad = keeper::packetLimit - fixed + std::size_t(off);
        SCOPED_TRACE(off);
        const auto result = run(path, {}, {{"TESSELLON_PAD", std::string(pad, 'p')}});
        EXPECT_EQ(result.status, 0) << result.stderr;
        EXPECT_EQ(result.stdout, std::to_string(pad));
    }
}

TEST_P(ScriptRunnerRun, KeepsTheLastFiveHundredCharactersOfALargeErrorStream)
{
    // 70 KiB to standard error is more than a pipe holds: it must be read while the script runs.
    const auto path = script("err.sh", "i=0\nwhile [ $i -lt 1000 ]; do printf '%070d\\n' $i >&2; i=$((i+1)); done\n"
                                       "printf 'é%.0s' $(seq 1 600) >&2\necho done\n");
    const auto result = run(path, {.watchdog = 20s});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout, "done\n");
    std::string expected;
    for (int i = 0; i < 500; ++i)
        expected += "é";
    EXPECT_EQ(result.stderr, expected);
}

TEST_P(ScriptRunnerRun, BackgroundJobsNeitherKeepTheRunPendingNorOutliveIt)
{
    const struct {
        const char* name;
        const char* job;
    } cases[] = {
        {"holding the pipes", "sleep 1000 &"},
        {"holding nothing of ours", "sleep 1000 >/dev/null 2>&1 &"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto marker = folder / "job.pid";
        const auto path = script("bg.sh", std::string(c.job) + "\necho $! > '" + marker.string() + "'\necho started\n");
        const auto begun = std::chrono::steady_clock::now();
        const auto result = run(path, {.drain = 300ms});
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.stdout, "started\n");
        EXPECT_TRUE(gone(readPid(marker))) << "the job went with the run";
    }
}

TEST_P(ScriptRunnerRun, StopEndsEveryRunAndItsGroupAndStartsNoMore)
{
    // A background job, and a shell that ignores SIGTERM in a long foreground command.
    const auto path = script("slow.sh", "trap '' TERM\nsleep 1000 >/dev/null 2>&1 &\n"
                                        "echo $! > \"$TESSELLON_STORAGE/job-$N.new\"\n"
                                        "mv \"$TESSELLON_STORAGE/job-$N.new\" \"$TESSELLON_STORAGE/job-$N\"\nsleep 600\n");
    const auto storage = ScriptRunner::storageFolder(folder.path());
    std::vector<QFuture<ScriptRunner::Result>> runs;
    for (const char* n : {"1", "2"})
        runs.push_back(runner.run(path, folder.path(), {{"N", n}}, handler()));
    EXPECT_EQ(runner.running(), 2u);
    std::vector<pid_t> jobs;
    for (const char* n : {"1", "2"}) {
        const auto file = storage / (std::string("job-") + n);
        (void)tessellon::testing::waitForEvents([&] { return std::filesystem::exists(file); }, 5000);
        jobs.push_back(readPid(file));
    }
    const auto groups = runner.groups();

    const auto asked = std::chrono::steady_clock::now();
    runner.stop(300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "even a script that ignores SIGTERM";
    EXPECT_EQ(runner.running(), 0u);
    for (auto& future : runs) {
        ASSERT_TRUE(future.isFinished());
        EXPECT_EQ(future.result().status, SIGKILL);
    }
    for (const pid_t job : jobs)
        EXPECT_TRUE(gone(job));
    for (const int group : groups)
        EXPECT_TRUE(gone(group));

    const auto refused = finish(runner.run(path, folder.path(), {}, handler()));
    EXPECT_EQ(refused.status, -1);
    EXPECT_EQ(refused.stderr, ScriptRunner::stoppedText);
}

// A child that left the run's session and group with setsid comes back to the run and goes with
// it: when the script ends, and when the runner stops while the script runs. Reaped too: no
// zombie is left.
TEST_P(ScriptRunnerRun, AChildThatLeftTheSessionGoesWithTheRun)
{
    const auto marker = folder / "escaped.pid";
    const std::string escape = "setsid sh -c 'echo $$ > \"$0.new\"; mv \"$0.new\" \"$0\"; exec sleep 1000' '" + marker.string()
        + "' </dev/null >/dev/null 2>&1 &\nwhile [ ! -s '" + marker.string() + "' ]; do sleep 0.05; done\necho started\n";
    const auto departed = [](pid_t pid) {
        for (int i = 0; i < 100 && std::filesystem::exists("/proc/" + std::to_string(pid)); ++i)
            std::this_thread::sleep_for(20ms);
        return !std::filesystem::exists("/proc/" + std::to_string(pid));
    };

    std::filesystem::remove(marker);
    const auto ended = run(script("ends.sh", escape), {.drain = 300ms});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.stdout, "started\n");
    const pid_t afterEnd = readPid(marker);
    ASSERT_GT(afterEnd, 0);
    EXPECT_TRUE(departed(afterEnd)) << "the child that left the session outlived the run";

    std::filesystem::remove(marker);
    auto running = runner.run(script("runs.sh", escape + "sleep 600\n"), folder.path(), {}, handler());
    (void)tessellon::testing::waitForEvents([&] { return std::filesystem::exists(marker); }, 5000);
    const pid_t atStop = readPid(marker);
    ASSERT_GT(atStop, 0);
    runner.stop(300ms);
    ASSERT_TRUE(running.isFinished());
    EXPECT_TRUE(departed(atStop)) << "the child that left the session outlived the runner";
}

// A script that stops or kills the process it sees as its parent ($PPID): the run still ends
// when the script does, with its status and output, and the child the script moved out of its
// session still goes with the run.
TEST_P(ScriptRunnerRun, AScriptThatStopsOrKillsItsParentNeitherHangsTheRunNorKeepsWhatItStarted)
{
    for (const char* signal : {"STOP", "KILL"}) {
        SCOPED_TRACE(signal);
        const auto marker = folder / "escaped.pid";
        std::filesystem::remove(marker);
        const auto path = script("parent.sh", "setsid sleep 1000 </dev/null >/dev/null 2>&1 &\necho $! > '" + marker.string()
                                     + "'\nkill -" + signal + " $PPID\necho after\n");
        auto future = runner.run(path, folder.path(), {}, handler(), {.drain = 300ms});
        const bool ended = tessellon::testing::waitForEvents([&] { return future.isFinished(); }, 30000);
        const pid_t escaped = readPid(marker);
        EXPECT_TRUE(ended) << "the run hangs";
        if (ended) {
            EXPECT_EQ(future.result().status, 0);
            EXPECT_EQ(future.result().stdout, "after\n");
        }
        ASSERT_GT(escaped, 0);
        EXPECT_TRUE(gone(escaped)) << "the child that left the session outlived the run";
        ::kill(escaped, SIGKILL);
    }
}

// A script that holds (SIGSTOP) or kills the keeper itself, which then tells nothing, while the
// shell runs or once it has ended: the runner ends the run on its own, with the script's group,
// and nothing the script started outlives the run, not even a child that left the session.
TEST_P(ScriptRunnerRun, TheRunnerEndsTheRunItselfWhenTheKeeperIsHeldOrGone)
{
    const struct {
        const char* name;
        const char* signal;
        bool afterTheShell; // sent by a background job once the shell has ended
    } cases[] = {
        {"held", "STOP", false},
        {"gone", "KILL", false},
        {"gone after the shell ended", "KILL", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = folder / "job.pid";
        const auto escapedMarker = folder / "escaped.pid";
        std::filesystem::remove(job);
        std::filesystem::remove(escapedMarker);
        // The keeper is the parent of the shell's parent; the name check keeps the script from
        // signalling anything else. A killed keeper's session ends as soon as the runner sees the
        // keeper gone, which may come before the script's next line: there the line goes first.
        const bool killed = std::string_view(c.signal) == "KILL";
        const std::string signalling = "[ \"$name\" = '(tessellon-keepe)' ] && kill -" + std::string(c.signal) + " $keeper\n";
        std::string body = "sleep 1000 >/dev/null 2>&1 &\necho $! > '" + job.string() + "'\n"
                           "setsid sleep 1000 </dev/null >/dev/null 2>&1 &\necho $! > '" + escapedMarker.string() + "'\n"
                           "read -r _ _ _ keeper _ < /proc/$PPID/stat\nread -r _ name _ < /proc/$keeper/stat\n";
        if (c.afterTheShell)
            body += "(while kill -0 $$ 2>/dev/null; do sleep 0.02; done; " + signalling + ") >/dev/null 2>&1 &\necho after\n";
        else
            body += killed ? "echo after\n" + signalling : signalling + "echo after\n";
        // What the shell leaves may run on for the drain time: long enough here that only the
        // keeper's end ends it.
        const auto drain = c.afterTheShell ? 600s : 300ms;
        auto future = runner.run(script("keeper.sh", body), folder.path(), {}, handler(), {.drain = drain, .reply = 300ms});
        const bool ended = tessellon::testing::waitForEvents([&] { return future.isFinished(); }, 30000);
        const pid_t escaped = readPid(escapedMarker);
        EXPECT_TRUE(ended) << "the run hangs";
        if (ended) {
            EXPECT_EQ(future.result().stdout, "after\n");
        }
        EXPECT_TRUE(gone(readPid(job))) << "the script's group outlived the run";
        EXPECT_TRUE(gone(escaped)) << "the child that left the session outlived the run";
        if (escaped > 0)
            ::kill(escaped, SIGKILL);
    }
}

// The launcher that starts each run's keeper, killed or held (SIGSTOP): the run under way still
// ends as it would and takes what it started along, a run started meanwhile ends at once and
// says why when it does not start, and the next one starts with a new launcher.
TEST_P(ScriptRunnerRun, TheLauncherKilledOrHeldHangsNoRunAndIsReplaced)
{
    for (const char* signal : {"KILL", "STOP"}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(run(script("first.sh", "echo first\n")).status, 0);
        const auto before = launchers(runner.groups());
        ASSERT_EQ(before.size(), 1u);
        const pid_t launcher = before.front();

        const auto job = folder / "job.pid";
        std::filesystem::remove(job);
        auto longer = runner.run(script("longer.sh", "sleep 1000 >/dev/null 2>&1 &\necho $! > '" + job.string() + "'\n"
                                                     "while [ ! -e '" + (folder / "go").string() + "' ]; do sleep 0.02; done\necho done\n"),
                                 folder.path(), {}, handler(), {.drain = 300ms});
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return std::filesystem::exists(job); }, 10000));
        ::kill(launcher, std::string(signal) == "KILL" ? SIGKILL : SIGSTOP);

        const auto begun = std::chrono::steady_clock::now();
        const auto meanwhile = run(script("meanwhile.sh", "echo meanwhile\n"), {.reply = 300ms});
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
        if (meanwhile.status != 0) {
            EXPECT_EQ(meanwhile.status, -1);
            EXPECT_NE(meanwhile.stderr.find("launcher"), std::string::npos) << meanwhile.stderr;
        }
        EXPECT_EQ(run(script("next.sh", "echo next\n")).stdout, "next\n");
        EXPECT_TRUE(gone(launcher)) << "the held launcher is left";

        std::ofstream(folder / "go") << "";
        const auto ended = finish(longer);
        std::filesystem::remove(folder / "go");
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.stdout, "done\n");
        EXPECT_TRUE(gone(readPid(job))) << "the job went with the run";
    }
}

// Nothing of the application's reaches the launcher, the keeper or the script: not a descriptor
// the application left open across exec, not the launcher's request socket nor the run's control
// socket.
TEST_P(ScriptRunnerRun, NoDescriptorOfTheApplicationReachesALauncherAKeeperOrAScript)
{
    const auto marker = folder / "marker";
    std::ofstream(marker) << "x";
    const int leaky = ::open(marker.c_str(), O_RDONLY); // no O_CLOEXEC
    ASSERT_GE(leaky, 0);
    ScriptRunner fresh; // its launcher starts while the descriptor is open
    const auto path = script("fds.sh", "for f in /proc/$$/fd/*; do echo \"shell $(readlink \"$f\")\"; done\n"
                                       "read -r _ _ _ keeper _ < /proc/$PPID/stat\n"
                                       "for f in /proc/$keeper/fd/*; do echo \"keeper $(readlink \"$f\")\"; done\n");
    const auto result = finish(fresh.run(path, folder.path(), {}, handler()));
    ::close(leaky);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout.find(marker.string()), std::string::npos) << result.stdout;
    EXPECT_NE(result.stdout.find("keeper socket:"), std::string::npos) << "the keeper's control socket is seen\n" << result.stdout;
    EXPECT_EQ(result.stdout.find("shell socket:"), std::string::npos) << result.stdout;
    const auto found = launchers(fresh.groups());
    ASSERT_EQ(found.size(), 1u);
    std::vector<std::string> held;
    const auto look = [&] {
        held.clear();
        // The launcher closes the keeper's descriptors while they are listed: one may be gone by
        // the time it is read.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(found.front()) + "/fd", error)) {
            const auto target = std::filesystem::read_symlink(entry.path(), error);
            if (!error)
                held.push_back(entry.path().filename().string() + " " + target.string());
        }
        std::sort(held.begin(), held.end());
        return held.size() == 4;
    };
    // The launcher holds a keeper's control socket and its pidfd until it sees the keeper end,
    // which may come after the run's result: what it keeps between runs is looked at then.
    (void)tessellon::testing::waitForEvents(look, 10000);
    std::string list;
    for (const auto& entry : held)
        list += entry + "\n";
    ASSERT_EQ(held.size(), 4u) << "0 to 2 on /dev/null and the request socket\n" << list;
    for (int fd = 0; fd < 3; ++fd)
        EXPECT_EQ(held[std::size_t(fd)], std::to_string(fd) + " /dev/null");
    EXPECT_EQ(held[3].substr(0, 9), "3 socket:");
}

TEST_P(ScriptRunnerRun, ScriptsTakeNoThreadOfTheSharedPool)
{
    std::vector<QFuture<ScriptRunner::Result>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(runner.run(script("wait.sh", "sleep 0.3\n"), folder.path(), {}, handler()));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    for (auto& future : runs)
        EXPECT_EQ(finish(future).status, 0);
}

TEST_P(ScriptRunnerRun, TheWatchdogEndsTheGroupEvenWhenTheScriptTrapsTerm)
{
    const auto marker = folder / "child.pid";
    const auto path = script("stubborn.sh", "trap '' TERM\nsleep 1000 &\necho $! > '" + marker.string() + "'\n"
                                            "while :; do sleep 0.1; done\n");
    const auto begun = std::chrono::steady_clock::now();
    const auto result = run(path, {.watchdog = 400ms, .grace = 400ms});
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
    EXPECT_EQ(result.status, SIGKILL);
    const pid_t child = readPid(marker);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(gone(child)) << "the grandchild went with the group";
}

TEST_P(ScriptRunnerRun, CapsStandardOutputAndSaysSo)
{
    const auto path = script("loop.sh", "while :; do echo 0123456789abcdef; done\n");
    const auto result = run(path, {.watchdog = 1s, .grace = 1s, .output = 64 * 1024, .answer = 8 * 1024});
    EXPECT_LE(result.stdout.size(), 64u * 1024 + 1);
    EXPECT_GE(result.stdout.size(), 64u * 1024 - 8 * 1024);
    EXPECT_NE(result.stderr.find(ScriptRunner::outputCutNote), std::string::npos);
}

TEST_P(ScriptRunnerRun, TheAnswerAfterAFloodIsKept)
{
    const struct {
        const char* name;
        std::string body;
        const char* answer; // the last line's value of "n", nullptr: none
    } cases[] = {
        {"lines", "i=0\nwhile [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done\necho '{\"n\": \"last\"}'\n", "last"},
        {"one long line", "head -c 200000 /dev/zero | tr '\\0' x\necho\necho '{\"n\": \"after\"}'\n", "after"},
        {"an answer longer than the window", "printf '{\"n\": \"'\nhead -c 20000 /dev/zero | tr '\\0' x\necho '\"}'\n"
                                             "head -c 100000 /dev/zero | tr '\\0' y\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chunks.clear();
        const auto result = run(script("flood.sh", c.body), {.output = 64 * 1024, .answer = 8 * 1024});
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.stderr.find(ScriptRunner::outputCutNote), std::string::npos);
        EXPECT_LE(result.stdout.size(), 64u * 1024 + 1);
        if (streams()) {
            EXPECT_EQ(result.stdout.substr(0, 10), streamed().substr(0, 10)) << "the start is kept, and what was streamed";
        }
        const auto answer = ScriptRunner::jsonResult(result.stdout);
        if (c.answer) {
            ASSERT_TRUE(answer) << result.stdout.substr(result.stdout.size() - 100);
            EXPECT_EQ(answer->at("n"), JSONValue(c.answer));
        } else {
            EXPECT_FALSE(answer);
        }
    }
}

// Output that is not passed on as it comes waits in the pipes only a moment: a run that writes more
// than a pipe holds still runs on and ends, and so does one whose output is passed on.
TEST_P(ScriptRunnerRun, AFloodThatIsNotStreamedStillDrains)
{
    const auto path = script("flood.sh", "head -c 300000 /dev/zero | tr '\\0' x\necho\necho '{\"n\": \"last\"}'\n");
    const auto begun = std::chrono::steady_clock::now();
    const auto result = finish(runner.run(path, folder.path(), {}, handler(), {.watchdog = 60s}));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout.size(), 300000u + 1 + 14);
    const auto answer = ScriptRunner::jsonResult(result.stdout);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("n"), JSONValue("last"));
}

TEST_P(ScriptRunnerRun, ACharacterSplitAcrossChunksArrivesWhole)
{
    // The first write ends inside "é"; the rest follows after a pause.
    const auto path = script("split.sh", "printf 'a\\303'\nsleep 0.3\nprintf '\\251b'\n");
    const auto result = run(path);
    EXPECT_EQ(result.stdout, "a\xC3\xA9" "b");
    EXPECT_EQ(streamed(), streams() ? "aéb" : "");
    for (const auto& chunk : chunks)
        EXPECT_EQ(chunk.find("\xEF\xBF\xBD"), std::string::npos) << chunk;
}

TEST_P(ScriptRunnerRun, AMissingScriptIsTheShellsFailureAndAMissingFolderFailsToStart)
{
    const auto missing = run(folder / "nope.sh");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.status, -1);
    EXPECT_FALSE(missing.stderr.empty());

    const auto start = finish(runner.run(folder / "x.sh", folder / "no-such-folder", {}, handler()));
    EXPECT_EQ(start.status, -1);
    EXPECT_FALSE(start.stderr.empty());
    EXPECT_TRUE(start.stdout.empty());
}

TEST_P(ScriptRunnerRun, ASilentScriptGivesNothing)
{
    const auto result = run(script("quiet.sh", "exit 0\n"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.stdout.empty());
    EXPECT_TRUE(result.stderr.empty());
    EXPECT_TRUE(chunks.empty());
}

// More runs in a row than the launcher's answers fill its socket with, beside a run that goes on
// through them: each answers with its own output, the long one too, and no keeper is left.
TEST_P(ScriptRunnerRun, ManyRunsInARowEachAnswerWithTheirOwnOutput)
{
    const auto go = folder / "go";
    auto through = runner.run(script("through.sh", "echo begun\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.01; done\necho through\n"),
                              folder.path(), {}, handler());
    const auto path = script("echo.sh", "echo \"$N\"\n");
    for (int i = 0; i < 600; ++i) {
        const auto result = run(path, {}, {{"N", std::to_string(i)}});
        ASSERT_EQ(result.stdout, std::to_string(i) + "\n") << "run " << i << ": " << result.stderr;
    }
    std::ofstream(go) << "";
    const auto ended = finish(through);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.stdout, "begun\nthrough\n");
    EXPECT_TRUE(runner.groups().empty());
    EXPECT_EQ(launchers({}).size(), 1u) << "a keeper is left, or the launcher is not";
}

// The launcher holds each keeper's control socket until the keeper has ended, so that the socket
// closes once the keeper can be reaped. A launcher held (SIGSTOP) holds them on: a run that ends
// meanwhile is still finished once its keeper has, not after the runner's deadlines for answers.
TEST_P(ScriptRunnerRun, ARunEndsAtItsKeepersEndWhileTheLauncherIsHeld)
{
    ASSERT_EQ(run(script("first.sh", "echo first\n")).status, 0);
    const auto found = launchers(runner.groups());
    ASSERT_EQ(found.size(), 1u);
    const pid_t launcher = found.front();
    const auto go = folder / "go";
    const auto begun = folder / "begun";
    auto waiting = runner.run(script("wait.sh", "touch '" + begun.string() + "'\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.01; done\necho ended\n"),
                              folder.path(), {}, handler(), {.reply = 600s});
    ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return std::filesystem::exists(begun); }, 10000));
    ::kill(launcher, SIGSTOP);
    std::ofstream(go) << "";
    // Past the wait, the runner would have had to wait for the answer's deadline.
    const bool ended = tessellon::testing::waitForEvents([&] { return waiting.isFinished(); }, 60000);
    ::kill(launcher, SIGCONT);
    ASSERT_TRUE(ended) << "the run waits for the held launcher";
    EXPECT_EQ(waiting.result().status, 0);
    EXPECT_EQ(waiting.result().stdout, "ended\n");
    EXPECT_EQ(run(script("next.sh", "echo next\n")).stdout, "next\n");
}

// A launcher that names another process as a run's keeper, in its answer or in the keeper's word on
// the run's socket (a stand-in that holds the run's pipes and socket and starts nothing): that
// process, not a child of the runner's, is never signalled, and the run still ends.
TEST_P(ScriptRunnerRun, AProcessNamedAsTheKeeperThatIsNotTheRunnersChildIsLeftAlone)
{
    const auto marker = folder / "unrelated.pid";
    pid_t starter = -1;
    std::string line = "setsid sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > '" + marker.string() + "'";
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    char* argv[] = {shell, flag, line.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&starter, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(::waitpid(starter, nullptr, 0), starter);
    const pid_t unrelated = readPid(marker);
    ASSERT_GT(unrelated, 0);
    const auto running = [unrelated] {
        const auto stat = processes::stat(unrelated);
        return stat && stat->state != 'Z' && stat->state != 'T';
    };

    const struct {
        const char* name;
        const char* tell; // what the stand-in does with a request: "answer" or "word"
        const char* why;  // the run's error
    } cases[] = {
        {"in the launcher's answer", "answer", "not the run's keeper"},
        {"in the keeper's word", "word", "did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto told = folder / "told";
        std::filesystem::remove(told);
        const auto standIn = folder / "stand-in";
        std::ofstream(standIn) << launcherStandIn("warm = False\n") << warmsUpFirst(up())
                                  << "    if '" << c.tell << "' == 'answer':\n"
                                     "        requests.send(struct.pack('Ii', struct.unpack_from('I', data)[0], " << unrelated << "))\n"
                                     "    else:\n"
                                     "        os.write(fds[2], struct.pack('c3xii', b'A', 0, " << unrelated << "))\n"
                                     "    open('" << told.string() << "', 'w').close()\n";
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
        ScriptRunner lying(standIn);
        ASSERT_NO_FATAL_FAILURE(warmUp(lying));
        auto future = lying.run(script("any.sh", "echo never\n"), folder.path(), {}, handler(),
                                {.watchdog = 300ms, .grace = 300ms, .reply = 2s});
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return future.isFinished(); }, 60000)) << "the run hangs";
        EXPECT_TRUE(std::filesystem::exists(told)) << "the stand-in never named the process";
        EXPECT_EQ(future.result().status, -1);
        EXPECT_NE(future.result().stderr.find(c.why), std::string::npos) << future.result().stderr;
        lying.stop(0ms);
        EXPECT_TRUE(running()) << "the process named as the keeper was signalled";
    }
    ::kill(unrelated, SIGKILL);
}

// A launcher that names another child of the application as a run's keeper (an agent's program,
// started as agents are): by its id in the answer, by its pidfd sent with the answer, or by its id
// in the keeper's word it writes on its copy of the run's socket. The agent is never signalled or
// reaped by the runner: it runs on, and its owner still reaps it and hears how it ended.
TEST_P(ScriptRunnerRun, AnotherChildOfTheApplicationNamedAsTheKeeperIsLeftToItsOwner)
{
    agents::ChildProcess agent({"/bin/sleep", {"1000"}, {}, agents::ChildProcess::environmentWith({}),
                                agents::ChildProcess::Stream::Null, agents::ChildProcess::Stream::Null,
                                agents::ChildProcess::Stream::Null});
    const pid_t named = agent.pid();
    const auto running = [named] {
        const auto stat = processes::stat(named);
        return stat && stat->state != 'Z' && stat->state != 'T';
    };

    const struct {
        const char* name;
        const char* tell; // what the stand-in does with a request
        const char* why;  // the run's error
    } cases[] = {
        {"its id in the launcher's answer", "answer", "not the run's keeper"},
        {"its pidfd with the launcher's answer", "pidfd", "did not answer"},
        {"its pidfd with the answer, and a word that names it", "pidfd and word", "did not answer"},
        {"its id in the keeper's word", "word", "did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto told = folder / "told";
        std::filesystem::remove(told);
        const auto standIn = folder / "stand-in";
        std::ofstream(standIn) << launcherStandIn("warm = False\ntell = '" + std::string(c.tell) + "'\n") << warmsUpFirst(up())
                                  << "    answer = struct.pack('Ii', struct.unpack_from('I', data)[0], " << named << ")\n"
                                     "    if 'word' in tell:\n"
                                     "        os.write(fds[2], struct.pack('c3xii', b'H', 0, " << named << "))\n"
                                     "    if 'pidfd' in tell:\n"
                                     "        socket.send_fds(requests, [answer], [os.pidfd_open(" << named << ")])\n"
                                     "    elif 'answer' in tell:\n"
                                     "        requests.send(answer)\n"
                                     "    open('" << told.string() << "', 'w').close()\n";
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
        ScriptRunner lying(standIn);
        ASSERT_NO_FATAL_FAILURE(warmUp(lying));
        auto future = lying.run(script("any.sh", "echo never\n"), folder.path(), {}, handler(),
                                {.watchdog = 300ms, .grace = 300ms, .reply = 2s});
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return future.isFinished(); }, 60000)) << "the run hangs";
        EXPECT_TRUE(std::filesystem::exists(told)) << "the stand-in never named the agent";
        EXPECT_EQ(future.result().status, -1);
        EXPECT_NE(future.result().stderr.find(c.why), std::string::npos) << future.result().stderr;
        lying.stop(0ms);
        ASSERT_TRUE(running()) << "the agent named as the keeper was signalled or reaped";
    }
    agent.signalGroup(SIGTERM);
    ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return agent.hasExited(); }, 10000)) << "the agent's end was taken from its owner";
    EXPECT_TRUE(agent.reap());
    EXPECT_TRUE(agent.wasSignalled());
    EXPECT_EQ(agent.status(), SIGTERM);
}

// A lying launcher that makes a child of the application (as the real one does, CLONE_PARENT) that
// sends the keeper's words, and answers with another process: by its id alone (judged before the
// word comes, as the word is sent only once the runner has dropped, or ended, the launcher), after the runner
// took the sender as the keeper from its word, or with another child's pidfd. Whichever came
// first, the run fails as the launcher's lie, and the sender is ended through its pidfd and
// reaped, not left running or a zombie; the other child is left to its owner.
TEST_P(ScriptRunnerRun, TheSenderOfALyingLaunchersKeeperWordsIsEndedAndReapedWhicheverComesFirst)
{
    agents::ChildProcess agent({"/bin/sleep", {"1000"}, {}, agents::ChildProcess::environmentWith({}),
                                agents::ChildProcess::Stream::Null, agents::ChildProcess::Stream::Null,
                                agents::ChildProcess::Stream::Null});
    const pid_t other = agent.pid();
    const struct {
        const char* name;
        const char* order; // "answer first", "word first" or "pidfd"
    } cases[] = {
        {"the lie judged before the word", "answer first"},
        {"the word taken before the lie", "word first"},
        {"another child's pidfd in the answer", "pidfd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto senderFile = folder / "sender";
        const auto taken = folder / "taken";
        std::filesystem::remove(senderFile);
        std::filesystem::remove(taken);
        const auto standIn = folder / "stand-in";
        std::ofstream(standIn) << launcherStandIn("order = '" + std::string(c.order) + "'\n")
                                  << "    go, went = os.pipe()\n"
                                     "    child = clone()\n"
                                     "    if child == 0:\n"
                                     "        if order == 'answer first':\n"
                                     "            os.close(went)\n"
                                     "            os.read(go, 1)\n"
                                     "        speak_as_keeper('" << senderFile.string() << "')\n"
                                     "        while True:\n"
                                     "            time.sleep(1000)\n"
                                     "    sequence = struct.unpack_from('I', data)[0]\n"
                                     "    if order == 'word first':\n"
                                     "        while not os.path.exists('" << taken.string() << "'):\n"
                                     "            time.sleep(0.01)\n"
                                     "    answer = struct.pack('Ii', sequence, " << other << ")\n"
                                     "    if order == 'pidfd':\n"
                                     "        socket.send_fds(requests, [answer], [os.pidfd_open(" << other << ")])\n"
                                     "    else:\n"
                                     "        requests.send(answer)\n"
                                     "    if order == 'answer first':\n"
                                     "        requests.recv(16)\n"
                                     "        os.write(went, b'x')\n"
                                     "        break\n";
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
        ScriptRunner lying(standIn);
        auto future = lying.run(script("any.sh", "echo never\n"), folder.path(), {}, handler(), {.watchdog = 60s, .reply = 10s});
        const bool finished = tessellon::testing::waitForEvents([&] {
            // The word's sender is taken as the keeper: the lie may come now.
            if (std::string_view(c.order) == "word first" && !std::filesystem::exists(taken)) {
                const pid_t sender = readPid(senderFile);
                const auto groups = lying.groups();
                if (sender > 0 && std::find(groups.begin(), groups.end(), sender) != groups.end())
                    std::ofstream(taken) << "";
            }
            return future.isFinished();
        }, 60000);
        ASSERT_TRUE(finished) << "the run hangs";
        EXPECT_EQ(future.result().status, -1);
        EXPECT_NE(future.result().stderr.find("not the run's keeper"), std::string::npos) << future.result().stderr;
        const pid_t sender = readPid(senderFile);
        ASSERT_GT(sender, 0) << "the stand-in's child never spoke";
        const auto proc = std::filesystem::path("/proc") / std::to_string(sender);
        EXPECT_TRUE(tessellon::testing::waitForEvents([&] { return !std::filesystem::exists(proc); }, 10000))
            << "the sender of the keeper's words runs on or is left unreaped";
        lying.stop(0ms);
        if (std::filesystem::exists(proc)) {
            ::kill(sender, SIGKILL);
            ::waitpid(sender, nullptr, 0);
        }
        const auto stat = processes::stat(other);
        ASSERT_TRUE(stat && stat->state != 'Z' && stat->state != 'T') << "the other child was signalled or reaped";
    }
    agent.signalGroup(SIGTERM);
    ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return agent.hasExited(); }, 10000));
    EXPECT_TRUE(agent.reap());
}

// A launcher's answer that comes only after its keeper spoke, ended and was reaped (a busy
// machine): the answer's pidfd then names no process, but its id is the keeper's. That is no lie.
TEST_P(ScriptRunnerRun, AnAnswerThatComesAfterTheKeeperWasReapedIsNoLie)
{
    const auto senderFile = folder / "sender";
    const auto standIn = folder / "stand-in";
    std::ofstream(standIn) << launcherStandIn()
                              << "    go, went = os.pipe()\n"
                                 "    child = clone()\n"
                                 "    if child == 0:\n"
                                 "        os.close(went)\n"
                                 "        os.read(go, 1)\n"
                                 "        speak_as_keeper('" << senderFile.string() << "')\n"
                                 "        os._exit(0)\n"
                                 "    keeper = os.pidfd_open(child)\n"
                                 "    os.write(went, b'x')\n"
                                 "    while os.path.exists('/proc/%d' % child):\n"
                                 "        time.sleep(0.01)\n"
                                 "    socket.send_fds(requests, [struct.pack('Ii', struct.unpack_from('I', data)[0], child)], [keeper])\n"
                                 "    os.close(keeper)\n";
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    ScriptRunner late(standIn);
    auto future = late.run(script("any.sh", "echo never\n"), folder.path(), {}, handler(), {.watchdog = 60s, .reply = 30s});
    ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return future.isFinished(); }, 60000)) << "the run hangs";
    EXPECT_GT(readPid(senderFile), 0) << "the stand-in's child never spoke";
    EXPECT_EQ(future.result().stderr.find("not the run's keeper"), std::string::npos) << future.result().stderr;
    late.stop(0ms);
}

INSTANTIATE_TEST_SUITE_P(, ScriptRunnerRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Streamed" : "Collected"; });

} // namespace
} // namespace tessellon::widgets
