// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/HammeringCard.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessellon::app {

namespace {

constexpr double travelEnd = 0.45;
constexpr double strikeStart = 0.70;
constexpr double strikeEnd = 0.78;
constexpr double cornerRadius = 28;

// The skeleton's shapes, laid out as a column padded 22 at the sides, 18 on top and 20 below,
// 12 apart: the header row, three text bars, the button row (4 more above it).
struct Shape {
    QRectF rect;
    bool round; // a circle rather than a capsule
};

std::array<Shape, 8> shapes()
{
    constexpr double left = 22;
    constexpr double right = HammeringCard::cardSize.width() - 22;
    constexpr double width = right - left;
    constexpr double headerTop = 18;
    constexpr double headerMiddle = headerTop + 11;
    const double barTop = headerTop + 22 + 12;
    const double buttonTop = barTop + 3 * 10 + 3 * 12 + 4;
    return {{
        {QRectF(left, headerTop, 22, 22), true},
        {QRectF(left + 22 + 10, headerMiddle - 5.5, 120, 11), false},
        {QRectF(right - 14, headerMiddle - 7, 14, 14), true},
        {QRectF(left, barTop, width * 0.9, 10), false},
        {QRectF(left, barTop + 22, width * 0.7, 10), false},
        {QRectF(left, barTop + 44, width * 0.8, 10), false},
        {QRectF(left, buttonTop, 84, 26), false},
        {QRectF(left + 84 + 8, buttonTop, 84, 26), false},
    }};
}

// The island's open card: square on top, its bottom corners rounded.
QPainterPath cardOutline()
{
    const QRectF r(QPointF(0, 0), QSizeF(HammeringCard::cardSize));
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - cornerRadius);
    path.arcTo(QRectF(r.right() - 2 * cornerRadius, r.bottom() - 2 * cornerRadius, 2 * cornerRadius, 2 * cornerRadius), 0, -90);
    path.lineTo(r.left() + cornerRadius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * cornerRadius, 2 * cornerRadius, 2 * cornerRadius), -90, -90);
    path.closeSubpath();
    return path;
}

} // namespace

HammeringCard::Frame HammeringCard::frame(double time)
{
    Frame f;
    const double c = time / period;
    const double n = std::floor(c);
    f.phase = std::clamp(c - n, 0.0, 1.0);
    // The step is taken modulo 12 in floating point, so that any time, also a negative one or one
    // far beyond an integer's range, gives a step from 0 to 11.
    const double cycle = order.size();
    f.step = int(n - cycle * std::floor(n / cycle));
    const int previous = (f.step + 11) % 12;
    f.target = order[std::size_t(f.step)];
    f.from = order[std::size_t(previous)];

    const QPointF start = pieces[std::size_t(f.from)];
    const QPointF end = pieces[std::size_t(f.target)];
    const double p = std::min(f.phase / travelEnd, 1.0);
    const double e = p * p * (3 - 2 * p);
    f.hammer = QPointF(start.x() + (end.x() - start.x()) * e,
                       start.y() + (end.y() - start.y()) * e - 18 * std::sin(std::numbers::pi * e));

    const double phase = f.phase;
    if (phase < travelEnd)
        f.swing = 0;
    else if (phase < strikeStart)
        f.swing = -160 * (phase - travelEnd);
    else if (phase < strikeEnd)
        f.swing = -40 + 52 * (phase - strikeStart) / (strikeEnd - strikeStart);
    else
        f.swing = 12 - 12 * (phase - strikeEnd) / (1 - strikeEnd);

    f.impact = phase >= strikeEnd ? std::max(0.0, 1 - (phase - strikeEnd) / (1 - strikeEnd)) : 0;
    f.breathing = 0.5 + 0.5 * std::sin(2.4 * time);
    for (double& opacity : f.opacity)
        opacity = 0.10 + 0.05 * f.breathing;
    f.opacity[std::size_t(f.target)] += 0.35 * f.impact;
    return f;
}

void HammeringCard::paint(QPainter& painter, double time)
{
    const Frame f = frame(time);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(cardOutline(), Qt::black);

    const auto laidOut = shapes();
    for (std::size_t i = 0; i < laidOut.size(); ++i) {
        QColor white(Qt::white);
        white.setAlphaF(float(std::clamp(f.opacity[i], 0.0, 1.0)));
        painter.setBrush(white);
        const QRectF& r = laidOut[i].rect;
        const double radius = std::min(r.width(), r.height()) / 2;
        painter.drawRoundedRect(r, radius, radius);
    }

    // Sparks burst from the struck piece and fade over the last part of the step.
    if (f.impact > 0) {
        QColor yellow = tintColor(Tint::yellow);
        yellow.setAlphaF(float(f.impact));
        painter.setBrush(yellow);
        const QPointF centre = pieces[std::size_t(f.target)];
        for (int k = 0; k < 3; ++k) {
            const double angle = (k - 1) * 0.9 - std::numbers::pi / 2;
            const double distance = 14 * (1 - f.impact);
            const QPointF spark = centre + QPointF(std::cos(angle), std::sin(angle)) * distance;
            painter.drawEllipse(spark, 1.5, 1.5);
        }
    }

    // The hammer turns about the bottom-leading corner of its frame.
    constexpr double side = 20;
    const QPointF centre = f.hammer - QPointF(7, 9);
    const QRectF box(centre.x() - side / 2, centre.y() - side / 2, side, side);
    painter.translate(box.bottomLeft());
    painter.rotate(f.swing);
    const QRectF local(0, -side, side, side);
    // A soft shadow of black at 0.6, about 3 points wide, under the white symbol.
    for (const QPointF offset : {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5), QPointF(0, 0)})
        paintSymbol(painter, local.translated(offset), QStringLiteral("hammer.fill"), QColor(0, 0, 0, 60));
    paintSymbol(painter, local, QStringLiteral("hammer.fill"), Qt::white);
    painter.restore();
}

HammeringCard::HammeringCard(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(cardSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Your agent is building the widget"));
}

void HammeringCard::setTime(double time)
{
    if (time == m_time)
        return;
    m_time = time;
    update();
}

void HammeringCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, m_time);
}

} // namespace tessellon::app

#include "moc_HammeringCard.cpp"
