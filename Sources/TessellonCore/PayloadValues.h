// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// A payload member read as a whole number (truncated toward zero). Absent when the member is
// missing, holds no number, or the number is not finite or leaves the 64-bit range.
inline std::optional<std::int64_t> payloadInteger(const Event::Payload& payload, std::string_view key)
{
    const auto found = payload.find(key);
    if (found == payload.end())
        return std::nullopt;
    const auto number = found->second.number();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    const double whole = std::trunc(*number);
    // The largest doubles below ±2^63.
    if (whole < -9223372036854774784.0 || whole > 9223372036854774784.0)
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// A payload member when it holds a string.
inline const std::string* payloadString(const Event::Payload& payload, std::string_view key)
{
    const auto found = payload.find(key);
    return found == payload.end() ? nullptr : found->second.string();
}

} // namespace tessellon::core
