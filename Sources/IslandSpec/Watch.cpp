// SPDX-License-Identifier: MIT
#include "IslandSpec/Watch.h"

#include "IslandSpec/Hashing.h"
#include "IslandSpec/ScriptName.h"

#include <cmath>

namespace tessellon::spec {

namespace {

constexpr double defaultEvery = 60;

std::optional<std::string> optionalScript(const Reader& reader, std::string_view key)
{
    if (auto member = reader.member(key))
        return readScriptName(*member);
    return std::nullopt;
}

std::vector<Watch::Event> readEvents(const Reader& reader)
{
    auto events = reader.member("on");
    if (!events)
        return {};
    const auto& elements = events->array();
    std::vector<Watch::Event> result;
    result.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::string& text = events->element(i).string();
        if (text == "clipboard")
            result.push_back({Watch::Event::Kind::clipboard, {}});
        else if (text == "app")
            result.push_back({Watch::Event::Kind::app, {}});
        else if (text.size() > 5 && text.compare(0, 5, "file:") == 0)
            result.push_back({Watch::Event::Kind::file, text.substr(5)});
        else
            events->refuse("unknown event: " + text + " (clipboard, app or file:<path>)");
    }
    return result;
}

} // namespace

const std::string& Watch::field() const
{
    switch (kind()) {
    case Kind::notification:
        return std::get<Notification>(payload).as;
    case Kind::script:
        return std::get<Script>(payload).as;
    case Kind::calendar:
        break;
    }
    return std::get<Calendar>(payload).as;
}

Watch Watch::read(const Reader& reader)
{
    std::string as = reader.requiredString("as");

    if (auto name = reader.member("notification")) {
        Notification notification;
        notification.name = name->string();
        notification.as = std::move(as);
        notification.enrich = optionalScript(reader, "enrich");
        notification.refresh = optionalScript(reader, "refresh");
        return {std::move(notification)};
    }
    if (auto calendar = reader.member("calendar")) {
        const std::string& which = calendar->string();
        if (which != "next")
            calendar->refuse("unknown calendar watch: " + which + " (next)");
        return {Calendar{std::move(as)}};
    }
    if (auto scriptName = reader.member("script")) {
        Script script;
        script.script = readScriptName(*scriptName);
        script.on = readEvents(reader);
        if (auto every = reader.member("every")) {
            const double seconds = every->number();
            if (!(seconds > 0) || !std::isfinite(seconds))
                every->refuse("every should be a positive number of seconds");
            script.every = seconds;
        } else if (script.on.empty()) {
            script.every = defaultEvery;
        }
        script.as = std::move(as);
        return {std::move(script)};
    }

    for (const auto& [key, value] : reader.object()) {
        if (key != "as")
            reader.refuse("unknown watch: " + key);
    }
    reader.refuse("unknown watch: (empty)");
}

} // namespace tessellon::spec

std::size_t std::hash<tessellon::spec::Watch>::operator()(const tessellon::spec::Watch& watch) const noexcept
{
    using tessellon::spec::hashCombine;
    using tessellon::spec::hashOf;
    using Watch = tessellon::spec::Watch;

    const auto text = [](std::size_t& seed, const std::string& value) { hashCombine(seed, hashOf(value)); };
    const auto optionalText = [&](std::size_t& seed, const std::optional<std::string>& value) {
        hashCombine(seed, value.has_value());
        if (value)
            text(seed, *value);
    };

    std::size_t seed = static_cast<std::size_t>(watch.kind());
    switch (watch.kind()) {
    case Watch::Kind::notification: {
        const auto& notification = std::get<Watch::Notification>(watch.payload);
        text(seed, notification.name);
        text(seed, notification.as);
        optionalText(seed, notification.enrich);
        optionalText(seed, notification.refresh);
        break;
    }
    case Watch::Kind::script: {
        const auto& script = std::get<Watch::Script>(watch.payload);
        text(seed, script.script);
        hashCombine(seed, script.every.has_value());
        if (script.every)
            hashCombine(seed, hashOf(*script.every));
        hashCombine(seed, script.on.size());
        for (const auto& event : script.on) {
            hashCombine(seed, static_cast<std::size_t>(event.kind));
            text(seed, event.path);
        }
        text(seed, script.as);
        break;
    }
    case Watch::Kind::calendar:
        text(seed, std::get<Watch::Calendar>(watch.payload).as);
        break;
    }
    return seed;
}
