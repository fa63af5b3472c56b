// SPDX-License-Identifier: MIT
#include "Platform/SettingsFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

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
    std::ifstream file(m_path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    auto settings = core::JSONValue::parse(text.str());
    if (!settings || !settings->isObject())
        return std::nullopt;
    if (const core::JSONValue* found = (*settings)[key])
        return *found;
    return std::nullopt;
}

} // namespace tessellon::platform
