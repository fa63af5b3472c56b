// SPDX-License-Identifier: MIT
// Agents that misbehave, as small shell scripts run as real children.
#include "Agents/AgentConnection.h"

#include "PeerSupport.h"
#include "Support/OwnTime.h"
#include "Support/TemporaryFolder.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

using namespace tessellon::agents;
using tessellon::testing::TemporaryFolder;
using tessellon::testing::eventually;
using tessellon::testing::settle;

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
std::string faultFailureOf(const QFuture<T>& future)
{
    if (!settle(future))
        return "(no answer in time)";
    try {
        future.result();
    } catch (const AgentConnection::Failure& failure) {
        return failure.description();
    }
    return "(no failure)";
}

std::string chunk(const std::string& text)
{
    return R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s","update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":")"
        + text + R"("}}}})";
}

// Answers "initialize" and "session/new"; the rest of the script follows.
const std::string opens = R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{}}'; read l; echo '{"jsonrpc":"2.0","id":2,"result":{"sessionId":"s"}}'; )";

AgentConnection::Configuration rawAgent(const TemporaryFolder& folder, const std::string& script)
{
    AgentConnection::Configuration c;
    c.agent = {"raw", "Raw", {"sh", "-c", script}, std::nullopt};
    c.directory = folder.path().string();
    c.environment = {{"PATH", "/usr/bin:/bin"}};
    c.limits.stopGrace = std::chrono::milliseconds(200);
    return c;
}

// Gone, or only a zombie waiting for whoever adopted it.
bool processGone(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return true;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

pid_t readPid(const std::filesystem::path& file)
{
    pid_t pid = 0;
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid) && pid > 0;
    }));
    return pid;
}

TEST(AgentFaults, SecondPromptWhileOneRunsFailsAndTakesNothingOfTheFirst)
{
    TemporaryFolder folder;
    AgentConnection connection(rawAgent(folder,
        opens + "read l; sleep 0.3; echo '" + chunk("for-A") + "'; echo '{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}'; "
            + "read l; echo '" + chunk("for-C") + "'; echo '{\"jsonrpc\":\"2.0\",\"id\":4,\"result\":{}}'; cat >/dev/null"));
    QObject context;
    std::vector<std::string> seenByA;
    std::vector<std::string> seenByB;
    const auto a = connection.prompt("A", {}, &context, [&](const AgentTurn& t) { seenByA.emplace_back(t.reply()); });
    const auto b = connection.prompt("B", {}, &context, [&](const AgentTurn& t) { seenByB.emplace_back(t.reply()); });

    EXPECT_EQ(faultFailureOf(b), "Raw is still answering the previous prompt");
    ASSERT_TRUE(settle(a));
    EXPECT_EQ(a.result().reply(), "for-A");
    EXPECT_EQ(seenByA, std::vector<std::string>{"for-A"});
    EXPECT_TRUE(seenByB.empty());

    // Once the first has ended the next is sent as usual.
    const auto c = connection.prompt("C", {}, nullptr, {});
    ASSERT_TRUE(settle(c));
    EXPECT_EQ(c.result().reply(), "for-C");
}

TEST(AgentFaults, CloseReturnsPromptlyWhileTheAgentFloods)
{
    TemporaryFolder folder;
    AgentConnection connection(rawAgent(folder, opens + "read l; yes '" + chunk("x") + "'"));
    QObject context;
    std::size_t longest = 0;
    const auto pending = connection.prompt("flood", {}, &context, [&](const AgentTurn& t) { longest = t.reply().size(); });
    ASSERT_TRUE(eventually([&] { return longest > 10000; }));
    // The listener's thread falls behind on purpose.
    QThread::msleep(300);

    const auto before = Clock::now();
    connection.close();
    ASSERT_TRUE(settle(pending, std::chrono::seconds(20)));
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(20));
    EXPECT_EQ(faultFailureOf(pending), "closed");
}

TEST(AgentFaults, ListenerThatThrowsEndsNothing)
{
    TemporaryFolder folder;
    AgentConnection connection(rawAgent(folder,
        opens + "read l; echo '" + chunk("one") + "'; echo '{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}'; cat >/dev/null"));
    QObject context;
    int calls = 0;
    const auto answer = connection.prompt("hi", {}, &context, [&](const AgentTurn&) {
        ++calls;
        throw std::runtime_error("listener bug");
    });
    ASSERT_TRUE(settle(answer));
    EXPECT_EQ(answer.result().reply(), "one");
    EXPECT_EQ(calls, 1);
}

// A listener whose copy fails anywhere but on the thread that made it: the worker's copy of it,
// made for each delivery, throws there.
struct CopyFailsOnOtherThreads {
    explicit CopyFailsOnOtherThreads(int* counter) : calls(counter) {}
    CopyFailsOnOtherThreads(const CopyFailsOnOtherThreads& other) : home(other.home), calls(other.calls)
    {
        if (std::this_thread::get_id() != home)
            throw std::runtime_error("no copies here");
    }
    CopyFailsOnOtherThreads& operator=(const CopyFailsOnOtherThreads&) = delete;
    ~CopyFailsOnOtherThreads() = default;
    void operator()(const AgentTurn&) const { ++*calls; }

    std::thread::id home = std::this_thread::get_id();
    int* calls;
};

TEST(AgentFaults, ExceptionOnTheWorkerEndsNothing)
{
    TemporaryFolder folder;
    AgentConnection connection(rawAgent(folder,
        opens + "read l; echo '" + chunk("one") + "'; echo '{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}'; "
            + "read l; echo '{\"jsonrpc\":\"2.0\",\"id\":4,\"result\":{}}'; cat >/dev/null"));
    QObject context;
    int calls = 0;
    const auto answer = connection.prompt("hi", {}, &context, CopyFailsOnOtherThreads(&calls));
    ASSERT_TRUE(settle(answer));
    EXPECT_EQ(answer.result().reply(), "one");
    EXPECT_EQ(calls, 0);

    const auto next = connection.prompt("again", {}, nullptr, {});
    ASSERT_TRUE(settle(next));
    EXPECT_FALSE(connection.isFresh());
}

// A listener whose copy on another thread (the worker's, made for each delivery) holds that
// thread until the test lets it go.
struct HoldsOtherThreads {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };

    explicit HoldsOtherThreads(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
    HoldsOtherThreads(const HoldsOtherThreads& other) : home(other.home), gate(other.gate)
    {
        if (std::this_thread::get_id() == home)
            return;
        std::unique_lock lock(gate->mutex);
        gate->held = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [this] { return gate->released; });
    }
    HoldsOtherThreads& operator=(const HoldsOtherThreads&) = delete;
    ~HoldsOtherThreads() = default;
    void operator()(const AgentTurn&) const {}

    std::thread::id home = std::this_thread::get_id();
    std::shared_ptr<Gate> gate;
};

TEST(AgentFaults, FreshnessIsAnsweredAtOnceWhileTheWorkerIsBusy)
{
    TemporaryFolder folder;
    AgentConnection connection(rawAgent(folder,
        opens + "read l; echo '{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}'; "
            + "read l; echo '" + chunk("two") + "'; echo '{\"jsonrpc\":\"2.0\",\"id\":4,\"result\":{}}'; cat >/dev/null"));
    EXPECT_TRUE(connection.isFresh());
    ASSERT_TRUE(settle(connection.prompt("one", {}, nullptr, {})));

    auto gate = std::make_shared<HoldsOtherThreads::Gate>();
    QObject context;
    const auto second = connection.prompt("two", {}, &context, HoldsOtherThreads(gate));
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->held; }));
    }

    // The worker is held in a delivery: the answers come from what it last left, and from the
    // caller's own close.
    auto before = Clock::now();
    EXPECT_FALSE(connection.isFresh());
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100));
    connection.close();
    before = Clock::now();
    EXPECT_TRUE(connection.isFresh());
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100));

    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    gate->changed.notify_all();
    ASSERT_TRUE(settle(second));
    EXPECT_TRUE(connection.isFresh());
}

enum class Ending { agentExits, close, destruction };

struct GroupCase {
    const char* name;
    Ending ending;
    bool ignoresTerm;
};

void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcessGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ProcessGroup, NothingOfTheAgentOutlivesIt)
{
    const auto& p = GetParam();
    TemporaryFolder folder;
    const auto pidFile = folder / "job.pid";
    // A background job (or a helper deaf to SIGTERM) that keeps the agent's pipes open.
    const std::string job = p.ignoresTerm ? "(trap '' TERM; exec sleep 300) & " : "sleep 300 & ";
    const std::string after = p.ending == Ending::agentExits ? "read l; exit 4" : "cat >/dev/null";
    auto c = rawAgent(folder, job + "echo $! > '" + pidFile.string() + "'; " + opens + after);
    // A grace far longer than any caller may wait.
    c.limits.stopGrace = std::chrono::seconds(1);
    auto connection = std::make_unique<AgentConnection>(c);
    ASSERT_TRUE(settle(connection->availableModels()));
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(processGone(pid));

    tessellon::testing::OwnTime took;
    took.start();
    switch (p.ending) {
    case Ending::agentExits:
        EXPECT_EQ(faultFailureOf(connection->prompt("bye", {}, nullptr, {})), "Raw stopped (4)");
        break;
    case Ending::close:
        connection->close();
        break;
    case Ending::destruction:
        connection.reset();
        break;
    }
    // The group's grace runs on without the caller.
    if (p.ending != Ending::agentExits) {
        EXPECT_LT(took.elapsedMs(), 100);
    }
    EXPECT_TRUE(eventually([&] { return processGone(pid); }, std::chrono::seconds(10)));
    ::kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(AgentFaults, ProcessGroup,
    ::testing::Values(GroupCase{"JobAfterTheAgentExits", Ending::agentExits, false},
        GroupCase{"JobAfterClose", Ending::close, false},
        GroupCase{"JobAfterDestruction", Ending::destruction, false},
        GroupCase{"DeafHelperAfterTheAgentExits", Ending::agentExits, true},
        GroupCase{"DeafHelperAfterClose", Ending::close, true},
        GroupCase{"DeafHelperAfterDestruction", Ending::destruction, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct StartCase {
    const char* name;
    std::string script;
    std::string failure;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class SlowStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(SlowStart, OpeningWaitsNoLongerThanTheLimit)
{
    TemporaryFolder folder;
    auto c = rawAgent(folder, GetParam().script);
    c.limits.start = std::chrono::milliseconds(400);
    AgentConnection connection(c);
    EXPECT_EQ(connection.state(), AgentConnection::State::idle);
    const auto models = connection.availableModels();
    EXPECT_TRUE(eventually([&] { return connection.state() == AgentConnection::State::starting; }));
    EXPECT_EQ(faultFailureOf(models), GetParam().failure);
    EXPECT_EQ(connection.state(), AgentConnection::State::idle);
}

INSTANTIATE_TEST_SUITE_P(AgentFaults, SlowStart,
    ::testing::Values(StartCase{"NoAnswerToInitialize", "cat >/dev/null", "Raw didn't start within 400 ms"},
        StartCase{"NoAnswerToSessionNew", R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{}}'; cat >/dev/null)",
            "Raw didn't open a session within 400 ms"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AgentFaults, StateIsReadyOnceTheSessionIsOpenAndIdleAfterClose)
{
    TemporaryFolder folder;
    AgentConnection connection(rawAgent(folder, opens + "cat >/dev/null"));
    ASSERT_TRUE(settle(connection.availableModels()));
    EXPECT_EQ(connection.state(), AgentConnection::State::ready);
    connection.close();
    EXPECT_EQ(connection.state(), AgentConnection::State::idle);
}

class ProgramName : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramName, IsRunAsItStandsFromTheGivenSearchPath)
{
    TemporaryFolder folder;
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    const auto program = bin / GetParam();
    std::ofstream(program) << "#!/bin/sh\n" << opens << "cat >/dev/null\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    auto c = rawAgent(folder, "");
    c.agent.command = {GetParam(), "--acp", "MODE=x"};
    c.environment = {{"PATH", bin.string() + ":/usr/bin:/bin"}};
    AgentConnection connection(c);
    const auto models = connection.availableModels();
    ASSERT_TRUE(settle(models));
    EXPECT_EQ(faultFailureOf(models), "(no failure)");
}

INSTANTIATE_TEST_SUITE_P(AgentFaults, ProgramName, ::testing::Values("acp-agent", "MODE=acp-agent", "-acp-agent", "--help"));

} // namespace
