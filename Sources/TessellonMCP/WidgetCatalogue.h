// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetSpec.h"
#include "TessellonCore/JSONValue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::mcp {

// The tool server's read-only view of the widgets: the same folders and settings the application
// reads, computed afresh on every call.
class WidgetCatalogue {
public:
    // Reads one user default afresh; absent when it is not set.
    using SettingReader = std::function<std::optional<core::JSONValue>(const std::string& key)>;

    // `readSetting` may be empty when the settings cannot be read.
    explicit WidgetCatalogue(SettingReader readSetting);
    WidgetCatalogue(SettingReader readSetting, std::filesystem::path userWidgets);
    // The same reading through the application's Defaults (synced before each read); `defaults`
    // may be null. Kept apart so that the tool server, which reads the file, links no Qt.
    explicit WidgetCatalogue(platform::Defaults* defaults);
    // The same with the user's widgets elsewhere than the data folder's.
    WidgetCatalogue(platform::Defaults* defaults, std::filesystem::path userWidgets);

    // The shipped root: "devWidgetsPath" when something exists there, else the installed
    // <prefix>/share/tessellon/widgets beside the executable, else the source tree's Resources/widgets
    // for a program run from its build folder.
    std::optional<std::filesystem::path> shippedWidgets() const;

    // Every switched-on widget of the shipped library and the user's folder that loads; a user
    // widget hides a shipped one with the same id. No particular order.
    std::vector<spec::WidgetSpec> installedWidgets() const;

    // GUIDE.md of the shipped root, when it exists and is UTF-8.
    std::optional<std::string> widgetGuide() const;

    // The "folder" argument of a tool call, relative to the current folder; the current folder without one.
    static std::filesystem::path widgetFolder(const core::JSONValue& arguments);

private:
    SettingReader m_readSetting;
    std::filesystem::path m_userWidgets;
};

} // namespace tessellon::mcp
