// SPDX-License-Identifier: MIT
#include "TessellonCore/RGB.h"

#include <cstdio>

namespace tessellon::core {

std::string RGB::hex() const
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
    return text;
}

} // namespace tessellon::core
