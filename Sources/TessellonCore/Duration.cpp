// SPDX-License-Identifier: MIT
#include "TessellonCore/Duration.h"

#include <algorithm>
#include <cstdio>

namespace tessellon::core {

std::string formatDuration(std::int64_t ms)
{
    ms = std::max<std::int64_t>(ms, 0);
    if (ms < 60'000)
        return std::to_string(ms / 1000) + "s";
    if (ms < 3'600'000)
        return std::to_string(ms / 60'000) + "m";
    char text[32];
    std::snprintf(text, sizeof text, "%lldh%02lldm", static_cast<long long>(ms / 3'600'000),
                  static_cast<long long>(ms % 3'600'000 / 60'000));
    return text;
}

} // namespace tessellon::core
