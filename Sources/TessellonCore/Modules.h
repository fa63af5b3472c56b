// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessellon::core {

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path executableFolder();

// This build's identity as compiled into this binary: "0.1.0 (commit 0123456789ab)". The
// executable and its modules pass C++ types to each other, so they work together only when they
// come from one build.
const char* buildIdentity();

// Every module exports this function (extern "C", returning its buildIdentity()).
inline constexpr const char* buildIdentitySymbol = "tessellonBuildIdentity";

// The function `entry` of the first module of `places` that exists, loads, and comes from this
// build; that module stays loaded for the life of the process. A module of another build is
// unloaded again and never called. Null when none qualifies; `problems`, when given, then holds
// one line per place: where it looked and why that place was passed over (the loader's own
// error, or the two builds).
void* moduleEntry(const std::vector<std::filesystem::path>& places, const char* entry, std::string* problems = nullptr);

} // namespace tessellon::core
