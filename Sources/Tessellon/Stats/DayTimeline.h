// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartState.h"
#include "Tessellon/Stats/DayTimelineFigures.h"
#include "Tessellon/Stats/Tooltip.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace tessellon::stats {

class AppIcons;
class DateText;
class OverviewModel;

// The hovered block of the timeline and the pointer's place across the chart.
struct TimelineHover {
    DayBlock block;
    double x = 0;

    friend bool operator==(const TimelineHover&, const TimelineHover&) = default;
};

// Today from the hour of the first activity until now as one band of blocks, one colour for each
// of the three applications with the most time and a faint one for the rest, with hour labels, a
// marker at now, a label over the hovered block and a legend; "Nothing recorded yet today" without
// blocks. Its heading opens the sessions of the day. Everything is computed from the model when it
// publishes and when the view paints; no timer runs. Main thread only.
class DayTimeline : public QWidget {
    Q_OBJECT

public:
    DayTimeline(OverviewModel& model, AppIcons* icons, QWidget* parent = nullptr);
    ~DayTimeline() override;

    QAbstractButton* heading() const { return m_heading; }
    // The band; hidden without blocks.
    QWidget* chart() const;
    const std::vector<DayBlock>& blocks() const;
    const std::vector<std::string>& topApps() const { return m_top; }
    ChartState<TimelineHover>& hover() { return m_hover; }
    Tooltip* tooltip() const { return m_tooltip; }

    // The colour of an application's blocks and chip on this palette.
    QColor colorOf(std::string_view app) const;

signals:
    void opened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Chart;
    class Legend;
    friend class Chart;
    friend class Legend;

    void rebuild();
    void syncTooltip();

    OverviewModel& m_model;
    QPointer<AppIcons> m_icons;
    std::unique_ptr<DateText> m_text;
    std::vector<std::string> m_top;
    std::int64_t m_rest = 0;
    ChartState<TimelineHover> m_hover;
    QAbstractButton* m_heading;
    QWidget* m_card;
    QLabel* m_empty;
    Chart* m_chart;
    Legend* m_legend;
    QPointer<Tooltip> m_tooltip;
};

} // namespace tessellon::stats
