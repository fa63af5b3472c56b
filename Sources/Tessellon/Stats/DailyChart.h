// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartState.h"
#include "Tessellon/Stats/ChartView.h"

#include <cstdint>

namespace tessellon::stats {

// The model's days as bars of active hours, 160 high, labelled by weekday up to a week and every
// seventh day by date beyond. The pointer over the plot selects the day under it and a tooltip
// tells its date and active time; no bar dims. Main thread only.
class DailyChart : public ChartView {
    Q_OBJECT

public:
    explicit DailyChart(StatsModel& model, QWidget* parent = nullptr);

    ChartState<std::int64_t>& selection() { return m_selection; }

    QRectF plotRect() const;
    QRectF barRect(std::size_t day) const;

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

    ChartState<std::int64_t> m_selection;
};

} // namespace tessellon::stats
