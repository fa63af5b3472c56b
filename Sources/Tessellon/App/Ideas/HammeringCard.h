// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <QSize>
#include <QWidget>

#include <array>

class QPainter;

namespace tessellon::app {

// A black island card on which a hammer knocks the pieces of a widget skeleton into shape, one
// piece per 1.15 s step. A pure function of `time` (seconds since 2001-01-01 00:00:00 UTC): the same
// time always gives the same picture, and the card keeps nothing else. Main thread only.
class HammeringCard : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize cardSize{380, 168};
    static constexpr double period = 1.15; // seconds per step
    // The centres of the eight skeleton pieces, from the card's top-left corner.
    static constexpr std::array<QPointF, 8> pieces{
        QPointF(33, 29), QPointF(114, 29), QPointF(351, 29), QPointF(250, 57),
        QPointF(140, 79), QPointF(210, 101), QPointF(64, 135), QPointF(156, 135)};
    // The order in which the hammer visits the pieces; it repeats every 12 steps.
    static constexpr std::array<int, 12> order{1, 3, 6, 0, 4, 7, 2, 5, 3, 1, 6, 4};

    // Everything drawn at one moment.
    struct Frame {
        int step = 0;         // 0 to 11, the entry of `order`
        int target = 0;       // the piece struck in this step
        int from = 0;         // the piece struck in the step before
        double phase = 0;     // 0 to 1 through the step
        QPointF hammer;       // the point the hammer travels along
        double swing = 0;     // degrees, clockwise on screen
        double impact = 0;    // 1 at the strike, fading to 0
        double breathing = 0; // 0 to 1
        std::array<double, 8> opacity{}; // of each piece's white
    };
    static Frame frame(double time);

    // Draws the card at `time` with its top-left corner at the painter's origin.
    static void paint(QPainter& painter, double time);

    explicit HammeringCard(QWidget* parent = nullptr);

    double time() const { return m_time; }
    void setTime(double time);

    QSize sizeHint() const override { return cardSize; }
    QSize minimumSizeHint() const override { return cardSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_time = 0;
};

} // namespace tessellon::app
