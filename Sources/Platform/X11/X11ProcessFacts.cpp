// SPDX-License-Identifier: MIT
#include "Platform/X11/X11ProcessFacts.h"

#include "Platform/X11/X11Connection.h"
#include "TessellonCore/ProcessStat.h"

#include <QThreadPool>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace tessellon::platform::x11::ProcessFacts {

namespace {

using Clock = std::chrono::steady_clock;

// An answer older than this is read again when asked, the older one holding meanwhile: a process
// may exec another program, a browser's settings change.
constexpr auto freshFor = std::chrono::seconds(2);
// Past this many answers of a kind, the kept ones are let go (windows come and go).
constexpr std::size_t maxKept = 2048;

template <typename Key, typename Value> struct Kept {
    struct Entry {
        Value value;
        Clock::time_point readAt;
        qint64 pid = 0;
        bool old = false;
    };
    std::map<Key, Entry> entries;
    std::set<Key> asked; // reads queued or running
};

using ClientKey = std::tuple<quint64, bool, qint64, qint64, QString>;
using ProgramKey = std::pair<quint64, qint64>;
using PrivateKey = std::tuple<quint64, qint64, int>;

struct State {
    std::mutex mutex;
    Kept<ClientKey, WindowClient> clients;
    Kept<ProgramKey, Program> programs;
    Kept<PrivateKey, bool> privates;
    std::mutex listenersMutex;
    std::map<std::uint64_t, std::function<void(quint64)>> listeners;
    std::uint64_t lastListener = 0;
};

State& state()
{
    static auto* kept = new State; // left at exit: a worker may still be reading
    return *kept;
}

bool same(const WindowClient& a, const WindowClient& b)
{
    return a.pid == b.pid && a.claimed == b.claimed && a.showsDisplay == b.showsDisplay;
}
bool same(const Program& a, const Program& b)
{
    return a == b;
}
bool same(bool a, bool b)
{
    return a == b;
}

void tell(quint64 window)
{
    State& kept = state();
    std::lock_guard lock(kept.listenersMutex);
    for (const auto& [handle, listener] : kept.listeners)
        listener(window);
}

quint64 windowOf(const ClientKey& key)
{
    return std::get<0>(key);
}
quint64 windowOf(const ProgramKey& key)
{
    return key.first;
}
quint64 windowOf(const PrivateKey& key)
{
    return std::get<0>(key);
}

// Keeps a value read; tells the listeners when it is new or changed.
template <typename Key, typename Value> void keep(Kept<Key, Value> State::*which, const Key& key, qint64 pid, const Value& value)
{
    State& kept = state();
    bool changed = false;
    {
        std::lock_guard lock(kept.mutex);
        auto& table = kept.*which;
        table.asked.erase(key);
        auto found = table.entries.find(key);
        if (found == table.entries.end()) {
            if (table.entries.size() >= maxKept)
                table.entries.clear();
            table.entries.emplace(key, typename Kept<Key, Value>::Entry{value, Clock::now(), pid, false});
            changed = true;
        } else {
            changed = !same(found->second.value, value);
            found->second = typename Kept<Key, Value>::Entry{value, Clock::now(), pid, false};
        }
    }
    if (changed)
        tell(windowOf(key));
}

template <typename Key, typename Value, typename Read>
std::optional<Value> known(Kept<Key, Value> State::*which, const Key& key, qint64 pid, Read read)
{
    State& kept = state();
    std::optional<Value> answer;
    {
        std::lock_guard lock(kept.mutex);
        auto& table = kept.*which;
        const auto found = table.entries.find(key);
        if (found != table.entries.end()) {
            answer = found->second.value;
            if (!found->second.old && Clock::now() - found->second.readAt < freshFor)
                return answer;
        }
        if (!table.asked.insert(key).second)
            return answer;
    }
    // Qt's pool, as the profile reads these start: a read of files that hang is left to its
    // reader within the files' budget (ProcessFiles), so a worker here never stays in one.
    QThreadPool::globalInstance()->start([which, key, pid, read] { keep(which, key, pid, read()); });
    return answer;
}

Program readProgramNow(qint64 pid)
{
    Program program;
    if (pid <= 0)
        return program;
    program.run = readProcessRun(pid);
    program.executable = executableOf(pid);
    program.engine = BrowserProcesses::programEngine(pid);
    if (const auto stat = core::readProcessStat(long(pid)))
        program.owner = core::AliasOwner{stat->pid, stat->startTime};
    program.unreadable = BrowserProcesses::programUnreadable(pid);
    return program;
}

} // namespace

std::optional<WindowClient> knownClient(quint64 window, std::optional<qint64> serverPid, qint64 claimedPid, const QString& machine)
{
    const ClientKey key{window, serverPid.has_value(), serverPid.value_or(0), claimedPid, machine};
    return known(&State::clients, key, serverPid.value_or(claimedPid),
        [serverPid, claimedPid, machine] { return judgeClient(serverPid, claimedPid, machine); });
}

std::optional<Program> knownProgram(quint64 window, qint64 pid)
{
    // Nothing to read: a window that names no process here.
    if (pid <= 0)
        return Program{};
    return known(&State::programs, ProgramKey{window, pid}, pid, [pid] { return readProgramNow(pid); });
}

std::optional<bool> knownRunsPrivately(quint64 window, qint64 pid, core::BrowserFamily family)
{
    if (family == core::BrowserFamily::none)
        return false;
    // A browser's window that names no process here may be any browser's, started any way.
    if (pid <= 0)
        return true;
    return known(&State::privates, PrivateKey{window, pid, int(family)}, pid,
        [pid, family] { return BrowserProcesses::runsPrivately(family, pid); });
}

WindowClient readClient(quint64 window, std::optional<qint64> serverPid, qint64 claimedPid, const QString& machine)
{
    const auto client = judgeClient(serverPid, claimedPid, machine);
    keep(&State::clients, ClientKey{window, serverPid.has_value(), serverPid.value_or(0), claimedPid, machine},
        serverPid.value_or(claimedPid), client);
    return client;
}

Program readProgram(quint64 window, qint64 pid)
{
    auto program = readProgramNow(pid);
    if (pid > 0)
        keep(&State::programs, ProgramKey{window, pid}, pid, program);
    return program;
}

bool readRunsPrivately(quint64 window, qint64 pid, core::BrowserFamily family)
{
    const bool answer = BrowserProcesses::runsPrivately(family, pid);
    if (pid > 0 && family != core::BrowserFamily::none)
        keep(&State::privates, PrivateKey{window, pid, int(family)}, pid, answer);
    return answer;
}

void readAgain(qint64 pid)
{
    State& kept = state();
    std::lock_guard lock(kept.mutex);
    const auto age = [pid](auto& table) {
        for (auto& [key, entry] : table.entries) {
            if (entry.pid == pid)
                entry.old = true;
        }
    };
    age(kept.clients);
    age(kept.programs);
    age(kept.privates);
}

std::uint64_t addListener(std::function<void(quint64 window)> listener)
{
    State& kept = state();
    std::lock_guard lock(kept.listenersMutex);
    kept.listeners.emplace(++kept.lastListener, std::move(listener));
    return kept.lastListener;
}

void removeListener(std::uint64_t handle)
{
    State& kept = state();
    std::lock_guard lock(kept.listenersMutex);
    kept.listeners.erase(handle);
}

} // namespace tessellon::platform::x11::ProcessFacts
