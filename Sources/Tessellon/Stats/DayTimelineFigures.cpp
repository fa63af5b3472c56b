// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DayTimelineFigures.h"

#include "Tessellon/Stats/DateText.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/Duration.h"
#include "TessellonCore/Stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessellon::stats {

namespace {

constexpr std::int64_t hour = 3600000;

} // namespace

std::vector<DayBlock> dayBlocks(const std::vector<core::ActivitySpan>& spans)
{
    std::vector<DayBlock> blocks;
    for (const core::ActivitySpan& span : spans) {
        const std::string_view app = span.appBundle ? std::string_view(*span.appBundle) : core::Stats::privateApp;
        if (!blocks.empty() && blocks.back().app == app && span.start - blocks.back().end <= 999) {
            blocks.back().end = span.end;
            continue;
        }
        blocks.push_back({std::string(app), span.start, span.end, span.window});
    }
    return blocks;
}

std::optional<TimelineWindow> timelineWindow(const std::vector<DayBlock>& blocks, std::int64_t now,
    const core::CalendarDays& calendar)
{
    if (blocks.empty())
        return std::nullopt;
    const std::int64_t start = calendar.startOfHour(blocks.front().start);
    return TimelineWindow{start, std::max(start + hour, now)};
}

std::vector<std::int64_t> timelineTicks(const TimelineWindow& window, double width)
{
    const double hours = double(window.end - window.start) / double(hour);
    const double room = std::max(width / 64, 1.0);
    const auto step = std::int64_t(std::max(std::ceil(hours / room), 1.0));
    std::vector<std::int64_t> ticks;
    for (std::int64_t tick = window.start; tick <= window.end; tick += step * hour)
        ticks.push_back(tick);
    return ticks;
}

double tickLabelX(std::int64_t tick, const TimelineWindow& window, double width)
{
    return std::min(width - 30, window.x(tick, width));
}

double markerX(std::int64_t now, const TimelineWindow& window, double width)
{
    return std::min(width - 1.5, window.x(now, width));
}

std::pair<double, double> blockSpan(const DayBlock& block, const TimelineWindow& window, double width)
{
    const double left = window.x(block.start, width);
    const double right = window.x(block.end, width);
    return {left + 1, std::max(right - left - 2, 1.5)};
}

std::optional<std::size_t> timelineHit(const std::vector<DayBlock>& blocks, const TimelineWindow& window,
    double width, double x, double y)
{
    if (y >= timelineHoverDepth || width <= 0)
        return std::nullopt;
    const double span = double(window.end - window.start);
    const auto t = window.start + std::int64_t(x / width * span);
    const auto tolerance = std::int64_t(span / width * 3);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].start - tolerance <= t && t <= blocks[i].end + tolerance)
            return i;
    }
    return std::nullopt;
}

double timelineLabelCentre(double x, double width)
{
    return std::min(width - 120, std::max(120.0, x));
}

QStringList blockTooltip(const DayBlock& block, const std::function<QString(std::string_view)>& name, DateText& text)
{
    QStringList lines;
    if (QString app = name(block.app); !app.isEmpty())
        lines << app;
    if (block.window && !block.window->empty())
        lines << QString::fromStdString(*block.window);
    lines << text.format(block.start, "jm") + QChar(0x2013) + text.format(block.end, "jm") + QStringLiteral(" \u00b7 ")
            + QString::fromStdString(core::formatDuration(block.end - block.start));
    return lines;
}

QColor hexColor(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 16);
    std::uint64_t value = 0;
    const bool whole = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    if (whole && magnitude <= limit)
        value = negative ? ~magnitude + 1 : magnitude; // two's complement of the negative value
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

QColor timelineColor(std::size_t index, bool dark)
{
    static const char* const pairs[timelineColors][2] = {{"3987e5", "2a78d6"}, {"d95926", "eb6834"}, {"199e70", "1baf7a"}};
    return hexColor(pairs[index % timelineColors][dark ? 0 : 1]);
}

} // namespace tessellon::stats
