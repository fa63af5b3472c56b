// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/TrendPage.h"

#include "Tessellon/Stats/DailyChart.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "TessellonCore/CalendarDays.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessellon::stats {

namespace {

constexpr double barRadius = 3;
constexpr double captionRoom = 18;
constexpr double barShare = 0.6; // of a weekday's band
constexpr double maxBarWidth = 56;

} // namespace

WeekdayChart::WeekdayChart(StatsModel& model, QWidget* parent)
    : ChartView(model, parent)
{
    setFixedHeight(chartHeight);
    setMinimumWidth(160);
    setAccessibleName(QStringLiteral("Average by weekday"));
    modelChanged();
}

void WeekdayChart::modelChanged()
{
    m_rows = model() ? weekdayRows(model()->days(), calendar().calendar()) : std::vector<WeekdayRow>();
    update();
}

QRectF WeekdayChart::barRect(std::size_t index) const
{
    if (index >= m_rows.size())
        return {};
    const double labels = QFontMetricsF(axisFont()).height() + 4;
    const double top = captionRoom;
    const double bottom = height() - labels;
    double largest = 0;
    for (const WeekdayRow& row : m_rows)
        largest = std::max(largest, row.hours);
    const double band = double(width()) / double(m_rows.size());
    const double barWidth = std::min(band * barShare, maxBarWidth);
    const double tall = largest > 0 ? m_rows[index].hours / largest * (bottom - top) : 0;
    return {band * double(index) + (band - barWidth) / 2, bottom - tall, barWidth, tall};
}

void WeekdayChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = axisFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const double band = m_rows.empty() ? 0 : double(width()) / double(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const QRectF bar = barRect(i);
        if (bar.height() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(seriesColor(palette()));
            const double radius = std::min({barRadius, bar.width() / 2, bar.height() / 2});
            painter.drawRoundedRect(bar, radius, radius);
        }
        const QRectF column(band * double(i), 0, band, height());
        painter.setPen(secondaryColor(palette()));
        const QString caption = weekdayCaption(m_rows[i]);
        if (!caption.isEmpty())
            painter.drawText(QRectF(column.left(), bar.top() - metrics.height() - 2, band, metrics.height()), Qt::AlignCenter, caption);
        painter.drawText(QRectF(column.left(), height() - metrics.height(), band, metrics.height()), Qt::AlignCenter, m_rows[i].name);
    }
}

QString WeekdayChart::accessibleSummary() const
{
    QStringList items;
    for (const WeekdayRow& row : m_rows)
        items << row.name + QStringLiteral(": ") + (row.averageMs > 0 ? weekdayCaption(row) : QStringLiteral("0s"));
    return items.join(QStringLiteral(", "));
}

TrendPage::TrendPage(StatsModel& month, QWidget* parent, PageBuild build)
    : DetailPage(QStringLiteral("Daily"), QStringLiteral("Last 30 days"), parent, build)
    , m_month(month)
    , m_text(std::make_unique<DateText>())
{
    buildWhenPrepared([this] {
        for (int i = 0; i < 4; ++i)
            m_tiles.push_back(new Tile(QString(), QString(), column()));
        addRow(tileRow({m_tiles[0], m_tiles[1], m_tiles[2], m_tiles[3]}));

        auto* daily = new Section(QStringLiteral("Active hours per day"), column());
        m_daily = new DailyChart(m_month, daily);
        daily->add(m_daily);
        addItem(daily);

        auto* weekdays = new Section(QStringLiteral("Average by weekday"), column());
        m_weekdays = new WeekdayChart(m_month, weekdays);
        weekdays->add(m_weekdays);
        addItem(weekdays);

        connect(&m_month, &StatsModel::figuresChanged, this, &TrendPage::refresh);
        connect(&m_month, &StatsModel::errorChanged, this, &TrendPage::refresh);
        showErrorsOf(m_month);
        refresh();
    });
}

TrendPage::~TrendPage() = default;

void TrendPage::showEvent(QShowEvent* event)
{
    DetailPage::showEvent(event);
    m_month.reload();
}

void TrendPage::refresh()
{
    const auto figures = trendTiles(m_month.days(), *m_text);
    const auto pending = pendingFigure(m_month);
    for (std::size_t i = 0; i < m_tiles.size() && i < figures.size(); ++i)
        m_tiles[i]->setFigure(pending.value_or(figures[i].value), figures[i].label);
}

} // namespace tessellon::stats

#include "moc_TrendPage.cpp"
