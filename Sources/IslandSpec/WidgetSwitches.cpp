// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetSwitches.h"

#include "IslandSpec/FileBytes.h"

#include <optional>
#include <system_error>

namespace tessellon::spec {

using core::JSONValue;

namespace {

// A manifest is a short list of names; anything much larger is not one.
constexpr std::uintmax_t maxManifestBytes = 1024 * 1024;

std::optional<std::string> readSmallFile(const std::filesystem::path& file)
{
    try {
        return readFileBytes(file, maxManifestBytes, Links::follow);
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> stringList(const JSONValue& value)
{
    const auto* elements = value.array();
    if (!elements)
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(elements->size());
    for (const auto& element : *elements) {
        const std::string* text = element.string();
        if (!text)
            return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

} // namespace

WidgetSwitches WidgetSwitches::load(std::map<std::string, bool, std::less<>> switched,
    const std::vector<std::filesystem::path>& shippedIn, const std::filesystem::path& manifest)
{
    WidgetSwitches switches;
    switches.switched = std::move(switched);

    for (const auto& folder : shippedIn) {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            std::error_code ignored;
            if (std::filesystem::exists(entries->path() / "widget.json", ignored))
                switches.shipped.insert(entries->path().filename().string());
        }
    }

    if (auto text = readSmallFile(manifest)) {
        if (auto document = JSONValue::parse(*text)) {
            if (const JSONValue* on = (*document)["on"]) {
                if (auto ids = stringList(*on))
                    switches.onByDefault.insert(ids->begin(), ids->end());
            }
        }
    }
    return switches;
}

bool WidgetSwitches::isOn(std::string_view id) const
{
    if (auto entry = switched.find(id); entry != switched.end())
        return entry->second;
    if (shipped.count(id))
        return onByDefault.count(id) > 0;
    return true;
}

std::map<std::string, bool, std::less<>> WidgetSwitches::carriedOver(const std::vector<std::string>& off,
    const std::set<std::string, std::less<>>& shipped)
{
    std::map<std::string, bool, std::less<>> table;
    for (const auto& id : shipped)
        table.emplace(id, true);
    for (const auto& id : off)
        table.insert_or_assign(id, false);
    return table;
}

std::map<std::string, bool, std::less<>> WidgetSwitches::stored(const JSONValue* widgetSwitches,
    const JSONValue* disabledWidgets, const std::set<std::string, std::less<>>& shipped)
{
    std::map<std::string, bool, std::less<>> table;
    if (widgetSwitches) {
        const auto* members = widgetSwitches->object();
        if (!members)
            return {};
        for (const auto& [id, value] : *members) {
            auto on = value.boolean();
            if (!on)
                return {};
            table.emplace_hint(table.end(), id, *on);
        }
        return table;
    }
    if (disabledWidgets) {
        if (auto off = stringList(*disabledWidgets))
            return carriedOver(*off, shipped);
    }
    return table;
}

} // namespace tessellon::spec
