// SPDX-License-Identifier: MIT
#include "TessellonCore/Duration.h"

#include <cstdio>

namespace tessellon::core {

std::string formatDuration(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    if (ms < 60'000)
        return std::to_string(seconds) + "s";
    if (ms < 3'600'000)
        return std::to_string(seconds / 60) + "m";
    char text[48];
    std::snprintf(text, sizeof text, "%lldh%02lldm", static_cast<long long>(seconds / 3600),
        static_cast<long long>(seconds % 3600 / 60));
    return text;
}

} // namespace tessellon::core
