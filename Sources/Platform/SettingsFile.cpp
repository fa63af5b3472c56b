// SPDX-License-Identifier: MIT
#include "Platform/SettingsFile.h"

#include "IslandSpec/FileBytes.h"

#include <cstdlib>

namespace tessellon::platform {

std::filesystem::path SettingsFile::standardPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/") / ".config";
    }
    return base / "tessellon" / "settings.json";
}

SettingsFile::SettingsFile(std::filesystem::path path)
    : m_path(std::move(path))
{
}

std::optional<core::JSONValue> SettingsFile::value(const std::string& key) const
{
    std::string text;
    try {
        text = spec::readFileBytes(m_path, maxBytes);
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
    auto settings = core::JSONValue::parse(text);
    if (!settings || !settings->isObject())
        return std::nullopt;
    if (const core::JSONValue* found = (*settings)[key])
        return *found;
    return std::nullopt;
}

} // namespace tessellon::platform
