// SPDX-License-Identifier: MIT
// Secret redaction of 16,000-character texts: prose as the reference, and the shapes that once
// made a pattern rescan its input (long upper-case runs of keywords, long scheme-like runs).
#include "TessellonCore/Secrets.h"

#include <benchmark/benchmark.h>

#include <string>

using tessellon::core::redactSecrets;

namespace {

std::string repeated(const std::string& piece, std::size_t length)
{
    std::string text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

const std::string& sample(int index)
{
    static const std::string samples[] = {
        repeated("The quick brown fox jumps over the lazy dog. ", 16000),
        repeated("KEY", 16000),
        repeated("PASSWORD_TOKEN_", 16000),
        repeated("a.", 15997) + "://",
        repeated("DB_PASSWORD=\"hunter 2\" ", 16000),
        repeated("eyJ-", 16000),
    };
    return samples[index];
}

void redact(benchmark::State& state)
{
    static const char* names[] = {"prose", "KEYKEY…", "PASSWORD_TOKEN_…", "a.a.…://", "assignments", "eyJ-eyJ-…"};
    const std::string& text = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(redactSecrets(text));
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(redact)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
