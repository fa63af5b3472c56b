// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/HoursChart.h"

#include "Tessellon/Stats/HourlyFigures.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "TessellonCore/CalendarDays.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tessellon::stats {

namespace {

constexpr double labelGap = 6;
constexpr double barShare = 0.62; // of an hour's slot

} // namespace

HoursChart::HoursChart(Clock now, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now))
{
    setAccessibleName(QStringLiteral("Active minutes by hour today"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HoursChart::setStats(const core::Stats& stats, std::optional<QString> placeholder)
{
    m_stats.hours = stats.hours;
    m_placeholder = std::move(placeholder);
    QStringList active;
    const auto values = minutes();
    for (std::size_t hour = 0; hour < values.size(); ++hour)
        if (values[hour] > 0)
            active << QStringLiteral("hour %1: %2 minutes").arg(hour).arg(int(values[hour]));
    setAccessibleDescription(m_placeholder ? *m_placeholder
                               : active.isEmpty()  ? QStringLiteral("No activity today")
                                                   : active.join(QStringLiteral(", ")));
    update();
}

std::vector<double> HoursChart::minutes() const
{
    std::vector<double> values;
    const std::int64_t today = core::CalendarDays().startOfDay(m_now());
    for (const HourPoint& point : hourlyPoints(today, m_stats, HourlyMetric::active))
        values.push_back(point.value);
    return values;
}

std::vector<double> HoursChart::barMinutes() const
{
    std::vector<double> values = minutes();
    for (double& value : values)
        value = std::max(stubMinutes, value);
    return values;
}

QRectF HoursChart::plotRect() const
{
    const QFontMetricsF metrics(pageFont(10));
    return QRectF(0, 0, width(), std::max(0.0, height() - metrics.height() - labelGap));
}

void HoursChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_placeholder) {
        paintPlaceholder(painter, QRectF(rect()), *m_placeholder, palette());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const double slot = plot.width() / 24;
    const QColor series = seriesColor(palette());
    const QColor faint = primaryColor(palette(), 0.15);
    const std::vector<double> values = minutes();
    painter.setPen(Qt::NoPen);
    for (std::size_t hour = 0; hour < values.size(); ++hour) {
        const double height = std::min(60.0, std::max(stubMinutes, values[hour])) / 60 * plot.height();
        const double width = slot * barShare;
        const QRectF bar(plot.left() + slot * double(hour) + (slot - width) / 2, plot.bottom() - height, width, height);
        painter.setBrush(values[hour] > 0 ? series : faint);
        painter.drawRoundedRect(bar, std::min(2.0, bar.height() / 2), std::min(2.0, bar.height() / 2));
    }
    const QFont labelFont = pageFont(10);
    const QFontMetricsF metrics(labelFont);
    painter.setFont(labelFont);
    painter.setPen(secondaryColor(palette()));
    const QString labels[] = {QStringLiteral("12a"), QStringLiteral("6a"), QStringLiteral("12p"), QStringLiteral("6p")};
    for (int i = 0; i < 4; ++i) {
        // Centred under its bar, but never cut at the chart's left edge.
        const double wide = metrics.horizontalAdvance(labels[i]);
        const double left = std::max(0.0, plot.left() + slot * (i * 6 + 0.5) - wide / 2);
        drawShaped(painter, QRectF(left, plot.bottom() + labelGap, wide + 1, height() - plot.bottom() - labelGap),
            Qt::AlignLeft | Qt::AlignTop, labels[i]);
    }
}

} // namespace tessellon::stats

#include "moc_HoursChart.cpp"
