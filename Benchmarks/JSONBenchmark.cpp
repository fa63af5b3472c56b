// SPDX-License-Identifier: MIT
// Parsing and writing realistic documents with JSONValue, side by side with plain nlohmann::json.
#include "JSONSamples.h"
#include "TessellonCore/JSONValue.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using tessellon::core::JSONValue;
using namespace tessellon::benchmarks;

namespace {

const std::string& sample(int index)
{
    switch (index) {
    case 0:
        return widgetFileSample();
    case 1:
        return eventPayloadSample();
    default:
        return protocolMessageSample();
    }
}

void setLabel(benchmark::State& state)
{
    static const char* names[] = {"widget file", "event payload", "1 MB message"};
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample(static_cast<int>(state.range(0))).size()));
}

void BM_ParseJSONValue(benchmark::State& state)
{
    const std::string& text = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::parse(text));
    setLabel(state);
}

void BM_ParseNlohmann(benchmark::State& state)
{
    const std::string& text = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    setLabel(state);
}

void BM_WriteJSONValue(benchmark::State& state)
{
    const JSONValue value = *JSONValue::parse(sample(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(value.write());
    setLabel(state);
}

void BM_WriteNlohmann(benchmark::State& state)
{
    const nlohmann::json value = nlohmann::json::parse(sample(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(value.dump());
    setLabel(state);
}

} // namespace

BENCHMARK(BM_ParseJSONValue)->DenseRange(0, 2);
BENCHMARK(BM_ParseNlohmann)->DenseRange(0, 2);
BENCHMARK(BM_WriteJSONValue)->DenseRange(0, 2);
BENCHMARK(BM_WriteNlohmann)->DenseRange(0, 2);
