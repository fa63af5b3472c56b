// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetDescriptions.h"

#include <algorithm>
#include <variant>

namespace tessellon::spec {

namespace {

std::string conditionText(const Conditions::Field& field)
{
    if (const auto* equals = std::get_if<Conditions::Equals>(&field.condition))
        return field.path + " = " + equals->value.write({.pretty = false, .escapeSlashes = true}).value_or("");
    return field.path + " matches \"" + std::get<Conditions::Matches>(field.condition).pattern + "\"";
}

std::string inputText(const std::string& name, const CommandSpec::Input& input)
{
    std::string text = name + ": " + std::string(word(input.type));
    if (input.optional == true)
        text += "?";
    if (input.description)
        text += ", " + *input.description;
    return text;
}

void describe(const WidgetSpec& widget, std::string& out)
{
    out += "- " + widget.id;
    if (widget.name)
        out += " \"" + *widget.name + "\"";
    out += widget.description ? ": " + *widget.description : std::string(".");

    // `conditions` leaves out the "show_when" of a widget that only shows when opened.
    const bool conditional = widget.conditions && !widget.conditions->fields.empty();
    if (conditional) {
        out += " Shows by itself while ";
        bool first = true;
        for (const auto& field : widget.conditions->fields) {
            if (!first)
                out += ", ";
            out += conditionText(field);
            first = false;
        }
        out += ".";
    } else if (widget.ambient) {
        out += " Always on.";
    }
    if (widget.shortcut)
        out += " Opens with " + widget.shortcut->symbol() + ".";

    for (const auto& [name, command] : widget.commands) {
        out += "\n  - command " + name;
        if (!command.inputs.empty()) {
            out += " (";
            bool first = true;
            for (const auto& [inputName, input] : command.inputs) {
                if (!first)
                    out += "; ";
                out += inputText(inputName, input);
                first = false;
            }
            out += ")";
        }
        if (command.description)
            out += ": " + *command.description;
    }
}

} // namespace

std::string describeWidgets(const std::vector<WidgetSpec>& widgets)
{
    std::vector<const WidgetSpec*> sorted;
    sorted.reserve(widgets.size());
    for (const WidgetSpec& widget : widgets)
        sorted.push_back(&widget);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->id < b->id; });

    std::string text;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0)
            text += '\n';
        describe(*sorted[i], text);
    }
    return text;
}

} // namespace tessellon::spec
