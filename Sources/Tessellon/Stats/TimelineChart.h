// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartState.h"
#include "Tessellon/Stats/ChartView.h"
#include "Tessellon/Stats/SessionFigures.h"

#include <QImage>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace tessellon::stats {

class AppIcons;

// The hovered bar of the sessions timeline: its block, the pointer's x in its track, its lane.
struct LaneHover {
    TimelineBlock block;
    double x = 0;
    std::size_t lane = 0;
};

// The model's day (laid out by the model on its load thread) as lanes of the six applications with the most time and "Other" for the rest,
// each a track of bars on a time axis of whole clock hours, with hour labels below. Pointing at a
// bar keeps it at full colour, fades every other bar and shows its application, window and times.
// "No activity recorded on this day" without spans. Main thread only.
class TimelineChart : public ChartView {
    Q_OBJECT

public:
    TimelineChart(StatsModel& model, AppIcons* icons, QWidget* parent = nullptr);

    ChartState<LaneHover>& hover() { return m_hover; }
    const std::vector<std::string>& lanes() const { return layout().lanes; }
    const std::vector<TimelineBlock>& blocks() const { return layout().blocks; }
    const std::optional<ChartWindow>& window() const { return layout().window; }
    // The track of a lane, in the chart's coordinates.
    QRectF trackRect(std::size_t lane) const;

    QString accessibleSummary() const override;
    // A step towards painting the tracks and bars ahead of the next paint when that paint would
    // paint them anew (the bars of a day cost a good part of a turn); whether there was one. Steps
    // are for turns of their own, until there is none.
    bool prepare();

    static constexpr int laneHeight = 30;
    static constexpr int laneGap = 6;
    static constexpr int labelWidth = 170;
    static constexpr int axisHeight = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void modelChanged() override;
    void syncTooltip() override;

private:
    // The model's layout of the day, empty while it has none.
    const SessionLayout& layout() const;
    // The tracks and bars, in the chart's coordinates, every bar but the hovered one faded.
    void paintLanes(QPainter& painter, const std::optional<LaneHover>& hovered) const;
    QRect lanesRect() const;
    // Whether the picture of the tracks and bars is the one to paint now, nothing hovered.
    bool lanesPictureFits() const;
    std::optional<std::size_t> laneAt(QPointF point) const;
    void pointerAt(std::optional<std::size_t> lane, double x);
    QString name(const std::string& lane) const;

    QPointer<AppIcons> m_icons;
    std::optional<std::size_t> m_pointerLane;
    ChartState<LaneHover> m_hover;
    // The tracks and bars with nothing hovered, painted ahead by prepare(), and the colours they
    // were painted in; kept for the next day's, so its memory is touched only once.
    struct LanesPicture {
        QImage image;
        bool current = false; // painted for the figures shown
        int clearedRows = 0;  // cleared for the next painting; all of them: ready to paint into
        bool touched = false; // its memory cleared once: clearing again is quick
        QSize size;
        qreal ratio = 0;
        QRgb track = 0;
        QRgb bar = 0;
    } m_lanesPicture;
};

} // namespace tessellon::stats
