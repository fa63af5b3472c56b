// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DailyChart.h"

#include "Tessellon/Stats/DailyFigures.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/Duration.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tessellon::stats {

namespace {

constexpr double topRoom = 6;
constexpr double barRadius = 2;

} // namespace

struct DailyChart::Layout {
    std::vector<core::DayTotal> days;
    std::vector<std::int64_t> ends; // where each day's band ends: the next day's start
    ValueAxis axis;
    TimeScale scale;
};

DailyChart::DailyChart(StatsModel& model, QWidget* parent)
    : ChartView(model, parent)
{
    setFixedHeight(chartHeight);
    setMinimumWidth(160);
    setAccessibleName(QStringLiteral("Active hours per day"));
    connect(&m_selection, &ChartStateSignals::changed, this, [this] {
        update();
        syncTooltip();
    });
}

DailyChart::Layout DailyChart::layout() const
{
    Layout layout;
    if (StatsModel* source = model())
        layout.days = source->days();
    double largest = 0;
    for (const core::DayTotal& day : layout.days) {
        largest = std::max(largest, dayHours(day));
        layout.ends.push_back(calendar().addDays(day.day, 1));
    }
    layout.axis = valueAxis(largest);
    const double labels = valueAxisWidth(layout.axis) + labelGap;
    const double below = QFontMetrics(axisFont()).height() + 4;
    if (!layout.days.empty()) {
        layout.scale.start = layout.days.front().day;
        layout.scale.end = layout.ends.back();
    }
    layout.scale.plot = QRectF(0, topRoom, std::max(0.0, width() - labels), std::max(0.0, height() - topRoom - below));
    return layout;
}

QRectF DailyChart::plotRect() const
{
    return layout().scale.plot;
}

QRectF DailyChart::barRect(std::size_t index) const
{
    const Layout at = layout();
    if (index >= at.days.size())
        return {};
    return stats::barRect(at.scale, at.days[index].day, at.ends[index], dayHours(at.days[index]), at.axis);
}

void DailyChart::paintEvent(QPaintEvent*)
{
    const Layout at = layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintValueAxis(painter, at.scale.plot, at.axis);

    painter.setPen(Qt::NoPen);
    painter.setBrush(seriesColor(palette()));
    for (std::size_t i = 0; i < at.days.size(); ++i) {
        const QRectF bar = stats::barRect(at.scale, at.days[i].day, at.ends[i], dayHours(at.days[i]), at.axis);
        if (bar.height() <= 0)
            continue;
        const double radius = std::min({barRadius, bar.width() / 2, bar.height() / 2});
        painter.drawRoundedRect(bar, radius, radius);
    }

    const double labelTop = at.scale.plot.bottom() + 4;
    for (const AxisLabel& label : dailyAxis(at.days, text()))
        paintTimeLabel(painter, at.scale.x(at.days[label.index].day), labelTop, label.text, false);
}

void DailyChart::syncTooltip()
{
    const Layout at = layout();
    const auto index = selectedDay(at.days, m_selection.value(), calendar());
    if (!index) {
        hideTooltip();
        return;
    }
    const double centre = (at.scale.x(at.days[*index].day) + at.scale.x(at.ends[*index])) / 2;
    showTooltipAbove(dailyTooltip(at.days[*index], text()), centre, at.scale.plot.top() - annotationGap);
}

void DailyChart::mouseMoveEvent(QMouseEvent* event)
{
    m_selection.setValue(layout().scale.at(event->position().x()));
    ChartView::mouseMoveEvent(event);
}

void DailyChart::leaveEvent(QEvent* event)
{
    m_selection.setValue(std::nullopt);
    ChartView::leaveEvent(event);
}

void DailyChart::modelChanged()
{
    update();
    syncTooltip();
}

QString DailyChart::accessibleSummary() const
{
    QStringList items;
    for (const core::DayTotal& day : layout().days)
        items << text().format(day.day, "EEEEMMMd") + QStringLiteral(": ") + QString::fromStdString(core::formatDuration(day.activeMs));
    return items.join(QStringLiteral(", "));
}

} // namespace tessellon::stats

#include "moc_DailyChart.cpp"
