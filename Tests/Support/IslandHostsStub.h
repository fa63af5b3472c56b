// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Model/IslandModel.h"

#include <functional>

namespace tessellon::testing {

// Hosts for an island under test: each answer is a replaceable function that does nothing by
// default. Attaches itself to the model for the hosts asked for and lets go when it ends.
struct IslandHostsStub final : app::IslandWidgetHost, app::IslandLauncherHost, app::IslandAppHost {
    struct Roles {
        bool widget;
        bool launcher;
        bool app;
    };
    explicit IslandHostsStub(app::IslandModel& island, Roles which = {true, true, true})
        : model(island)
    {
        if (which.widget)
            model.setWidgetHost(this);
        if (which.launcher)
            model.setLauncherHost(this);
        if (which.app)
            model.setAppHost(this);
    }
    virtual ~IslandHostsStub()
    {
        if (model.widgetHost() == this)
            model.setWidgetHost(nullptr);
        if (model.launcherHost() == this)
            model.setLauncherHost(nullptr);
        if (model.appHost() == this)
            model.setAppHost(nullptr);
    }
    IslandHostsStub(const IslandHostsStub&) = delete;
    IslandHostsStub& operator=(const IslandHostsStub&) = delete;

    std::function<void(const std::vector<spec::Action>&, const core::JSONValue::Object&)> clicked = [](const auto&, const auto&) {};
    std::function<void()> closed = [] {};
    std::function<void()> clickedOutside = [] {};
    std::function<void(int)> switched = [](int) {};
    std::function<void()> expanded = [] {};
    std::function<QString()> askLabel = [] { return QStringLiteral("Ask your agent"); };
    std::function<std::vector<spec::WidgetMatch>(const QString&)> search = [](const QString&) { return std::vector<spec::WidgetMatch>{}; };
    std::function<void(const spec::WidgetMatch&)> runMatch = [](const spec::WidgetMatch&) {};
    std::function<std::optional<QString>(const spec::WidgetMatch&)> checkMatch = [](const spec::WidgetMatch&) { return std::optional<QString>(); };
    std::function<std::vector<WidgetEntry>()> widgetList = [] { return std::vector<WidgetEntry>{}; };
    std::function<void(const std::string&)> openWidget = [](const std::string&) {};
    std::function<void()> openLauncher = [] {};
    std::function<std::optional<QString>()> searchHint = [] { return std::optional<QString>(); };
    std::function<QString()> switchHint = [] { return QString(); };
    std::function<void()> openApp = [] {};
    std::function<void()> openIdeas = [] {};

    void islandClicked(const std::vector<spec::Action>& actions, const core::JSONValue::Object& item) override { clicked(actions, item); }
    void islandClosed() override { closed(); }
    void islandClickedOutside() override { clickedOutside(); }
    void islandSwitched(int step) override { switched(step); }
    void islandExpanded() override { expanded(); }
    QString islandAskLabel() override { return askLabel(); }
    std::vector<spec::WidgetMatch> islandSearch(const QString& text) override { return search(text); }
    void islandRunMatch(const spec::WidgetMatch& match) override { runMatch(match); }
    std::optional<QString> islandCheckMatch(const spec::WidgetMatch& match) override { return checkMatch(match); }
    std::vector<WidgetEntry> islandWidgetList() override { return widgetList(); }
    void islandOpenWidget(const std::string& id) override { openWidget(id); }
    void islandOpenLauncher() override { openLauncher(); }
    std::optional<QString> islandSearchHint() override { return searchHint(); }
    QString islandSwitchHint() override { return switchHint(); }
    void islandOpenApp() override { openApp(); }
    void islandOpenIdeas() override { openIdeas(); }

    app::IslandModel& model;
};

} // namespace tessellon::testing
