// SPDX-License-Identifier: MIT
#include "IslandSpec/WatchPlan.h"

#include "IslandSpec/Hashing.h"
#include "IslandSpec/WidgetSpec.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tessellon::spec {

namespace {

// Off screen a watch never runs more often than this.
constexpr double offScreenFloor = 2.0;
// Idle longer than this slows off-screen watches.
constexpr double idleAfterSeconds = 300;

std::string_view root(std::string_view path) { return path.substr(0, path.find('.')); }

template <typename Visit>
void forEachConditionSet(const WidgetSpec& widget, Visit&& visit)
{
    if (widget.conditions)
        visit(*widget.conditions);
    for (const auto& trigger : widget.triggers)
        visit(trigger.when);
}

} // namespace

std::vector<NeededScript> neededScripts(
    const std::vector<const WidgetSpec*>& widgets, const core::JSONValue& data, const std::optional<std::string>& showing)
{
    // Views into the widgets, which outlive this call. A key is polled when any of its watches
    // runs on a schedule; the others change only on their events.
    std::unordered_set<std::string_view> scriptKeys;
    std::unordered_set<std::string_view> polledKeys;
    for (const WidgetSpec* widget : widgets) {
        for (const Watch& watch : widget->watch) {
            if (!watch.isScript())
                continue;
            scriptKeys.insert(watch.field());
            const auto& script = std::get<Watch::Script>(watch.payload);
            if (script.every || script.on.empty())
                polledKeys.insert(watch.field());
        }
    }
    const auto isScriptKey = [&scriptKeys](std::string_view path) { return scriptKeys.contains(root(path)); };
    const auto notAboutScript = [&isScriptKey](std::string_view path) { return !isScriptKey(path); };
    // A value that changes only on events is as good as a context key once it is there: while a
    // condition on it fails, polling the set's other keys cannot change what is shown.
    const auto known = [&](std::string_view path) {
        const std::string_view key = root(path);
        if (!scriptKeys.contains(key))
            return true;
        if (polledKeys.contains(key))
            return false;
        const auto* object = data.object();
        return object && object->find(std::string(key)) != object->end();
    };

    std::unordered_map<std::string_view, bool> onScreenByKey;
    for (const WidgetSpec* widget : widgets) {
        if (showing && *showing == widget->id) {
            for (const Watch& watch : widget->watch) {
                if (watch.isScript())
                    onScreenByKey[watch.field()] = true;
            }
        }
        forEachConditionSet(*widget, [&](const Conditions& conditions) {
            // Only the conditions that no script answers can rule the set out now; for the polled
            // keys also those on values that wait for events.
            if (!conditions.hold(data, notAboutScript))
                return;
            const bool polledMatter = conditions.hold(data, known);
            for (const auto& field : conditions.fields) {
                const std::string_view key = root(field.path);
                if (isScriptKey(field.path) && (polledMatter || !polledKeys.contains(key)))
                    onScreenByKey.try_emplace(key, false);
            }
        });
    }

    std::vector<NeededScript> needed;
    std::unordered_set<Watch> taken;
    for (const WidgetSpec* widget : widgets) {
        for (const Watch& watch : widget->watch) {
            if (!watch.isScript())
                continue;
            const auto flag = onScreenByKey.find(watch.field());
            if (flag == onScreenByKey.end() || !taken.insert(watch).second)
                continue;
            needed.push_back({watch, flag->second});
        }
    }
    return needed;
}

double pollInterval(double every, bool onScreen, int unchangedRuns, bool lowPower, bool onBattery, double idleSeconds)
{
    double interval = every;
    if (!onScreen)
        interval = std::max(interval, offScreenFloor);
    if (lowPower)
        interval *= 2;
    if (!onScreen) {
        if (onBattery)
            interval *= 2;
        if (idleSeconds > idleAfterSeconds)
            interval *= 4;
    }
    return interval * static_cast<double>(1 << std::clamp(unchangedRuns, 0, 2));
}

} // namespace tessellon::spec

std::size_t std::hash<tessellon::spec::NeededScript>::operator()(const tessellon::spec::NeededScript& needed) const noexcept
{
    std::size_t seed = tessellon::spec::hashOf(needed.watch);
    tessellon::spec::hashCombine(seed, std::hash<bool>{}(needed.onScreen));
    return seed;
}
