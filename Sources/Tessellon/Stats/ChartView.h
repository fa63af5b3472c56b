// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartScales.h"
#include "Tessellon/Stats/Tooltip.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tessellon::core {
class CalendarDays;
}

namespace tessellon::stats {

class DateText;
class StatsModel;

// What the statistics charts share: the model they observe (a change of its figures or day redraws
// them), the tooltip card, the axis labels and grid, the colours of the widget's own palette (read
// at each paint, so a palette change recolours at once) and the accessible role of a chart, whose
// description says what the chart shows. The card lives in the chart's parent, above the chart, so
// it may reach over what lies above the plot (the card's title) as a chart annotation does. Main
// thread only.
class ChartView : public QWidget {
    Q_OBJECT

public:
    ChartView(StatsModel& model, QWidget* parent);
    ~ChartView() override;

    StatsModel* model() const { return m_model; }
    // The card; it lives as long as the chart unless the chart's parent goes first.
    Tooltip& tooltip() const { return *m_tooltip; }
    // Where the tooltip's card is, in the chart's coordinates; empty while it is hidden.
    QRectF tooltipCard() const;

    // What a screen reader hears of the figures: one item per bar, row or day.
    virtual QString accessibleSummary() const = 0;

    static QFont axisFont();

protected:
    // The locale's texts and the calendar of the time zone, as they were when the chart was made.
    DateText& text() const { return *m_text; }
    const core::CalendarDays& calendar() const { return *m_calendar; }

    // The model published new figures or a new day.
    virtual void modelChanged();

    // The value axis along the right edge: its labels' width, then grid lines and labels.
    int valueAxisWidth(const ValueAxis& axis) const;
    void paintValueAxis(QPainter& painter, const QRectF& plot, const ValueAxis& axis) const;
    // A label centred under x, or starting at x, on the line below the plot.
    void paintTimeLabel(QPainter& painter, double x, double top, const QString& label, bool centred) const;

    // The tooltip with `lines`, the middle of its bottom edge at (x, bottom) but kept inside the
    // chart horizontally.
    void showTooltipAbove(const QStringList& lines, double x, double bottom);
    // The tooltip centred at `centre`.
    void showTooltipCentred(const QStringList& lines, QPointF centre);
    void hideTooltip();

    // Puts the tooltip where the chart's state says, or hides it.
    virtual void syncTooltip() = 0;

    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    static constexpr double labelGap = 6;
    // Between a bar chart's plot and the tooltip above it.
    static constexpr double annotationGap = 4;

private:
    void placeTooltip(const QStringList& lines, QPointF cardTopLeft);

    QPointer<StatsModel> m_model;
    QPointer<Tooltip> m_tooltip;
    std::unique_ptr<DateText> m_text;
    std::unique_ptr<core::CalendarDays> m_calendar;
};

} // namespace tessellon::stats
