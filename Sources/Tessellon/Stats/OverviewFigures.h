// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/Stats.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::stats {

class DateText;

// An application's display name by its key ("Private" for the private bucket).
using AppName = std::function<QString(std::string_view app)>;

// One run of the summary sentence; primary runs (the duration, the main application) stand out.
struct SummaryPiece {
    QString text;
    bool primary = false;

    friend bool operator==(const SummaryPiece&, const SummaryPiece&) = default;
};

// "Nothing recorded yet today." without active time; else "Active for ", the duration, " today
// across N apps" ("1 app"), ", mostly " and the application with the most time (the first in key order of
// those with equal time) when there is one, and ".".
std::vector<SummaryPiece> summaryPieces(const core::Stats& today, const AppName& name);

// A figure tile: the value over its caption.
struct TileFigure {
    QString value;
    QString label;

    friend bool operator==(const TileFigure&, const TileFigure&) = default;
};

inline constexpr std::int64_t focusBlockMs = 1500000; // 25 minutes

// Today's five tiles: active time, longest focus ("–" without one), focus blocks of 25 minutes
// or more, switches and keystrokes with the locale's grouping.
std::vector<TileFigure> tileFigures(const core::Stats& today, DateText& text);

// What stands under the summary: recording off wins over the missing permissions.
enum class StatusNotice { none, recordingOff, permissions };
StatusNotice statusNotice(bool recordsActivity, int missingPermissions, std::size_t deniedBrowsers);
bool showsLoginNotice(bool startsAtLogin, bool dismissed);
// The widget-errors notice's text, only in developer mode with errors.
std::optional<QString> widgetErrorsText(bool developerMode, std::size_t errors);

// One gap of the recording that the permission banner names: a missing system permission or a
// browser whose addresses cannot be read.
struct PermissionGap {
    enum class Kind { accessibility, inputMonitoring, screenRecording, browser };
    Kind kind = Kind::accessibility;
    QString symbol;
    QString name;
    QString loses;
    QString hint;    // what the user can do about it on this desktop
    std::string app; // the browser's application id

    friend bool operator==(const PermissionGap&, const PermissionGap&) = default;
};

// A denied browser as the shell knows it.
struct DeniedBrowser {
    std::string app;
    QString name;
    QString hint;
};

// The system permission a gap stands for, granted or not, with the shell's explanation.
struct PermissionState {
    bool granted = true;
    QString hint;
};

// The banner's rows in order: Accessibility, Input Monitoring, Screen Recording when missing, then
// one per denied browser in the shell's order.
std::vector<PermissionGap> permissionGaps(const PermissionState& accessibility, const PermissionState& inputMonitoring,
    const PermissionState& screenRecording, const std::vector<DeniedBrowser>& browsers);

inline constexpr std::size_t recentRows = 4;

// The last applications of the day, newest first: walking back from the last span, a span of the
// same application as the last row taken is passed over (spans without one at the very end too);
// at most four rows.
std::vector<core::ActivitySpan> recentSpans(const std::vector<core::ActivitySpan>& spans);

// How long before `now` the instant `ms` was: "now" under a minute (and for the future), then
// whole minutes "Nm ago", then whole hours "Nh ago" without a larger unit.
QString agoText(std::int64_t ms, std::int64_t now);

// What a row of the recent list shows.
struct RecentRow {
    std::string app;                // the key whose icon it shows
    QString title;                  // the window title, or the application's name
    std::optional<QString> appName; // the name beside a window title
    QString ago;

    friend bool operator==(const RecentRow&, const RecentRow&) = default;
};

// The window title is the title when it is there, not empty and not the application's name.
RecentRow recentRow(const core::ActivitySpan& span, const AppName& name, std::int64_t now);

// The keys of `counts` with the most time, most first; equal times keep the map's order.
std::vector<std::string> topKeys(const core::Stats::Counts& counts, std::size_t count);

} // namespace tessellon::stats
