// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/ActivitySpan.h"

#include <QColor>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core {
class CalendarDays;
}

namespace tessellon::stats {

class DateText;

// One block of today's timeline: spans of one application that follow each other within a second.
struct DayBlock {
    std::string app; // a bundle identifier, or "private" for spans without one
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::optional<std::string> window; // the title of its first span

    friend bool operator==(const DayBlock&, const DayBlock&) = default;
};

// The spans in time order as blocks: a span of the same application as the last block that starts
// at most 999 ms after its end (or before it) extends it; any other span opens a new block. Only
// the last block is looked at, so A, B, A gives three blocks. No span is dropped.
std::vector<DayBlock> dayBlocks(const std::vector<core::ActivitySpan>& spans);

// The stretch of the day the chart shows: from the start of the clock hour of the first block,
// for at least an hour, until now.
struct TimelineWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;

    friend bool operator==(const TimelineWindow&, const TimelineWindow&) = default;
    double x(std::int64_t t, double width) const { return double(t - start) / double(end - start) * width; }
};
std::optional<TimelineWindow> timelineWindow(const std::vector<DayBlock>& blocks, std::int64_t now,
    const core::CalendarDays& calendar);

// The instants of the hour labels: from the window's start every `step` hours while not past its
// end, `step` so that a label has about 64 of the chart's width.
std::vector<std::int64_t> timelineTicks(const TimelineWindow& window, double width);
// A label's left edge: at its instant, but at most 30 before the chart's end.
double tickLabelX(std::int64_t tick, const TimelineWindow& window, double width);
// The present moment's marker, kept inside the chart.
double markerX(std::int64_t now, const TimelineWindow& window, double width);
// A block's rectangle across the chart: 1 in from either end, at least 1.5 wide.
std::pair<double, double> blockSpan(const DayBlock& block, const TimelineWindow& window, double width);

inline constexpr double timelineHoverDepth = 34; // below this, the pointer hovers nothing

// The first block within 3 of the pointer's position, when the pointer is higher than 34.
std::optional<std::size_t> timelineHit(const std::vector<DayBlock>& blocks, const TimelineWindow& window,
    double width, double x, double y);
// The hover label's centre: over the pointer, but 120 inside either end.
double timelineLabelCentre(double x, double width);

// The hover label's lines: the application's name, the window title, and the times with the
// duration ("9:40 AM–9:50 AM · 10m"); empty lines are left out.
QStringList blockTooltip(const DayBlock& block, const std::function<QString(std::string_view)>& name, DateText& text);

// A colour from six hexadecimal digits ("3987e5"); any text that is not a whole hexadecimal
// number (a leading "#", spaces, too long) gives black.
QColor hexColor(std::string_view text);

// The colours of the three applications with the most time, for a dark or a light palette.
QColor timelineColor(std::size_t index, bool dark);
inline constexpr std::size_t timelineColors = 3;

} // namespace tessellon::stats
