// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/DetailFrame.h"

#include <memory>
#include <vector>

namespace tessellon::stats {

class HeatmapChart;
class HourlyChart;
class Tile;

// The When you work page: the first and last active hour and the busiest hour of the day model's
// day, its active minutes and keystrokes per hour, and the week model's last seven days by hour.
// The day stepper moves the day model only. Both models reload each time the page comes on screen.
// Main thread only.
class WorkHoursPage : public DetailPage {
    Q_OBJECT

public:
    WorkHoursPage(StatsModel& day, StatsModel& week, QWidget* parent = nullptr, PageBuild build = PageBuild::whole);
    ~WorkHoursPage() override;

    const std::vector<Tile*>& tiles() const { return m_tiles; }
    HourlyChart* activeChart() const { return m_active; }
    HourlyChart* keystrokesChart() const { return m_keystrokes; }
    HeatmapChart* heatmap() const { return m_heatmap; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    StatsModel& m_day;
    StatsModel& m_week;
    std::unique_ptr<DateText> m_text;
    std::vector<Tile*> m_tiles;
    HourlyChart* m_active = nullptr;
    HourlyChart* m_keystrokes = nullptr;
    HeatmapChart* m_heatmap = nullptr;
};

} // namespace tessellon::stats
