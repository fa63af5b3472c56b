// SPDX-License-Identifier: MIT
// The libFuzzer entry for the tool server's line loop.
#include "ToolServerInvariant.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto failure = tessellon::fuzz::checkToolServer(std::string_view(reinterpret_cast<const char*>(data), size));
    if (failure) {
        std::fprintf(stderr, "toolserver: %s\n", failure->c_str());
        std::abort();
    }
    return 0;
}
