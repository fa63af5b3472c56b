// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/OnboardingRows.h"

#include "IslandSpec/WidgetReview.h"
#include "Tessellon/Widgets/Controller/ControllerHost.h"
#include "Tessellon/Widgets/Controller/WidgetSettings.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <algorithm>
#include <utility>

namespace tessellon::widgets {

OnboardingRows::OnboardingRows(const WidgetSettings& settings, const WidgetRuntime& runtime, ControllerHost& host)
    : m_settings(settings)
    , m_runtime(runtime)
    , m_host(host)
{
}

std::vector<OnboardingRows::Row> OnboardingRows::list() const
{
    std::vector<Row> rows;
    for (const auto& entry : m_settings.catalogue()) {
        const auto found = m_runtime.widgets().find(entry.id);
        if (found == m_runtime.widgets().end())
            continue;
        const auto& spec = found->second.spec;
        std::vector<std::string> needs;
        if (std::any_of(spec.watch.begin(), spec.watch.end(), [](const spec::Watch& w) { return w.kind() == spec::Watch::Kind::calendar; }))
            needs.emplace_back("Calendar");
        try {
            for (const auto& app : spec::reviewWidget(found->second.dir).controlsApps())
                needs.push_back(m_host.installedAppName(app).value_or(app));
        } catch (const std::exception&) {
            // An unreadable folder still gets its row.
        }
        std::string ask;
        for (const auto& need : needs)
            ask += (ask.empty() ? "" : ", ") + need;
        rows.push_back({entry.id, entry.name, spec.description, ask});
    }
    return rows;
}

std::vector<OnboardingRows::PermissionWidget> OnboardingRows::forPermissions() const
{
    std::vector<PermissionWidget> widgets;
    const auto on = m_settings.switchRule();
    for (const auto& [id, widget] : m_runtime.widgets()) {
        if (!on(id))
            continue;
        const auto& spec = widget.spec;
        widgets.push_back({spec.name.value_or(id), widget.dir,
                           std::any_of(spec.watch.begin(), spec.watch.end(),
                                       [](const spec::Watch& w) { return w.kind() == spec::Watch::Kind::calendar; })});
    }
    return widgets;
}

std::optional<std::filesystem::path> OnboardingRows::agentLogo(const std::string& id) const
{
    const auto source = m_settings.shippedSource();
    if (!source || id.empty() || id.find('/') != std::string::npos || id == "." || id == "..")
        return std::nullopt;
    const auto file = *source / "system/ai/logos" / (id + ".svg");
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) ? std::optional(file) : std::nullopt;
}

std::vector<OnboardingRows::AgentLogo> OnboardingRows::agentLogos() const
{
    static const std::pair<const char*, std::optional<std::string>> table[] = {
        {"codex", std::nullopt}, {"claude", std::string("#D97757")}, {"gemini", std::string("#4796E3")}};
    std::vector<AgentLogo> logos;
    for (const auto& [id, color] : table)
        if (const auto file = agentLogo(id))
            logos.push_back({*file, color});
    return logos;
}

} // namespace tessellon::widgets
