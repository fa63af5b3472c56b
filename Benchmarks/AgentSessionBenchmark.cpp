// SPDX-License-Identifier: MIT
// Time from a new connection to a ready session with the scripted agent of Tests/Peers: the
// child's start, "initialize" and "session/new". The Agents tests install the peer packages.
// Then one long streamed reply: the cost of each chunk must not grow with the reply.
#include "Agents/AgentConnection.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

// A prompt answered by state.range(0) message chunks of 40 characters each, read from a file by a
// shell agent; timed from the prompt to its answer. Per-chunk time stays flat as the reply grows.
void LongStreamedReply(benchmark::State& state)
{
    const auto chunks = state.range(0);
    const auto folder = std::filesystem::temp_directory_path() / ("tessellon-stream-" + std::to_string(chunks));
    std::filesystem::create_directories(folder);
    const auto reply = folder / "reply.jsonl";
    {
        std::ofstream out(reply, std::ios::trunc);
        const std::string text(40, 'x');
        for (std::int64_t i = 0; i < chunks; ++i)
            out << R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s","update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":")"
                << text << "\"}}}}\n";
    }
    const std::string script = R"(read l; echo '{"jsonrpc":"2.0","id":1,"result":{}}'; read l; echo '{"jsonrpc":"2.0","id":2,"result":{"sessionId":"s"}}'; )"
        R"(while read l; do cat ')" + reply.string() + R"('; echo "{\"jsonrpc\":\"2.0\",\"id\":$(printf '%s' "$l" | sed 's/.*"id":\([0-9]*\).*/\1/'),\"result\":{}}"; done)";
    AgentConnection::Configuration configuration;
    configuration.agent = {"stream", "Stream", {"sh", "-c", script}, std::nullopt};
    configuration.directory = folder.string();
    configuration.environment = {{"PATH", "/usr/bin:/bin"}};
    AgentConnection connection(configuration);
    connection.availableModels().waitForFinished();
    std::size_t length = 0;
    for (auto _ : state) {
        auto answer = connection.prompt("go", {}, nullptr, {});
        answer.waitForFinished();
        if (answer.resultCount() != 1) {
            state.SkipWithError("the prompt failed");
            break;
        }
        length = answer.result().reply().size();
    }
    if (length != static_cast<std::size_t>(chunks) * 40)
        state.SkipWithError("the reply lost chunks");
    state.SetItemsProcessed(state.iterations() * chunks);
    std::filesystem::remove_all(folder);
}
BENCHMARK(LongStreamedReply)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
