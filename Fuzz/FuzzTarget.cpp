// SPDX-License-Identifier: MIT
// One libFuzzer entry; TESSELLON_FUZZ_TARGET names the reader it drives.
#include "Invariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const tessellon::fuzz::Target* const target = tessellon::fuzz::target(TESSELLON_FUZZ_TARGET);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> failure;
    try {
        failure = target->check(bytes);
    } catch (const std::exception& error) {
        failure = std::string("escaped exception: ") + error.what();
    }
    if (failure) {
        std::fprintf(stderr, "%s: %s\n", TESSELLON_FUZZ_TARGET, failure->c_str());
        std::abort();
    }
    return 0;
}
