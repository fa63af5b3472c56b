// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// Which widgets are switched on: the user's own switch first, then, for a shipped widget, the
// shipped library's manifest; a widget the user added is on until switched off.
struct WidgetSwitches {
    std::map<std::string, bool, std::less<>> switched; // the user's switches by widget identifier
    std::set<std::string, std::less<>> shipped;        // identifiers (folder names) of shipped widgets
    std::set<std::string, std::less<>> onByDefault;    // the manifest's "on" list

    // Builds the lists from the shipped library: every direct entry of the folders that holds a
    // widget.json ships under its folder name (hidden entries too; a folder that cannot be listed
    // adds nothing), and the manifest's "on" array of strings is on by default (empty when the
    // manifest is missing, not a regular file, too large, or of another shape). Never fails.
    static WidgetSwitches load(std::map<std::string, bool, std::less<>> switched,
        const std::vector<std::filesystem::path>& shippedIn, const std::filesystem::path& manifest);

    bool isOn(std::string_view id) const;

    // An older stored form, a list of switched-off identifiers, as a switch table: every shipped
    // widget on, then every listed one off.
    static std::map<std::string, bool, std::less<>> carriedOver(const std::vector<std::string>& off,
        const std::set<std::string, std::less<>>& shipped);

    // The user's switch table from what the settings hold, the same for the application and the
    // tool server: "widgetSwitches" when it is a table of booleans; else, only when it is absent,
    // "disabledWidgets" carried over when it is a list of strings; else an empty table, which
    // leaves shipped widgets to the manifest. Pass nullptr for a key the settings do not hold.
    static std::map<std::string, bool, std::less<>> stored(const core::JSONValue* widgetSwitches,
        const core::JSONValue* disabledWidgets, const std::set<std::string, std::less<>>& shipped);
};

} // namespace tessellon::spec
