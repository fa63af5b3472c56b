// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::fuzz {

// One reader under fuzzing: its name (also the folder of its seed corpus) and the check that feeds
// it one input and says which invariant broke, if any. The fuzz targets and the replay test run
// the same checks, so every input a fuzzer ever kept is a regression case without clang.
struct Target {
    const char* name;
    std::optional<std::string> (*check)(std::string_view bytes);
};

const std::vector<Target>& targets();

// The target of that name, or nullptr.
const Target* target(std::string_view name);

} // namespace tessellon::fuzz
