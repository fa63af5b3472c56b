// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::mcp {

// The tool server's read-only view of the widgets: the same folders and settings the application
// reads, computed afresh on every call.
class WidgetCatalogue {
public:
    // `defaults` may be null when the settings cannot be opened.
    explicit WidgetCatalogue(platform::Defaults* defaults);

    // The shipped root: "devWidgetsPath" when something exists there, else the installed
    // <prefix>/share/tessellon/widgets beside the executable, else the source tree's Resources/widgets
    // for a program run from its build folder.
    std::optional<std::filesystem::path> shippedWidgets() const;

    // GUIDE.md of the shipped root, when it exists and is UTF-8.
    std::optional<std::string> widgetGuide() const;

    // The "folder" argument of a tool call, relative to the current folder; the current folder without one.
    static std::filesystem::path widgetFolder(const core::JSONValue& arguments);

private:
    platform::Defaults* m_defaults;
};

} // namespace tessellon::mcp
