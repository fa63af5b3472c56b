// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace tessellon::core {

// The version of the secret redaction's rules: a digest of its sources made by the build, so it
// changes with every change of a pattern, an exception or an example. Text stored under another
// version is rewritten.
std::string_view redactionRulesVersion() noexcept;

} // namespace tessellon::core
