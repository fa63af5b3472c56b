// SPDX-License-Identifier: MIT
#include "TessellonCore/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tessellon::core {

std::string numberText(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::trunc(value) == value && value >= -limit && value < limit)
        return std::to_string(static_cast<std::int64_t>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
    // 64 characters hold every double's shortest form.
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

} // namespace tessellon::core
