// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartView.h"
#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/DetailFrame.h"

#include <vector>

namespace tessellon::stats {

class DailyChart;
class Tile;

// The average active time of each weekday over the model's days, from the locale's first day of
// the week: one bar per weekday with its duration above it, the weekday's short name below; 160
// high, no value axis. Main thread only.
class WeekdayChart : public ChartView {
    Q_OBJECT

public:
    explicit WeekdayChart(StatsModel& model, QWidget* parent = nullptr);

    const std::vector<WeekdayRow>& rows() const { return m_rows; }
    QRectF barRect(std::size_t row) const;
    QString accessibleSummary() const override;

    static constexpr int chartHeight = 160;

protected:
    void paintEvent(QPaintEvent* event) override;
    void modelChanged() override;
    void syncTooltip() override {}

private:
    std::vector<WeekdayRow> m_rows;
};

// The Daily page: the last 30 days' total, per-active-day average, busiest day and active days,
// the daily chart and the weekday chart of the month model, reloaded each time the page comes on
// screen. Main thread only.
class TrendPage : public DetailPage {
    Q_OBJECT

public:
    explicit TrendPage(StatsModel& month, QWidget* parent = nullptr, PageBuild build = PageBuild::whole);
    ~TrendPage() override;

    const std::vector<Tile*>& tiles() const { return m_tiles; }
    DailyChart* dailyChart() const { return m_daily; }
    WeekdayChart* weekdayChart() const { return m_weekdays; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    StatsModel& m_month;
    std::unique_ptr<DateText> m_text;
    std::vector<Tile*> m_tiles;
    DailyChart* m_daily = nullptr;
    WeekdayChart* m_weekdays = nullptr;
};

} // namespace tessellon::stats
