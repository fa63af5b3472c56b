// SPDX-License-Identifier: MIT
// The Agent page opened in a window that shows, over the real agent settings, with the scripted
// agent of Tests/Peers as the chosen agent: the page asks for its models as it comes on screen, and
// the connection that fetched them closes once they are in. The agent takes AGENT_PAGE_EXIT_MS
// (2000 by default) to exit once asked to end. Measured: the main thread's longest gap between two
// turns of its loop and its longest event (wall and processor time) from the page's build until
// the list is in and 20 ms more; beside it, in the same run, the same page over an agent that
// exits at once, and the same timer with nothing to do. The process's first opening apart. A page
// opens as the main window opens it: made hidden in one turn, shown at the next (build and swap
// are those turns' own time). The Agents tests install the peer packages.
#include "MainThreadStall.h"
#include "Platform/Defaults.h"
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Settings/AgentPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace tessellon;

namespace {

struct Opening : benchmarks::PageOpening {
    double listInMs = 0;
};

void keepLongest(Opening& kept, const Opening& opening)
{
    kept.PageOpening::keepLongest(opening);
    kept.listInMs = std::max(kept.listInMs, opening.listInMs);
}

void writeProgram(const std::filesystem::path& file, const std::string& body)
{
    std::ofstream(file, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// A home with a login shell whose search path is one folder holding two stand-in agents that run
// the scripted agent: Gemini CLI slow to exit, OpenCode quick.
struct Machine {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    std::filesystem::path bin{root / "bin"};
    std::filesystem::path home{root / "home"};

    Machine()
    {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(home);
        writeProgram(root / "shell", "printf '__PATH__%s__PATH__' '" + bin.string() + "'");
        const std::string exitMs = qEnvironmentVariableIsSet("AGENT_PAGE_EXIT_MS") ? qgetenv("AGENT_PAGE_EXIT_MS").toStdString() : "2000";
        const std::string agent = "exec '" TESSELLON_NODE "' '" TESSELLON_PEERS_DIR "/scripted-agent.mjs' --models";
        writeProgram(bin / "gemini", agent + " --slow-exit=" + exitMs);
        writeProgram(bin / "opencode", agent);
    }

    app::AgentSettings::Host host() const
    {
        return {
            .shell = {.home = home.string(), .shell = (root / "shell").string()},
            .executable = std::string("/opt/tessellon/bin/tessellon"),
            .temporaryFolder = (root / "tmp").string(),
            .serverEnvironment = {},
        };
    }
};

benchmarks::TimedApplication& timed()
{
    return *benchmarks::TimedApplication::instance();
}

// Opens the page for the agent `id` in the window's page area, as the main window opens a page, in
// place of the page shown before, and waits until its list is in.
Opening open(app::AgentSettings& settings, const std::string& id, const QString& home)
{
    settings.setSelectedID(id);
    static platform::FakeApplications opener;
    static platform::FakeClipboard clipboard;
    Opening opening;
    QElapsedTimer took;
    bool asked = false;
    benchmarks::pageArea();
    timed().takeLongestMs();
    timed().takeLongestCpuMs();
    opening.longestGapMs = benchmarks::longestStallMs(
        [&] {
            took.start();
            auto* page = new app::AgentPage(settings,
                app::AgentPageParts{
                    .logo = [](const std::string&) { return std::optional<QString>(); },
                    .logos = {},
                    .requestAgent = [] {},
                    .opener = opener,
                    .clipboard = clipboard,
                    .executable = std::string("/opt/tessellon/bin/tessellon"),
                    .home = home,
                },
                &benchmarks::pageArea());
            page->hide();
            opening.buildMs = double(took.nsecsElapsed()) / 1e6;
            benchmarks::swapInNextTurn(page, &opening.swapMs);
        },
        [&] {
            asked = asked || settings.loadingModels();
            const bool in = asked && !settings.loadingModels();
            if (in && opening.listInMs == 0)
                opening.listInMs = double(took.nsecsElapsed()) / 1e6;
            return in;
        },
        &opening.longestGapCpuMs);
    opening.longestEventMs = timed().takeLongestMs();
    opening.longestEventCpuMs = timed().takeLongestCpuMs();
    return opening;
}

void report(benchmark::State& state, const std::string& name, const Opening& opening)
{
    opening.report(state, name);
    state.counters[name + "list_in_ms"] = opening.listInMs;
}

void BM_OpenAgentPage(benchmark::State& state)
{
    Machine machine;
    platform::Defaults defaults(QString::fromStdString((machine.root / "settings.json").string()));
    app::AgentSettings settings(defaults, machine.host());
    settings.setDirectory(QString::fromStdString(machine.home.string()));
    settings.detect();
    while (settings.detecting())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (settings.detected().size() != 2) {
        state.SkipWithError("the stand-in agents were not found");
        return;
    }
    const QString home = QString::fromStdString(machine.home.string());
    Opening first;
    Opening slow;
    Opening quick;
    double idleGap = 0;
    double idleGapCpu = 0;
    int iteration = 0;
    for (auto _ : state) {
        const Opening opened = open(settings, "gemini", home);
        keepLongest(iteration++ == 0 ? first : slow, opened);
        keepLongest(quick, open(settings, "opencode", home));
        QElapsedTimer waited;
        double gapCpu = 0;
        idleGap = std::max(idleGap, benchmarks::longestStallMs([&] { waited.start(); }, [&] { return waited.elapsed() >= 300; }, &gapCpu));
        idleGapCpu = std::max(idleGapCpu, gapCpu);
    }
    if (settings.models().count("gemini") != 1)
        state.SkipWithError("the list was not filed");
    delete benchmarks::shownPage().data();
    report(state, "process_first_slow_exit_", first);
    report(state, "slow_exit_", slow);
    report(state, "reference_quick_exit_", quick);
    state.counters["reference_longest_gap_idle_ms"] = idleGap;
    state.counters["reference_longest_gap_cpu_idle_ms"] = idleGapCpu;
}
BENCHMARK(BM_OpenAgentPage)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmarks::TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!std::filesystem::exists(std::filesystem::path(TESSELLON_PEERS_DIR) / "node_modules" / "@agentclientprotocol")) {
        std::fprintf(stderr, "peer packages missing: run the Agents tests once\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
