// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/HourlyChart.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "TessellonCore/CalendarDays.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tessellon::stats {

namespace {

constexpr double topRoom = 6;
constexpr double barRadius = 2;
// The least room between one hour label's end and the next one's start.
constexpr double labelSpace = 8;

} // namespace

// Everything a paint or a pointer move needs, derived from the model each time.
struct HourlyChart::Layout {
    std::vector<HourPoint> points;
    ValueAxis axis;
    TimeScale scale;
};

HourlyChart::HourlyChart(StatsModel& model, Metric metric, QWidget* parent)
    : ChartView(model, parent)
    , m_metric(metric)
{
    setFixedHeight(chartHeight);
    setMinimumWidth(160);
    setAccessibleName(metric == Metric::active ? QStringLiteral("Active minutes per hour") : QStringLiteral("Keystrokes per hour"));
    connect(&m_selection, &ChartStateSignals::changed, this, [this] {
        update();
        syncTooltip();
    });
}

HourlyChart::Layout HourlyChart::layout() const
{
    Layout layout;
    if (StatsModel* source = model())
        layout.points = hourlyPoints(source->day(), source->stats(), m_metric);
    else
        layout.points = hourlyPoints(0, core::Stats(), m_metric);
    double largest = 0;
    for (const HourPoint& point : layout.points)
        largest = std::max(largest, point.value);
    layout.axis = valueAxis(largest);
    const double labels = valueAxisWidth(layout.axis) + labelGap;
    const double below = QFontMetrics(axisFont()).height() + 4;
    layout.scale.start = layout.points.front().hourStart;
    layout.scale.end = layout.points.back().hourStart + hourMs;
    layout.scale.plot = QRectF(0, topRoom, std::max(0.0, width() - labels), std::max(0.0, height() - topRoom - below));
    return layout;
}

QRectF HourlyChart::plotRect() const
{
    return layout().scale.plot;
}

QRectF HourlyChart::barRect(std::size_t hour) const
{
    const Layout at = layout();
    if (hour >= at.points.size())
        return {};
    const HourPoint& point = at.points[hour];
    return stats::barRect(at.scale, point.hourStart, point.hourStart + hourMs, point.value, at.axis);
}

void HourlyChart::paintEvent(QPaintEvent*)
{
    const Layout at = layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintValueAxis(painter, at.scale.plot, at.axis);

    const QColor series = seriesColor(palette());
    painter.setPen(Qt::NoPen);
    for (const HourPoint& point : at.points) {
        const QRectF bar = stats::barRect(at.scale, point.hourStart, point.hourStart + hourMs, point.value, at.axis);
        if (bar.height() <= 0)
            continue;
        QColor fill = series;
        fill.setAlphaF(float(hourlyBarOpacity(point.hourStart, m_selection.value(), calendar())));
        painter.setBrush(fill);
        const double radius = std::min({barRadius, bar.width() / 2, bar.height() / 2});
        painter.drawRoundedRect(bar, radius, radius);
    }

    for (const HourLabel& label : hourLabels(at))
        paintTimeLabel(painter, label.rect.left(), label.rect.top(), label.text, false);
}

std::vector<HourlyChart::HourLabel> HourlyChart::hourLabels(const Layout& at) const
{
    const QFontMetrics metrics(axisFont());
    std::vector<HourLabel> every;
    for (std::size_t i = 0; i < at.points.size(); i += hourlyLabelStride) {
        const QString label = text().format(at.points[i].hourStart, "j");
        every.push_back({QRectF(at.scale.x(at.points[i].hourStart), at.scale.plot.bottom() + 4, metrics.horizontalAdvance(label),
                             metrics.height()),
            label});
    }
    const auto apart = [&every](std::size_t skip) {
        for (std::size_t i = 0; i + skip < every.size(); i += skip)
            if (every[i].rect.right() + labelSpace > every[i + skip].rect.left())
                return false;
        return true;
    };
    // Every third hour where they fit, else every sixth, else every twelfth.
    std::size_t skip = 1;
    while (skip < 4 && !apart(skip))
        skip *= 2;
    std::vector<HourLabel> shown;
    for (std::size_t i = 0; i < every.size(); i += skip)
        shown.push_back(std::move(every[i]));
    return shown;
}

std::vector<QRectF> HourlyChart::hourLabelRects() const
{
    std::vector<QRectF> rects;
    for (const HourLabel& label : hourLabels(layout()))
        rects.push_back(label.rect);
    return rects;
}

void HourlyChart::syncTooltip()
{
    const Layout at = layout();
    const auto hour = selectedHour(at.points, m_selection.value(), calendar());
    if (!hour) {
        hideTooltip();
        return;
    }
    const HourPoint& point = at.points[*hour];
    const double centre = (at.scale.x(point.hourStart) + at.scale.x(point.hourStart + hourMs)) / 2;
    showTooltipAbove(hourlyTooltip(point, m_metric, text()), centre, at.scale.plot.top() - annotationGap);
}

void HourlyChart::mouseMoveEvent(QMouseEvent* event)
{
    m_selection.setValue(layout().scale.at(event->position().x()));
    ChartView::mouseMoveEvent(event);
}

void HourlyChart::leaveEvent(QEvent* event)
{
    m_selection.setValue(std::nullopt);
    ChartView::leaveEvent(event);
}

void HourlyChart::modelChanged()
{
    update();
    syncTooltip();
}

QString HourlyChart::accessibleSummary() const
{
    QStringList items;
    for (const HourPoint& point : layout().points) {
        const auto whole = static_cast<std::int64_t>(point.value);
        items << text().format(point.hourStart, "j") + QStringLiteral(": ")
                + (m_metric == Metric::active ? QString::number(whole) + QStringLiteral(" min")
                                              : text().grouped(whole) + QStringLiteral(" keystrokes"));
    }
    return items.join(QStringLiteral(", "));
}

} // namespace tessellon::stats

#include "moc_HourlyChart.cpp"
