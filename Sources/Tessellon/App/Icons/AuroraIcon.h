// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Icons/IconColors.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace tessellon::app {

// A widget icon tile: a symbol in white on a two-colour gradient in a rounded square, with a
// highlight from the top-left corner, a faint rim and a soft shadow under the symbol tinted by
// the gradient's second colour. Laid out on a 96-point square; drawing is main thread only (the
// symbol set's picture cache is).
struct AuroraIcon {
    static constexpr double side = 96;
    static constexpr double cornerRadius = 28;
    static constexpr int pngScale = 2;

    std::string symbol; // a dotted name of the symbol set, such as "cloud.sun.fill"
    QColor from;        // top-left
    QColor to;          // bottom-right; also tints the shadow

    // The tile at `scale` pixels per point, transparent outside its rounded corners.
    QImage image(double scale) const;
    // The tile drawn into `target` (its largest centred square).
    void paint(QPainter& painter, const QRectF& target) const;
    // The tile as a 192 by 192 PNG, or none when drawing or encoding fails. The same symbol and
    // colours always give the same bytes.
    std::optional<QByteArray> png() const;
    // A drawn tile as PNG bytes, or none when encoding fails; any thread (the slower half of
    // `png`, which the picker does on a worker).
    static std::optional<QByteArray> encode(QImage picture);

    // `to` mixed 40 % of the way to black in OKLab, at half opacity.
    static QColor shadowColor(const QColor& to);

    // The named gradients offered for icons, "amber" first.
    static const std::vector<IconGradient>& colors(Appearance appearance = Appearance::light);
    // The 72 symbols shown before anything is searched for, in their order.
    static const std::vector<std::string>& suggested();
};

QColor toQColor(const SRGB& color);

} // namespace tessellon::app
