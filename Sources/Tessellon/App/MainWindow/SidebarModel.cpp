// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/SidebarModel.h"

namespace tessellon::app {

using Page = AppModel::Page;

bool sidebarSelects(Page row, Page shown)
{
    if (row == shown)
        return true;
    if (row == Page::today)
        return AppModel::isTodayDetail(shown);
    if (row == Page::widgets)
        return shown == Page::widget || shown == Page::importReview || shown == Page::draft;
    return false;
}

std::vector<SidebarEntry> sidebarEntries(const SidebarState& state)
{
    using Kind = SidebarEntry::Kind;
    const auto header = [](const char* title) {
        SidebarEntry entry;
        entry.kind = Kind::header;
        entry.title = QLatin1String(title);
        return entry;
    };
    const auto row = [&state](const char* title, const char* symbol, Page page) {
        SidebarEntry entry;
        entry.title = QLatin1String(title);
        entry.symbol = QLatin1String(symbol);
        entry.page = page;
        entry.selected = sidebarSelects(page, state.page);
        return entry;
    };

    const auto separator = [](Kind kind) {
        SidebarEntry entry;
        entry.kind = kind;
        return entry;
    };

    std::vector<SidebarEntry> entries;
    entries.push_back(header("Overview"));
    entries.push_back(row("Activity", "chart.bar.fill", Page::today));
    auto widgets = row("Widgets", "square.grid.2x2.fill", Page::widgets);
    widgets.badge = state.openIdeas;
    widgets.badgeSymbol = QStringLiteral("lightbulb.fill");
    widgets.badgeTint = Tint::yellow;
    entries.push_back(widgets);
    entries.push_back(separator(Kind::space));
    entries.push_back(header("Settings"));
    auto general = row("General", "gearshape.fill", Page::general);
    if (state.updateReady)
        general.tag = SidebarEntry::Tag{QStringLiteral("New"), Tint::blue};
    entries.push_back(general);
    auto island = row("Island", "rectangle.topthird.inset.filled", Page::island);
    island.hasDeveloperSwitch = true;
    entries.push_back(island);
    entries.push_back(row("Agent", "", Page::agent));
    auto privacy = row("Privacy", "hand.raised.fill", Page::privacy);
    privacy.badge = state.missingPermissions;
    entries.push_back(privacy);
    if (state.developerMode)
        entries.push_back(row("Developer", "hammer.fill", Page::developer));
    entries.push_back(separator(Kind::divider));
    SidebarEntry feedback;
    feedback.title = QStringLiteral("Send Feedback");
    feedback.symbol = QStringLiteral("bubble.left.fill");
    entries.push_back(feedback);
    return entries;
}

} // namespace tessellon::app
