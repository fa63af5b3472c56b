// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::widgets {

class ControllerHost;
class WidgetRuntime;
class WidgetSettings;

// What the onboarding shows of the loaded widgets: the catalogue with what each will need, the
// widgets on that ask for permissions, and the coding agents' logos from the shipped library.
// Made for one question and dropped; reads only. Main thread only.
class OnboardingRows {
public:
    struct Row {
        std::string id;
        std::string name;
        std::optional<std::string> description;
        std::string ask; // what it will need, e.g. "Calendar, Music"; empty when nothing
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct PermissionWidget {
        std::string name;
        std::filesystem::path dir;
        bool readsCalendar = false;
        friend bool operator==(const PermissionWidget&, const PermissionWidget&) = default;
    };
    struct AgentLogo {
        std::filesystem::path file;
        std::optional<std::string> color;
        friend bool operator==(const AgentLogo&, const AgentLogo&) = default;
    };

    // `host` names the installed applications a widget controls.
    OnboardingRows(const WidgetSettings& settings, const WidgetRuntime& runtime, ControllerHost& host);

    std::vector<Row> list() const;
    std::vector<PermissionWidget> forPermissions() const;
    // The shipped logo of the agent with that id; none for an id that is not a plain name.
    std::optional<std::filesystem::path> agentLogo(const std::string& id) const;
    std::vector<AgentLogo> agentLogos() const;

private:
    const WidgetSettings& m_settings;
    const WidgetRuntime& m_runtime;
    ControllerHost& m_host;
};

} // namespace tessellon::widgets
