// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/WidgetMatch.h"
#include "TessellonCore/JSONValue.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tessellon::app {

// The hosts an island asks. All are called on the main thread, from the island's input handling
// or while a view lays out; a host may change the model while it is called (it is not called
// again for that change) but must not destroy it.

// The widget runtime behind the island: what the user does to the widget shown.
class IslandWidgetHost {
public:
    // A click or a submitted field with its actions and the values of the item clicked.
    virtual void islandClicked(const std::vector<spec::Action>& actions, const core::JSONValue::Object& item) = 0;
    virtual void islandClosed() = 0;         // the card's close button or "Dismiss"
    virtual void islandClickedOutside() = 0; // a click outside the island while it shows
    virtual void islandSwitched(int step) = 0; // a scroll or a ring dot: the widget `step` away
    virtual void islandExpanded() = 0;         // the card opened
    // The search field: the label of its ask row, matching widgets, running and checking a match.
    virtual QString islandAskLabel() = 0;
    virtual std::vector<spec::WidgetMatch> islandSearch(const QString& text) = 0;
    virtual void islandRunMatch(const spec::WidgetMatch& match) = 0;
    // Why a match cannot run, if it cannot.
    virtual std::optional<QString> islandCheckMatch(const spec::WidgetMatch& match) = 0;

protected:
    ~IslandWidgetHost() = default;
};

// The widget library and the launcher: the island's menu, hints and the launcher's shortcut.
class IslandLauncherHost {
public:
    struct WidgetEntry {
        std::string id;
        std::string name;
        friend bool operator==(const WidgetEntry&, const WidgetEntry&) = default;
    };
    virtual std::vector<WidgetEntry> islandWidgetList() = 0; // the widgets switched on, by name
    virtual void islandOpenWidget(const std::string& id) = 0;
    virtual void islandOpenLauncher() = 0;
    virtual std::optional<QString> islandSearchHint() = 0; // the launcher's keys, when it is not shown
    virtual QString islandSwitchHint() = 0;                // the switching keys, blank-separated

protected:
    ~IslandLauncherHost() = default;
};

// The application around the island.
class IslandAppHost {
public:
    virtual void islandOpenApp() = 0;   // the main window
    virtual void islandOpenIdeas() = 0; // the main window at the widget ideas

protected:
    ~IslandAppHost() = default;
};

} // namespace tessellon::app
