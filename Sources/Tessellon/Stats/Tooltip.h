// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

namespace tessellon::stats {

// The charts' card of caption lines: the first semibold in the primary colour, the others in the
// secondary one, each on one line (cut with "…"), padded, at most 240 wide, on a rounded card with
// a soft shadow. The owner places it; it takes no pointer events, so the chart under it goes on
// hovering. The lines are plain text.
class Tooltip : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 8;
    static constexpr int maxCardWidth = 240;
    static constexpr int radius = 6;
    static constexpr int lineSpacing = 2;
    // Room around the card for its shadow (radius 4, one down).
    static constexpr int shadowMargin = 5;

    explicit Tooltip(QWidget* parent = nullptr);

    const QStringList& lines() const { return m_lines; }
    void setLines(const QStringList& lines);

    // The card's size, and where it lies inside the widget.
    QSize cardSize() const;
    QRect cardRect() const;
    // Moves the widget so the card's centre, or the middle of its top edge, is at `point` of the parent.
    void centreCardAt(QPointF point);
    void placeCardTopAt(QPointF point);

    static QFont captionFont(QFont::Weight weight = QFont::Normal);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList m_lines;
};

} // namespace tessellon::stats
