// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/HeatmapChart.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessellon::stats {

namespace {

constexpr double cellRadius = 2;
constexpr double rowGap = 4;
// Cells that touch would read as one bar where the shading is even.
constexpr double columnGap = 2;

} // namespace

HeatmapChart::HeatmapChart(StatsModel& model, QWidget* parent)
    : ChartView(model, parent)
{
    setMinimumWidth(200);
    setAccessibleName(QStringLiteral("Active minutes by day and hour"));
    connect(&m_hover, &ChartStateSignals::changed, this, &HeatmapChart::syncTooltip);
    rebuild();
}

// The labels and cells change only with the model; a pointer move reads them as they are.
void HeatmapChart::rebuild()
{
    if (StatsModel* source = model()) {
        m_rows = heatmapRows(source->days(), text());
        m_cells = heatmapCells(source->days(), source->stats());
    }
    const QFontMetrics metrics(axisFont());
    int widest = 0;
    for (const HeatmapRow& row : m_rows)
        widest = std::max(widest, metrics.horizontalAdvance(row.label));
    // The hour axis's last label ("24") sits centred on the right edge: leave it half its width.
    m_labelWidth = std::max(widest + labelGap, metrics.horizontalAdvance(QStringLiteral("24")) / 2.0 + 1);
    setFixedHeight(heatmapHeight(m_rows.size()));
}

QRectF HeatmapChart::plotRect() const
{
    return QRectF(0, 0, std::max(0.0, width() - m_labelWidth - 1), heatmapRowHeight * double(m_rows.size()));
}

QRectF HeatmapChart::cellRect(std::size_t row, int hour) const
{
    return cellRect(plotRect(), row, hour);
}

QRectF HeatmapChart::cellRect(const QRectF& plot, std::size_t row, int hour) const
{
    const double left = plot.left() + plot.width() * hour / 24.0;
    const double right = plot.left() + plot.width() * (hour + 1) / 24.0;
    const double top = plot.top() + heatmapRowHeight * double(row) + rowGap / 2;
    return QRectF(left + 1, top, std::max(1.0, right - left - columnGap), heatmapRowHeight - rowGap);
}

void HeatmapChart::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const bool kept = !m_picture.isNull() && m_picture.deviceIndependentSize() == QSizeF(size()) && m_picture.devicePixelRatio() == ratio;
    // The picture is fresh memory the size of the chart, slow to touch the first time: the paint
    // that opens the page draws the grid straight, and the picture is made once a card moves over it.
    if (!kept && !m_hover.value()) {
        QPainter painter(this);
        paintCells(painter);
        // Labels drawn on a clear layer, as in the picture: text blends differently on the panel.
        const QRectF plot = plotRect();
        const int right = int(std::floor(plot.right())) + 1;
        const int bottom = int(std::floor(plot.bottom())) + 1;
        for (const QRect& strip : {QRect(right, 0, width() - right, bottom), QRect(0, bottom, width(), height() - bottom)}) {
            if (strip.isEmpty())
                continue;
            QImage layer(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(ratio);
            layer.fill(Qt::transparent);
            QPainter labels(&layer);
            labels.translate(-strip.topLeft());
            paintLabels(labels);
            labels.end();
            painter.drawImage(strip.topLeft(), layer);
        }
        return;
    }
    if (!kept) {
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter grid(&m_picture);
        paintCells(grid);
        paintLabels(grid);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void HeatmapChart::paintCells(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QColor series = seriesColor(palette());
    QColor empty = quaternaryColor(palette());
    empty.setAlphaF(empty.alphaF() * 0.4f);

    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const std::size_t row = i / 24;
        const QRectF cell = cellRect(plot, row, m_cells[i].hour);
        if (const auto opacity = heatmapOpacity(m_cells[i].minutes)) {
            QColor fill = series;
            fill.setAlphaF(float(*opacity));
            painter.setBrush(fill);
        } else {
            painter.setBrush(empty);
        }
        painter.drawRoundedRect(cell, cellRadius, cellRadius);
    }
}

void HeatmapChart::paintLabels(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFontMetrics metrics(axisFont());
    painter.setFont(axisFont());
    painter.setPen(secondaryColor(palette()));
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const QRectF label(plot.right() + 1 + labelGap, plot.top() + heatmapRowHeight * double(row), m_labelWidth, heatmapRowHeight);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, m_rows[row].label);
    }
    const double labelTop = plot.bottom() + 4;
    for (int hour = 0; hour <= 24; hour += 3)
        paintTimeLabel(painter, plot.left() + plot.width() * hour / 24.0 + (hour == 0 ? metrics.horizontalAdvance(QStringLiteral("0")) / 2.0 : 0),
            labelTop, QString::number(hour), true);
}

void HeatmapChart::syncTooltip()
{
    const auto& value = m_hover.value();
    if (!value) {
        hideTooltip();
        return;
    }
    QString label;
    for (const HeatmapRow& row : m_rows) {
        if (row.day == value->cell.day) {
            label = row.label;
            break;
        }
    }
    showTooltipCentred(heatmapTooltip(value->cell, label), heatmapTooltipCentre(value->at, width()));
}

void HeatmapChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (const auto index = heatmapCellAt(at, plotRect(), m_rows, m_cells))
        m_hover.setValue(HeatmapHover{m_cells[*index], at});
    else
        m_hover.setValue(std::nullopt);
    ChartView::mouseMoveEvent(event);
}

void HeatmapChart::leaveEvent(QEvent* event)
{
    m_hover.setValue(std::nullopt);
    ChartView::leaveEvent(event);
}

void HeatmapChart::resizeEvent(QResizeEvent* event)
{
    m_picture = QPixmap();
    ChartView::resizeEvent(event);
}

void HeatmapChart::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::FontChange)
        m_picture = QPixmap();
    ChartView::changeEvent(event);
}

void HeatmapChart::modelChanged()
{
    m_picture = QPixmap();
    rebuild();
    update();
    syncTooltip();
}

QString HeatmapChart::accessibleSummary() const
{
    QStringList items;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        QStringList hours;
        for (std::size_t i = row * 24; i < (row + 1) * 24 && i < m_cells.size(); ++i) {
            if (m_cells[i].minutes > 0)
                hours << QString::number(m_cells[i].hour) + QStringLiteral(":00 ")
                        + QString::number(static_cast<std::int64_t>(m_cells[i].minutes)) + QStringLiteral(" min");
        }
        items << m_rows[row].label + QStringLiteral(": ") + (hours.isEmpty() ? QStringLiteral("no activity") : hours.join(QStringLiteral(", ")));
    }
    return items.join(QStringLiteral("; "));
}

} // namespace tessellon::stats

#include "moc_HeatmapChart.cpp"
