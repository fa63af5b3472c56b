// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartState.h"
#include "Tessellon/Stats/ChartView.h"
#include "Tessellon/Stats/HourlyFigures.h"

#include <cstdint>
#include <vector>

namespace tessellon::stats {

// The 24 hours of the model's day as bars, 160 high: active minutes or keystrokes per hour. The
// pointer over the plot selects the hour under it: the other bars dim and a tooltip tells the
// hour's figure. The selection is the chart's own. Main thread only.
class HourlyChart : public ChartView {
    Q_OBJECT

public:
    using Metric = HourlyMetric;

    HourlyChart(StatsModel& model, Metric metric, QWidget* parent = nullptr);

    Metric metric() const { return m_metric; }
    // The selected instant; writing it redraws the chart.
    ChartState<std::int64_t>& selection() { return m_selection; }

    // Where the plot and a bar lie in the chart, for its layout now.
    QRectF plotRect() const;
    QRectF barRect(std::size_t hour) const;
    // Where the hour labels are drawn: every third hour, or every sixth or twelfth where the chart
    // is too narrow for them to stand apart.
    std::vector<QRectF> hourLabelRects() const;

    QString accessibleSummary() const override;

    static constexpr int chartHeight = 160;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void modelChanged() override;
    void syncTooltip() override;

private:
    struct Layout;
    Layout layout() const;
    struct HourLabel {
        QRectF rect;
        QString text;
    };
    std::vector<HourLabel> hourLabels(const Layout& at) const;

    Metric m_metric;
    ChartState<std::int64_t> m_selection;
};

} // namespace tessellon::stats
