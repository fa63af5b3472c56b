// SPDX-License-Identifier: MIT
// Time from a new connection to a ready session with the scripted agent of Tests/Peers: the
// child's start, "initialize" and "session/new". The Agents tests install the peer packages.
#include "Agents/AgentConnection.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

using tessellon::agents::AgentConnection;

namespace {

void ConnectionToReadySession(benchmark::State& state)
{
    const std::filesystem::path peers(TESSELLON_PEERS_DIR);
    if (!std::filesystem::exists(peers / "node_modules" / "@agentclientprotocol")) {
        state.SkipWithError("peer packages missing: run the Agents tests once");
        return;
    }
    AgentConnection::Configuration configuration;
    configuration.agent = {"scripted", "Scripted", {"node", (peers / "scripted-agent.mjs").string(), "--models"}, std::nullopt};
    configuration.directory = std::filesystem::temp_directory_path().string();
    configuration.environment = {{"PATH", std::filesystem::path(TESSELLON_NODE).parent_path().string() + ":/usr/bin:/bin"}};
    for (auto _ : state) {
        auto connection = std::make_unique<AgentConnection>(configuration);
        auto models = connection->availableModels();
        models.waitForFinished();
        state.PauseTiming();
        const bool opened = models.resultCount() == 1;
        connection.reset();
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the session did not open");
            break;
        }
    }
}
BENCHMARK(ConnectionToReadySession)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
