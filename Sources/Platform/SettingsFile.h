// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessellon::platform {

// Reading the user defaults without Qt, for the tool server: the file Defaults writes, read afresh
// on every call (it is small). A file that does not read as a JSON object, or is not a regular
// file (a link, a pipe, a device) of at most maxBytes, reads as empty; putting it aside is left to
// the application.
class SettingsFile {
public:
    static constexpr std::uintmax_t maxBytes = 4 * 1024 * 1024;

    // The same path as Defaults::standardFilePath().
    static std::filesystem::path standardPath();

    explicit SettingsFile(std::filesystem::path path = standardPath());

    // The stored value of `key`; absent when the file or the key is missing.
    std::optional<core::JSONValue> value(const std::string& key) const;

private:
    std::filesystem::path m_path;
};

} // namespace tessellon::platform
