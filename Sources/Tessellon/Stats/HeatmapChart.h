// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartState.h"
#include "Tessellon/Stats/ChartView.h"
#include "Tessellon/Stats/HeatmapFigures.h"

#include <QPixmap>

namespace tessellon::stats {

// The model's days as rows of 24 hour cells, each shaded by its active minutes; 24 high per day
// and 30 for the hour axis. The cell under the pointer gets a tooltip with its day, hour and
// minutes. Rows are the days themselves: two days with the same label stay two rows. Main thread
// only.
class HeatmapChart : public ChartView {
    Q_OBJECT

public:
    explicit HeatmapChart(StatsModel& model, QWidget* parent = nullptr);

    ChartState<HeatmapHover>& hover() { return m_hover; }

    QRectF plotRect() const;
    // The cell's drawn rectangle: its hour's band, shifted one to the right.
    QRectF cellRect(std::size_t row, int hour) const;

    QString accessibleSummary() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void modelChanged() override;
    void syncTooltip() override;

private:
    void rebuild();
    QRectF cellRect(const QRectF& plot, std::size_t row, int hour) const;
    void paintCells(QPainter& painter) const;
    void paintLabels(QPainter& painter) const;

    std::vector<HeatmapRow> m_rows;
    std::vector<HeatmapCell> m_cells;
    double m_labelWidth = 0; // the widest day label and its gap, measured once per rebuild
    // The grid and its labels as last painted while hovered: a hover only moves the tooltip over
    // it, so the cells are painted again only when the figures, the size or the palette change.
    QPixmap m_picture;
    ChartState<HeatmapHover> m_hover;
};

} // namespace tessellon::stats
