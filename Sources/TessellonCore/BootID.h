// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace tessellon::core {

// The machine's current boot session: monotonic clock readings compare only within one boot.
// Read once per process from /proc/sys/kernel/random/boot_id; "unknown" when it cannot be read.
// Safe from any thread.
const std::string& bootID();

// The identifier in a boot-id file: its first line, invalid UTF-8 replaced; "unknown" when the
// file cannot be read or is empty.
std::string bootIDFrom(const std::filesystem::path& file);

} // namespace tessellon::core
