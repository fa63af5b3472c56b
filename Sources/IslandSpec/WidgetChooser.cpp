// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetChooser.h"

#include "IslandSpec/UserOrder.h"
#include "IslandSpec/WidgetSpec.h"

#include <algorithm>

namespace tessellon::spec {

namespace {

std::optional<std::string> fallbackChoice(const std::vector<const WidgetSpec*>& widgets,
    const std::set<std::string>& dismissed, const WidgetChooser::Fallback& fallback)
{
    switch (fallback.kind) {
    case WidgetChooser::Fallback::Kind::automatic: {
        const WidgetSpec* best = nullptr;
        for (const WidgetSpec* widget : widgets) {
            if (!widget->ambient || widget->conditions || dismissed.contains(widget->id))
                continue;
            if (!best || widget->priority > best->priority
                || (widget->priority == best->priority && widget->id < best->id))
                best = widget;
        }
        return best ? std::optional(best->id) : std::nullopt;
    }
    case WidgetChooser::Fallback::Kind::widget: {
        if (dismissed.contains(fallback.id))
            return std::nullopt;
        const bool passed = std::any_of(
            widgets.begin(), widgets.end(), [&fallback](const WidgetSpec* widget) { return widget->id == fallback.id; });
        return passed ? std::optional(fallback.id) : std::nullopt;
    }
    case WidgetChooser::Fallback::Kind::none:
        break;
    }
    return std::nullopt;
}

} // namespace

WidgetChooser::Decision WidgetChooser::update(const std::vector<const WidgetSpec*>& widgets,
    const core::JSONValue& data, const std::set<std::string>& dismissed, const Fallback& fallback,
    const std::vector<std::string>& order)
{
    std::vector<const WidgetSpec*> held;
    std::set<std::string> holding;
    std::set<std::string> firing;
    // (widget, trigger position) of each trigger that begins to hold.
    std::vector<std::pair<const WidgetSpec*, std::size_t>> fired;
    for (const WidgetSpec* widget : widgets) {
        if (widget->conditions && widget->conditions->hold(data)) {
            held.push_back(widget);
            holding.insert(widget->id);
        }
        for (std::size_t i = 0; i < widget->triggers.size(); ++i) {
            if (!widget->triggers[i].when.hold(data))
                continue;
            auto key = widget->id + '#' + std::to_string(i);
            if (!m_firing.contains(key))
                fired.emplace_back(widget, i);
            firing.insert(std::move(key));
        }
    }

    // Starts are ordered by identifier so that they do not depend on the order widgets come in;
    // only the few that start are sorted, not every widget.
    std::vector<const WidgetSpec*> tasks;
    for (const WidgetSpec* widget : held) {
        if (!m_holding.contains(widget->id) && widget->startsAsTask())
            tasks.push_back(widget);
    }
    std::stable_sort(tasks.begin(), tasks.end(), [](const WidgetSpec* a, const WidgetSpec* b) { return a->id < b->id; });
    std::stable_sort(fired.begin(), fired.end(), [](const auto& a, const auto& b) {
        return a.first->id != b.first->id ? a.first->id < b.first->id : a.second < b.second;
    });

    Decision decision;
    for (const WidgetSpec* widget : tasks)
        decision.started.push_back({widget->id, widget->initial});
    for (const auto& [widget, position] : fired)
        decision.started.push_back({widget->id, widget->triggers[position].open});
    m_holding = std::move(holding);
    m_firing = std::move(firing);

    const UserOrder userOrder(order);
    const WidgetSpec* ambient = nullptr;
    for (const WidgetSpec* widget : held) {
        if (widget->startsAsTask() || dismissed.contains(widget->id))
            continue;
        if (!ambient || userOrder.before(widget->id, ambient->id))
            ambient = widget;
    }

    m_fillingIn = fallbackChoice(widgets, dismissed, fallback);
    decision.ambient = ambient ? std::optional(ambient->id) : m_fillingIn;
    return decision;
}

} // namespace tessellon::spec
