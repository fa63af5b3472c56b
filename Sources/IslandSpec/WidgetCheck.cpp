// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetCheck.h"

#include "IslandSpec/WidgetFile.h"
#include "IslandSpec/WidgetSpec.h"

#include <exception>
#include <optional>
#include <system_error>
#include <variant>

namespace tessellon::spec {

namespace fs = std::filesystem;

namespace {

// Whether `path`, with its links followed, lies inside `folder`.
bool staysInside(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error)
        return false;
    const fs::path root = fs::canonical(folder, error);
    return !error && liesWithin(resolved, root);
}

// The first script problem, as the message after the action's path.
std::optional<std::string> scriptProblem(const fs::path& folder, const std::string& script)
{
    const fs::path path = folder / script;
    std::error_code error;
    if (!fs::exists(path, error))
        return "no script " + script + " in the folder";
    // Widgets come from anyone: a script that is a link out of the folder would run whatever it points at.
    if (!staysInside(path, folder))
        return "script outside the widget folder: " + script;
    return std::nullopt;
}

std::string validReport(const WidgetSpec& widget)
{
    std::string report = "widget.json is valid: \"" + widget.id + "\"";
    if (widget.name)
        report += " (" + *widget.name + ")";
    report += ", states ";
    bool first = true;
    for (const auto& [name, state] : widget.states) {
        if (!first)
            report += ", ";
        report += name;
        first = false;
    }
    return report + ".";
}

} // namespace

WidgetCheck checkWidget(const fs::path& folder)
{
    std::string bytes;
    try {
        bytes = readWidgetFile(folder / "widget.json");
    } catch (const std::exception&) {
        return {false, "no widget.json in " + folder.string()};
    }

    const std::string problem = "widget.json has a problem: ";
    std::optional<WidgetSpec> widget;
    try {
        widget = WidgetSpec::fromJSON(bytes);
    } catch (const SpecError& error) {
        return {false, problem + error.description()};
    } catch (const std::exception& error) {
        return {false, problem + error.what()};
    }

    for (const ActionAt& entry : widget->allActions()) {
        const auto* run = std::get_if<Action::Run>(&entry.action.payload);
        if (!run)
            continue;
        if (auto message = scriptProblem(folder, run->script))
            return {false, problem + entry.path + ": " + *message};
    }
    return {true, validReport(*widget)};
}

} // namespace tessellon::spec
