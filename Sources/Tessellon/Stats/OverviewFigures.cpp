// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/OverviewFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "TessellonCore/Duration.h"

#include <algorithm>

namespace tessellon::stats {

namespace {

QString duration(std::int64_t ms)
{
    return QString::fromStdString(core::formatDuration(ms));
}

} // namespace

std::vector<SummaryPiece> summaryPieces(const core::Stats& today, const AppName& name)
{
    if (today.activeMs <= 0)
        return {{QStringLiteral("Nothing recorded yet today."), false}};
    std::vector<SummaryPiece> pieces{
        {QStringLiteral("Active for "), false},
        {duration(today.activeMs), true},
        {(today.timePerApp.size() == 1 ? QStringLiteral(" today across %1 app") : QStringLiteral(" today across %1 apps"))
                .arg(qsizetype(today.timePerApp.size())),
            false},
    };
    const core::Stats::Counts::value_type* most = nullptr;
    for (const auto& entry : today.timePerApp) {
        if (!most || entry.second > most->second)
            most = &entry;
    }
    if (most) {
        pieces.push_back({QStringLiteral(", mostly "), false});
        pieces.push_back({name(most->first), true});
    }
    pieces.push_back({QStringLiteral("."), false});
    return pieces;
}

std::vector<TileFigure> tileFigures(const core::Stats& today, DateText& text)
{
    const auto blocks = std::count_if(today.focusStretches.begin(), today.focusStretches.end(),
        [](const core::Focus& focus) { return focus.ms >= focusBlockMs; });
    return {
        {duration(today.activeMs), QStringLiteral("Active")},
        {today.longestFocus ? duration(today.longestFocus->ms) : QStringLiteral("\u2013"), QStringLiteral("Longest focus")},
        {QString::number(blocks), blocks == 1 ? QStringLiteral("Focus block (25m+)") : QStringLiteral("Focus blocks (25m+)")},
        {text.grouped(today.switches), QStringLiteral("App switches")},
        {text.grouped(today.keystrokes), QStringLiteral("Keystrokes")},
    };
}

StatusNotice statusNotice(bool recordsActivity, int missingPermissions, std::size_t deniedBrowsers)
{
    if (!recordsActivity)
        return StatusNotice::recordingOff;
    if (missingPermissions >= 1 || deniedBrowsers > 0)
        return StatusNotice::permissions;
    return StatusNotice::none;
}

bool showsLoginNotice(bool startsAtLogin, bool dismissed)
{
    return !startsAtLogin && !dismissed;
}

std::optional<QString> widgetErrorsText(bool developerMode, std::size_t errors)
{
    if (!developerMode || errors == 0)
        return std::nullopt;
    if (errors == 1)
        return QStringLiteral("1 widget has an error");
    return QString::number(errors) + QStringLiteral(" widgets have errors");
}

std::vector<PermissionGap> permissionGaps(const PermissionState& accessibility, const PermissionState& inputMonitoring,
    const PermissionState& screenRecording, const std::vector<DeniedBrowser>& browsers)
{
    using Kind = PermissionGap::Kind;
    std::vector<PermissionGap> gaps;
    if (!accessibility.granted)
        gaps.push_back({Kind::accessibility, QStringLiteral("accessibility"), QStringLiteral("Accessibility"),
            QStringLiteral("No window titles, clicks or widget shortcuts"), accessibility.hint, {}});
    if (!inputMonitoring.granted)
        gaps.push_back({Kind::inputMonitoring, QStringLiteral("keyboard"), QStringLiteral("Input Monitoring"),
            QStringLiteral("No typing, scrolling or shortcut counts"), inputMonitoring.hint, {}});
    if (!screenRecording.granted)
        gaps.push_back({Kind::screenRecording, QStringLiteral("rectangle.dashed.badge.record"), QStringLiteral("Screen Recording"),
            QStringLiteral("No text from the window you're in"), screenRecording.hint, {}});
    for (const DeniedBrowser& browser : browsers)
        gaps.push_back({Kind::browser, QStringLiteral("globe"), QStringLiteral("Automation for ") + browser.name,
            QStringLiteral("No websites you visit in ") + browser.name, browser.hint, browser.app});
    return gaps;
}

std::vector<core::ActivitySpan> recentSpans(const std::vector<core::ActivitySpan>& spans)
{
    std::vector<core::ActivitySpan> rows;
    std::optional<std::string> last;
    for (auto span = spans.rbegin(); span != spans.rend() && rows.size() < recentRows; ++span) {
        if (span->appBundle == last)
            continue;
        rows.push_back(*span);
        last = span->appBundle;
    }
    return rows;
}

QString agoText(std::int64_t ms, std::int64_t now)
{
    const std::int64_t elapsed = now - ms;
    if (elapsed < 60000)
        return QStringLiteral("now");
    if (elapsed <= 3599999)
        return QString::number(elapsed / 60000) + QStringLiteral("m ago");
    return QString::number(elapsed / 60000 / 60) + QStringLiteral("h ago");
}

RecentRow recentRow(const core::ActivitySpan& span, const AppName& name, std::int64_t now)
{
    RecentRow row;
    row.app = span.appBundle.value_or(std::string(core::Stats::privateApp));
    const QString appName = name(row.app);
    const QString window = span.window ? QString::fromStdString(*span.window) : QString();
    if (!window.isEmpty() && window != appName) {
        row.title = window;
        row.appName = appName;
    } else {
        row.title = appName;
    }
    row.ago = agoText(span.end, now);
    return row;
}

std::vector<std::string> topKeys(const core::Stats::Counts& counts, std::size_t count)
{
    std::vector<std::pair<std::string, std::int64_t>> entries(counts.begin(), counts.end());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < entries.size() && i < count; ++i)
        keys.push_back(std::move(entries[i].first));
    return keys;
}

} // namespace tessellon::stats
