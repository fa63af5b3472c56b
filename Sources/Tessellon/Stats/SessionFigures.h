// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/OverviewFigures.h"
#include "Tessellon/Stats/TimelineBlocks.h"
#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/Stats.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::core {
class CalendarDays;
}

namespace tessellon::stats {

class DateText;

// The stretches of a day, in the spans' order: spans under a second are dropped; a span that starts
// exactly where the last stretch ends, in the same application and window, extends it (the first
// span's address stays).
std::vector<core::ActivitySpan> sessionStretches(const std::vector<core::ActivitySpan>& spans);

// A stretch as the index of the span it starts with and its end: the same stretches without
// copying a day's spans and their texts.
struct StretchAt {
    std::size_t first = 0;
    std::int64_t end = 0;

    friend bool operator==(const StretchAt&, const StretchAt&) = default;
};
std::vector<StretchAt> sessionStretchesAt(const std::vector<core::ActivitySpan>& spans);

// The sessions page's tiles: the longest focus ("–" without one), the focus stretches of 25 minutes
// or more, and the time in all focus stretches.
std::vector<TileFigure> sessionTiles(const core::Stats& stats);

// What a row of "Every stretch" shows.
struct StretchRow {
    QString time;   // the start, as a short time of day
    std::string app; // the application, or the private bucket
    QString name;
    QString detail; // the window title unless empty or the name itself, else the address
    QString length;

    friend bool operator==(const StretchRow&, const StretchRow&) = default;
};
StretchRow stretchRow(const core::ActivitySpan& stretch, const AppName& name, DateText& text);

inline constexpr std::size_t timelineChartLanes = 6;

// The lanes of the sessions timeline: the applications with the most time, then "other" when the
// statistics have more applications (`apps`) than the top list, or when any block landed there
// anyway (a span whose application has no time of its own).
std::vector<std::string> timelineLanes(const std::vector<std::string>& top, std::size_t apps,
    const std::vector<TimelineBlock>& blocks);

// The hours the sessions timeline spans: from the clock hour of the earliest start to the end of
// the clock hour of the latest end (an end on the hour opens that hour), at least an hour.
struct ChartWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;

    friend bool operator==(const ChartWindow&, const ChartWindow&) = default;
    double x(std::int64_t t, double width) const { return double(t - start) / double(end - start) * width; }
};
std::optional<ChartWindow> chartWindow(const std::vector<core::ActivitySpan>& spans, const core::CalendarDays& calendar);

// A day's sessions as the Sessions page shows them: its timeline and its stretches, made with the
// figures off the main thread. Made in place and never copied: `laneBlocks` points into `blocks`.
struct SessionLayout {
    std::vector<TimelineBlock> blocks;
    std::vector<std::string> lanes;
    std::vector<std::vector<const TimelineBlock*>> laneBlocks; // the blocks of each lane
    std::optional<ChartWindow> window;
    std::vector<StretchAt> stretches;

    SessionLayout() = default;
    SessionLayout(const SessionLayout&) = delete;
    SessionLayout& operator=(const SessionLayout&) = delete;
};
// Lays out `spans` (in time order) into `layout`: the lanes of `top`, the applications with the most
// time, of `apps` in the statistics.
void layOutSessions(SessionLayout& layout, const std::vector<core::ActivitySpan>& spans, const std::vector<std::string>& top,
    std::size_t apps, const core::CalendarDays& calendar);

// The hour labels: from the start every `step` whole hours while not after the end, one per 64 of
// `width` at most.
std::vector<std::int64_t> chartTicks(const ChartWindow& window, double width);
// A label's left edge: at its tick, but no further right than 34 before the end.
double chartTickX(std::int64_t tick, const ChartWindow& window, double width);

// The first of `blocks` within three points' worth of time of the pointer at `x` in a track `width`
// wide.
std::optional<std::size_t> chartHit(const std::vector<const TimelineBlock*>& blocks, const ChartWindow& window,
    double width, double x);

// The hover label's centre in a track: under the pointer, but 120 inside either end.
double chartLabelCentre(double x, double width);

// The hover label: the lane's name ("Other" for the rest), the window title, then the times and
// length ("9:10 AM–9:20 AM · 10m"); empty lines are left out.
QStringList chartTooltip(const TimelineBlock& block, const AppName& name, DateText& text);

// A lane's name as its label shows it.
QString laneName(const std::string& lane, const AppName& name);

} // namespace tessellon::stats
