// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// Standard base64 (RFC 4648 alphabet) with padding.
std::string base64Encode(std::string_view bytes);

// The bytes of a standard base64 text, padded or not; absent when any character is outside the
// alphabet, padding is not at the end or the length cannot be one of base64.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace tessellon::core
