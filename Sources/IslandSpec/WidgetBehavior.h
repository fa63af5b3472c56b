// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::spec {

struct WidgetSpec;

// How a widget comes up, in plain English, for the widget editor.
struct WidgetBehavior {
    enum class Kind {
        onDemand, // opens only when the user opens it
        ambient,  // shows by itself while its conditions hold
        alwaysOn, // ambient without conditions: fills the island when nothing else shows
        popsUp,   // its conditions start it as a task
    };

    // One trigger: the state it opens and the phrases of its conditions.
    struct Trigger {
        std::string state;
        std::vector<std::string> when;
        friend bool operator==(const Trigger&, const Trigger&) = default;
    };

    Kind kind = Kind::onDemand;
    std::vector<std::string> when; // phrases of "show_when"
    std::vector<Trigger> comesBack; // one per trigger, in the widget's order

    friend bool operator==(const WidgetBehavior&, const WidgetBehavior&) = default;
};

// Names the application an identifier stands for, or nothing when it knows none.
using AppNamer = std::function<std::optional<std::string>(const std::string& app)>;

// The account of how the widget comes up; reads the widget only, tests nothing.
WidgetBehavior behavior(const WidgetSpec& widget, const AppNamer& appName);

} // namespace tessellon::spec
