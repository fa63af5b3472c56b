// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace tessellon::core {

// Stands in the place of every secret that redactSecrets removes.
inline constexpr std::string_view secretMark = "[secret]";

// The text with every recognised password, key and token replaced by secretMark. Never fails;
// a text without secrets comes back byte for byte, and redacting twice changes nothing more.
// Safe to call from any thread.
std::string redactSecrets(std::string_view text);
// Whether redactSecrets could change the text: false for most texts, found without converting
// them. For callers that would otherwise copy every text to compare. Safe from any thread.
bool mayHoldSecrets(std::string_view text);

// Whether a window title names an environment file (.env, prod.env, .env.local, .envrc), whose
// screen must not be read. A window without a title does not show one. Safe to call from any thread.
bool showsSecretsFile(std::string_view windowTitle);

} // namespace tessellon::core
