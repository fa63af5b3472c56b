// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessellon::app {

// The system colours the sidebar and the pages tint with.
enum class Tint { yellow, orange, blue, red, green };

// One entry of the main window's sidebar, as the sidebar is built from the model.
struct SidebarEntry {
    enum class Kind { header, row, space, divider };
    struct Tag {
        QString text;
        Tint tint = Tint::blue;
        friend bool operator==(const Tag&, const Tag&) = default;
    };

    Kind kind = Kind::row;
    QString title;
    QString symbol; // a dotted symbol name; empty for the drawn robot
    std::optional<AppModel::Page> page; // none for the feedback entry
    bool selected = false;
    int badge = 0; // drawn only above 0
    std::optional<QString> badgeSymbol;
    Tint badgeTint = Tint::orange;
    std::optional<Tag> tag;
    bool hasDeveloperSwitch = false; // the entry's context menu holds "Developer Mode"

    friend bool operator==(const SidebarEntry&, const SidebarEntry&) = default;
};

// What the sidebar shows depends on.
struct SidebarState {
    AppModel::Page page = AppModel::Page::today;
    bool developerMode = false;
    int openIdeas = 0;
    int missingPermissions = 0;
    bool updateReady = false;
};

// Whether the row of `row` stands for the page `shown`: its own page, the activity details for
// "Activity", the editor, the import review and the idea draft for "Widgets".
bool sidebarSelects(AppModel::Page row, AppModel::Page shown);

// The entries from top to bottom.
std::vector<SidebarEntry> sidebarEntries(const SidebarState& state);

} // namespace tessellon::app
