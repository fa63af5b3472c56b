// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ChartState.h"
#include "Tessellon/Stats/Tooltip.h"
#include "Tessellon/Stats/YearGridFigures.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>

namespace tessellon::stats {

class DateText;

// The past year as a grid of days: a column per week, a row per weekday, each square shaded by its
// day's share of the most active day; weekday letters on the left, month names over the columns
// where a month begins, and a label with the date and the time over the hovered day. The squares
// are painted in one pass; hovering moves only the label. Main thread only.
class YearGrid : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<std::int64_t()>;

    explicit YearGrid(Clock now, QWidget* parent = nullptr);
    ~YearGrid() override;

    void setDays(std::vector<core::DayTotal> days);
    // A text shown, and read, in place of the squares while the days are not there; none shows them.
    void setPlaceholder(std::optional<QString> text);
    const std::vector<core::DayTotal>& days() const { return m_days; }
    ChartState<GridHit>& hover() { return m_hover; }

    // The squares' area in the widget, and the side of a square, for the size it has now.
    QRectF squaresRect() const;
    double cellSize() const;
    // The label while a day is hovered (it lives in the window, over the card).
    Tooltip* tooltip() const { return m_tooltip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncTooltip();

    Clock m_now;
    std::vector<core::DayTotal> m_days;
    std::optional<QString> m_placeholder;
    GridWeeks m_weeks;
    std::vector<std::optional<int>> m_months;
    QStringList m_letters;
    std::unique_ptr<DateText> m_text;
    ChartState<GridHit> m_hover;
    QPointer<Tooltip> m_tooltip;
};

} // namespace tessellon::stats
