// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/CommandSpec.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::spec {

// One result of the island's search: a widget, one of its commands, or an application. The
// island shows it as a row and hands it back unchanged when it is chosen.
struct WidgetMatch {
    std::string widget;                 // the widget's identifier; empty for an application
    std::optional<std::string> app;     // the application's path, for an application only
    std::optional<std::string> command; // the command's name, for a command only
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> symbol; // a symbol name
    std::optional<std::string> image;  // the widget's icon reference
    std::optional<std::vector<CommandSpec::PhrasePart>> phrase; // for a command with a phrase
    std::map<std::string, std::string> values; // inputs the typed words filled, by name

    friend bool operator==(const WidgetMatch&, const WidgetMatch&) = default;
};

} // namespace tessellon::spec
