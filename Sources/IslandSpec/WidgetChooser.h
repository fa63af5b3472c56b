// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon::spec {

struct WidgetSpec;

// Decides, at each change of the context data, which widget the island shows by itself and which
// widgets start on their own. It remembers what held at the previous call so that a widget starts
// only when its conditions begin to hold, not again while they go on holding.
// Main thread only (a plain value).
class WidgetChooser {
public:
    struct Start {
        std::string id;
        std::string state; // the state to open the widget in
        friend bool operator==(const Start&, const Start&) = default;
    };

    struct Decision {
        std::optional<std::string> ambient; // the widget to show when nothing else is open
        std::vector<Start> started;         // widgets to open as tasks, in this order
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    // What fills the island when no widget's "show_when" picks one.
    struct Fallback {
        enum class Kind { widget, automatic, none };
        Kind kind = Kind::none;
        std::string id; // for `widget` only

        static Fallback widget(std::string id) { return {Kind::widget, std::move(id)}; }
        static Fallback automatic() { return {Kind::automatic, {}}; }
        static Fallback none() { return {Kind::none, {}}; }

        friend bool operator==(const Fallback&, const Fallback&) = default;
    };

    // Tests every widget against the data and remembers what held. The result does not depend on
    // the order of `widgets`; `order` is the user's order (earlier is preferred); dismissed widgets
    // are never the ambient or fallback choice, but still start.
    Decision update(const std::vector<const WidgetSpec*>& widgets, const core::JSONValue& data,
        const std::set<std::string>& dismissed, const Fallback& fallback, const std::vector<std::string>& order);

    // Widgets whose "show_when" held at the last update.
    const std::set<std::string>& holding() const noexcept { return m_holding; }
    // The widget the fallback rule chose at the last update, even when another one was ambient.
    const std::optional<std::string>& fillingIn() const noexcept { return m_fillingIn; }

private:
    std::set<std::string> m_holding;
    std::optional<std::string> m_fillingIn;
    std::set<std::string> m_firing; // "<id>#<position>" of each trigger that held
};

} // namespace tessellon::spec
