// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetBehavior.h"

#include "IslandSpec/Conditions.h"
#include "IslandSpec/WidgetSpec.h"

#include <algorithm>
#include <string_view>

namespace tessellon::spec {

namespace {

// The first non-empty part between dots, or the path itself when it has none.
std::string_view leadingName(std::string_view path)
{
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const auto end = std::min(path.find('.', begin), path.size());
        if (end > begin)
            return path.substr(begin, end - begin);
        begin = end + 1;
    }
    return path;
}

std::string quoted(const std::string& pattern) { return "\u201C" + pattern + "\u201D"; }

// The phrase for one of the widget's own watches.
std::string watchPhrase(const Watch& watch)
{
    switch (watch.kind()) {
    case Watch::Kind::notification:
        return std::get<Watch::Notification>(watch.payload).name + " says so";
    case Watch::Kind::script:
        return std::get<Watch::Script>(watch.payload).script + " reports it";
    case Watch::Kind::calendar:
        break;
    }
    return "your calendar says so";
}

std::string phrase(const Conditions::Field& field, const WidgetSpec& widget, const AppNamer& appName)
{
    const auto* equals = std::get_if<Conditions::Equals>(&field.condition);
    const auto* matches = std::get_if<Conditions::Matches>(&field.condition);
    const std::string* text = equals ? equals->value.string() : nullptr;

    if (field.path == "app" && text) {
        const auto name = appName ? appName(*text) : std::nullopt;
        return name.value_or(*text) + " is in front";
    }
    if (field.path == "url" && text)
        return "the address is " + *text;
    if (field.path == "url" && matches)
        return "the address matches " + quoted(matches->pattern);

    const auto leading = leadingName(field.path);
    const auto watch = std::find_if(
        widget.watch.begin(), widget.watch.end(), [leading](const Watch& candidate) { return candidate.field() == leading; });
    if (watch != widget.watch.end())
        return watchPhrase(*watch);

    if (matches)
        return field.path + " matches " + quoted(matches->pattern);
    return field.path + " is " + equals->value.write().value_or("");
}

std::vector<std::string> phrases(const Conditions& conditions, const WidgetSpec& widget, const AppNamer& appName)
{
    std::vector<std::string> result;
    for (const auto& field : conditions.fields) {
        auto text = phrase(field, widget, appName);
        // Several conditions on one watch's output read as one phrase.
        if (std::find(result.begin(), result.end(), text) == result.end())
            result.push_back(std::move(text));
    }
    return result;
}

} // namespace

WidgetBehavior behavior(const WidgetSpec& widget, const AppNamer& appName)
{
    WidgetBehavior result;
    if (widget.conditions) {
        result.kind = widget.startsAsTask() ? WidgetBehavior::Kind::popsUp : WidgetBehavior::Kind::ambient;
        result.when = phrases(*widget.conditions, widget, appName);
    } else {
        result.kind = widget.ambient ? WidgetBehavior::Kind::alwaysOn : WidgetBehavior::Kind::onDemand;
    }
    for (const auto& trigger : widget.triggers)
        result.comesBack.push_back({trigger.open, phrases(trigger.when, widget, appName)});
    return result;
}

} // namespace tessellon::spec
