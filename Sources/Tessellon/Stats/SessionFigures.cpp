// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/SessionFigures.h"
#include "Tessellon/Stats/HourlyFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/DetailFigures.h"
#include "TessellonCore/CalendarDays.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessellon::stats {

namespace {

constexpr std::int64_t shortestStretchMs = 1000;

} // namespace

std::vector<StretchAt> sessionStretchesAt(const std::vector<core::ActivitySpan>& spans)
{
    std::vector<StretchAt> stretches;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const core::ActivitySpan& span = spans[i];
        if (span.end - span.start < shortestStretchMs)
            continue;
        if (!stretches.empty()) {
            StretchAt& last = stretches.back();
            const core::ActivitySpan& first = spans[last.first];
            if (last.end == span.start && first.appBundle == span.appBundle && first.window == span.window) {
                last.end = span.end;
                continue;
            }
        }
        stretches.push_back({i, span.end});
    }
    return stretches;
}

std::vector<core::ActivitySpan> sessionStretches(const std::vector<core::ActivitySpan>& spans)
{
    std::vector<core::ActivitySpan> stretches;
    for (const StretchAt& at : sessionStretchesAt(spans)) {
        stretches.push_back(spans[at.first]);
        stretches.back().end = at.end;
    }
    return stretches;
}

std::vector<TileFigure> sessionTiles(const core::Stats& stats)
{
    std::int64_t blocks = 0;
    std::int64_t inStretches = 0;
    for (const core::Focus& focus : stats.focusStretches) {
        if (focus.ms >= focusBlockMs)
            ++blocks;
        inStretches += focus.ms;
    }
    return {
        {stats.longestFocus ? durationText(stats.longestFocus->ms) : QStringLiteral("\u2013"), QStringLiteral("Longest focus")},
        {QString::number(blocks), QStringLiteral("Focus blocks (25m+)")},
        {durationText(inStretches), QStringLiteral("In stretches of 5m+")},
    };
}

StretchRow stretchRow(const core::ActivitySpan& stretch, const AppName& name, DateText& text)
{
    StretchRow row;
    row.time = text.format(stretch.start, "jmm");
    row.app = stretch.appBundle ? *stretch.appBundle : std::string(core::Stats::privateApp);
    row.name = name(row.app);
    // An empty title is no title: the address says more.
    const QString window = stretch.window ? QString::fromStdString(*stretch.window) : QString();
    if (!window.isEmpty() && window != row.name)
        row.detail = window;
    else if (stretch.url)
        row.detail = QString::fromStdString(*stretch.url);
    row.length = durationText(stretch.end - stretch.start);
    return row;
}

std::vector<std::string> timelineLanes(const std::vector<std::string>& top, std::size_t apps,
    const std::vector<TimelineBlock>& blocks)
{
    std::vector<std::string> lanes = top;
    // Counting applications is not enough: a span without an application whose time the statistics
    // did not count lands in "other" all the same, and a block without a lane would vanish.
    if (top.size() < apps
        || std::any_of(blocks.begin(), blocks.end(), [](const TimelineBlock& block) { return block.lane == otherLane; }))
        lanes.emplace_back(otherLane);
    return lanes;
}

std::optional<ChartWindow> chartWindow(const std::vector<core::ActivitySpan>& spans, const core::CalendarDays& calendar)
{
    if (spans.empty())
        return std::nullopt;
    std::int64_t first = spans.front().start;
    std::int64_t last = spans.front().end;
    // The spans come by start: a long one may end after those that start later.
    for (const core::ActivitySpan& span : spans) {
        first = std::min(first, span.start);
        last = std::max(last, span.end);
    }
    ChartWindow window;
    window.start = calendar.startOfHour(first);
    window.end = std::max(calendar.startOfHour(last) + hourMs, window.start + hourMs);
    return window;
}

void layOutSessions(SessionLayout& layout, const std::vector<core::ActivitySpan>& spans, const std::vector<std::string>& top,
    std::size_t apps, const core::CalendarDays& calendar)
{
    layout.blocks = timelineBlocks(spans, std::set<std::string, std::less<>>(top.begin(), top.end()));
    layout.lanes = timelineLanes(top, apps, layout.blocks);
    layout.window = chartWindow(spans, calendar);
    layout.laneBlocks.assign(layout.lanes.size(), {});
    for (const TimelineBlock& block : layout.blocks) {
        const auto lane = std::find(layout.lanes.begin(), layout.lanes.end(), block.lane);
        if (lane != layout.lanes.end())
            layout.laneBlocks[std::size_t(lane - layout.lanes.begin())].push_back(&block);
    }
    layout.stretches = sessionStretchesAt(spans);
}

std::vector<std::int64_t> chartTicks(const ChartWindow& window, double width)
{
    const double labels = std::max(width * 0.015625, 1.0);
    const double hours = double(window.end - window.start) / double(hourMs);
    const std::int64_t step = std::max<std::int64_t>(std::int64_t(std::ceil(hours / labels)), 1) * hourMs;
    std::vector<std::int64_t> ticks;
    for (std::int64_t tick = window.start; tick <= window.end; tick += step)
        ticks.push_back(tick);
    return ticks;
}

double chartTickX(std::int64_t tick, const ChartWindow& window, double width)
{
    return std::min(window.x(tick, width), width - 34);
}

std::optional<std::size_t> chartHit(const std::vector<const TimelineBlock*>& blocks, const ChartWindow& window,
    double width, double x)
{
    const std::int64_t length = window.end - window.start;
    if (width <= 0)
        return std::nullopt;
    const std::int64_t t = window.start + std::int64_t(x / width * double(length));
    const std::int64_t slack = std::int64_t(double(length) / std::max(width, 1.0) * 3);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i]->start - slack <= t && t <= blocks[i]->end + slack)
            return i;
    }
    return std::nullopt;
}

double chartLabelCentre(double x, double width)
{
    return std::min(std::max(x, 120.0), width - 120);
}

QString laneName(const std::string& lane, const AppName& name)
{
    return lane == otherLane ? QStringLiteral("Other") : name(lane);
}

QStringList chartTooltip(const TimelineBlock& block, const AppName& name, DateText& text)
{
    QStringList lines;
    lines << laneName(block.lane, name);
    if (block.window)
        lines << QString::fromStdString(*block.window);
    lines << text.format(block.start, "jmm") + QStringLiteral("\u2013") + text.format(block.end, "jmm") + QStringLiteral(" \u00b7 ")
            + durationText(block.end - block.start);
    lines.removeAll(QString());
    return lines;
}

} // namespace tessellon::stats
