// SPDX-License-Identifier: MIT
// Reading widget files: the readers of actions, commands, key bindings, watches and conditions
// over a parsed document.
#include "IslandSpec/CommandSpec.h"
#include "IslandSpec/Conditions.h"
#include "IslandSpec/KeySpec.h"
#include "IslandSpec/Reader.h"
#include "IslandSpec/Watch.h"
#include "JSONSamples.h"
#include "TessellonCore/JSONValue.h"

#include <benchmark/benchmark.h>

using namespace tessellon::spec;
using tessellon::core::JSONValue;

namespace {

// Everything of the sample that the action, command, key, watch and condition readers read.
std::size_t readBehaviour(const JSONValue& document)
{
    const Reader reader(document);
    std::size_t count = 0;
    if (auto showWhen = reader.member("show_when"))
        count += Conditions::read(*showWhen).fields.size();
    count += reader.required("watch").list(Watch::read).size();
    const Reader commands = reader.required("commands");
    for (const auto& [name, value] : commands.object())
        count += CommandSpec::read(commands.child(name, value)).actions.size();
    const Reader states = reader.required("states");
    for (const auto& [name, value] : states.object()) {
        const Reader state = states.child(name, value);
        if (auto keys = state.member("keys"))
            count += keys->list(KeySpec::read).size();
        if (auto onEnter = state.member("on_enter"))
            count += onEnter->list(Action::read).size();
    }
    return count;
}

void BM_ReadActionsAndCommands(benchmark::State& state)
{
    const JSONValue document = *JSONValue::parse(tessellon::benchmarks::widgetSpecSample());
    for (auto _ : state)
        benchmark::DoNotOptimize(readBehaviour(document));
}

} // namespace

BENCHMARK(BM_ReadActionsAndCommands);
