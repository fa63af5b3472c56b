// SPDX-License-Identifier: MIT
// A window title in compound text, as the shared X thread decodes it at every retitling: a
// 150-byte title that names eight character sets (Cyrillic, Greek, JIS, GB, KS C, Hebrew, an
// extended KOI8-R segment and Latin-1, with a UTF-8 segment), beside a plain Latin-1 one and the
// same text as UTF8_STRING.
#include "Platform/X11/X11TextProperty.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using tessellon::platform::x11::decodeTextProperty;
using tessellon::platform::x11::TextEncoding;

const std::string eightSets = std::string("Re: Fw: ") + "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 " + "\x1b-F\xea\xfc\xf3\xec\xe5 "
    + "\x1b$(BF|K\\\x1b(B " + "\x1b$)A\xc8\xd5 " + "\x1b$)C\xc7\xd1\xb1\xb9 " + "\x1b-H\xf9\xec\xe5\xed "
    + "\x1b%/1\x80\x89koi8-r\x02\xf0\xd2 " + "\x1b-Acaf\xe9 ~/Documents/quarterly-notes-2026.text "
    + "\x1b%G\xe2\x80\x94\x1b%@ Text Editor 2.0";

void decode(benchmark::State& state, const std::string& title, TextEncoding encoding)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeTextProperty(title, encoding));
    state.counters["bytes"] = double(title.size());
}

void BM_CompoundTitleOfEightSets(benchmark::State& state)
{
    decode(state, eightSets, TextEncoding::compoundText);
}
BENCHMARK(BM_CompoundTitleOfEightSets);

void BM_CompoundTitleInLatin1(benchmark::State& state)
{
    decode(state, "caf\xe9 ~/Documents/quarterly-notes-2026.text \xb7 Text Editor", TextEncoding::compoundText);
}
BENCHMARK(BM_CompoundTitleInLatin1);

void BM_Utf8Title(benchmark::State& state)
{
    decode(state,
        "Re: Fw: \u041f\u0440\u0438\u0432\u0435\u0442 \u03ba\u03cc\u03c3\u03bc\u03b5 \u65e5\u672c \u65e5 \ud55c\uad6d "
        "\u05e9\u05dc\u05d5\u05dd \u041f\u0440 caf\u00e9 ~/Documents/quarterly-notes-2026.text \u2014 Text Editor 2.0",
        TextEncoding::utf8);
}
BENCHMARK(BM_Utf8Title);

} // namespace
