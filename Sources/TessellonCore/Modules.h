// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessellon::core {

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path executableFolder();

// The function `entry` of the first module of `places` that exists and loads; that module stays
// loaded for the life of the process. Null when none loads or it lacks the entry; `problems`, when
// given, then gathers the loader's reasons.
void* moduleEntry(const std::vector<std::filesystem::path>& places, const char* entry, std::string* problems = nullptr);

} // namespace tessellon::core
