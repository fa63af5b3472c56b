// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/IslandGeometry.h"

#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessellon::app::geometry {

namespace {

double sideWidth(const GlyphWidths& widths, const std::optional<spec::Glyph>& glyph)
{
    return glyph ? widths.width(*glyph) + 18 + 6 : 8.0;
}

double cardWidth(spec::Rendered::Size size)
{
    switch (size) {
    case spec::Rendered::Size::compact:
        return 360;
    case spec::Rendered::Size::wide:
        return 600;
    case spec::Rendered::Size::regular:
        break;
    }
    return 470;
}

// A quarter of a continuous ("squircle") corner, approximated with one cubic whose control
// points sit further out than a circle's, which gives the softer start of such corners.
constexpr double continuousCornerFactor = 0.64;

} // namespace

const spec::Rendered::Expanded* openCard(const IslandModel& model)
{
    const IslandContent* content = model.content();
    if (!model.isExpanded() || !content || !content->rendered.expanded)
        return nullptr;
    return &*content->rendered.expanded;
}

double islandWidth(const IslandModel& model)
{
    const IslandContent* content = model.content();
    const double notchWidth = model.notch().width();
    const bool pill = model.isPill();
    if (!content && model.showsIdeas()) {
        const double strip = ideasStripWidth(model.newIdeas(), model.glyphWidths().measurer());
        return pill ? strip : std::max(notchWidth, strip + 16);
    }
    if (!content)
        return pill ? 44 : notchWidth;
    if (const spec::Rendered::Expanded* card = openCard(model))
        return cardWidth(card->size);
    const GlyphWidths& widths = model.glyphWidths();
    const spec::Rendered& rendered = content->rendered;
    if (pill) {
        double sum = 24;
        int glyphs = 0;
        for (const auto* glyph : {&rendered.leading, &rendered.trailing}) {
            if (*glyph) {
                sum += widths.width(**glyph);
                ++glyphs;
            }
        }
        return sum + 10 * std::max(glyphs - 1, 0);
    }
    return notchWidth + sideWidth(widths, rendered.leading) + sideWidth(widths, rendered.trailing);
}

Outline islandOutline(const IslandModel& model)
{
    const bool empty = model.content() == nullptr;
    const bool card = openCard(model) != nullptr;
    Outline outline;
    if (!model.isPill()) {
        outline.notch = true;
        outline.topRadius = 8;
        outline.bottomRadius = model.showsIdeas() ? 0 : card ? 34 : 18;
        return outline;
    }
    outline.notch = false;
    if (empty && model.showsIdeas())
        outline.cornerRadius = 12;
    else if (model.showsIdeas())
        outline.cornerRadius = 18;
    else if (card)
        outline.cornerRadius = 34;
    else
        outline.cornerRadius = model.notch().height() * 0.5;
    return outline;
}

Spring fixedIslandSpring(double slowdown)
{
    return {0.25 * slowdown, 0.68};
}

Spring islandSpring(const IslandModel& model)
{
    return {0.25 * model.debug().slowdown, model.level() < model.shownLevel ? 1.0 : 0.68};
}

Alignment islandAlignment(const IslandModel& model)
{
    if (!model.prefersPill() || model.pillOnly)
        return Alignment::top;
    switch (model.pillSpot()) {
    case IslandModel::Spot::left:
        return Alignment::topLeading;
    case IslandModel::Spot::right:
        return Alignment::topTrailing;
    case IslandModel::Spot::center:
        break;
    }
    return Alignment::top;
}

Visibility islandVisibility(const IslandModel& model)
{
    const bool shown = model.content() || model.showsIdeas() || (!model.isPill() && model.hasNotch());
    return shown ? Visibility{1, 1} : Visibility{0, 0.85};
}

Placement islandPlacement(const IslandModel& model)
{
    Placement placement;
    placement.offsetX = model.islandOffset() + model.dragOffset().value_or(0);
    placement.topPadding = model.isPill() ? model.menuBarHeight() + 6 : 0;
    const bool sideSpot = model.pillSpot() != IslandModel::Spot::center;
    placement.horizontalPadding = model.prefersPill() && !model.pillOnly && sideSpot ? 8 : 0;
    return placement;
}

QColor islandFill(const IslandModel& model)
{
    return model.debug().red ? QColor(Qt::red) : QColor(Qt::black);
}

double islandShadowOpacity(const IslandModel& model)
{
    return model.isPill() ? 0.35 : 0;
}

std::optional<Sides> compactSides(const IslandModel& model)
{
    const IslandContent* content = model.content();
    if (!content || model.isPill() || openCard(model))
        return std::nullopt;
    const GlyphWidths& widths = model.glyphWidths();
    return Sides{sideWidth(widths, content->rendered.leading), sideWidth(widths, content->rendered.trailing)};
}

IslandModel::Spot spotForDrop(double x, double screenWidth)
{
    const double third = screenWidth / 3;
    if (x < third)
        return IslandModel::Spot::left;
    if (x > 2 * third)
        return IslandModel::Spot::right;
    return IslandModel::Spot::center;
}

CardPadding cardPadding(const IslandModel& model)
{
    CardPadding padding;
    padding.bottom = model.ringDots() ? 14 : 28;
    return padding;
}

TopRow topRow(const IslandModel& model)
{
    TopRow row;
    const bool pill = model.isPill();
    const bool card = openCard(model) != nullptr;
    row.pillRow = pill && !card;
    row.outerPadding = card ? 30 : row.pillRow ? 12 : 18;
    row.gap = pill ? 10 : model.notch().width();
    if (pill && card) {
        row.height = 32;
        row.topPadding = 10;
    } else {
        row.height = model.notch().height();
        row.topPadding = 0;
    }
    return row;
}

QPainterPath notchPath(const QRectF& rect, double topRadius, double bottomRadius)
{
    const double t = std::max(topRadius, 0.0);
    const double b = std::clamp(bottomRadius, 0.0, rect.height() / 2);
    const double left = rect.left() + t;
    const double right = rect.right() - t;
    const double top = rect.top();
    const double bottom = rect.bottom();
    const double k = b * continuousCornerFactor;

    QPainterPath body;
    body.moveTo(left, top);
    body.lineTo(right, top);
    body.lineTo(right, bottom - b);
    body.cubicTo(right, bottom - b + k, right - b + k, bottom, right - b, bottom);
    body.lineTo(left + b, bottom);
    body.cubicTo(left + b - k, bottom, left, bottom - b + k, left, bottom - b);
    body.closeSubpath();

    QPainterPath path = body;
    path.setFillRule(Qt::WindingFill);
    if (t > 0) {
        QPainterPath ears;
        // Both ears run in the body's direction, so the non-zero rule adds them up instead of
        // cutting holes where they overlap the body.
        ears.moveTo(rect.left(), top);
        ears.lineTo(rect.left() + t + 1, top);
        ears.lineTo(rect.left() + t + 1, top + t);
        ears.lineTo(rect.left() + t, top + t);
        ears.quadTo(rect.left() + t, top, rect.left(), top);
        ears.closeSubpath();
        ears.moveTo(rect.right(), top);
        ears.quadTo(rect.right() - t, top, rect.right() - t, top + t);
        ears.lineTo(rect.right() - t - 1, top + t);
        ears.lineTo(rect.right() - t - 1, top);
        ears.closeSubpath();
        path.addPath(ears);
    }
    return path;
}

QPainterPath continuousRoundedRect(const QRectF& rect, double topRadius, double bottomRadius)
{
    const double w = rect.width();
    const double h = rect.height();
    const double t = std::clamp(topRadius, 0.0, std::min(w, h) / 2);
    const double b = std::clamp(bottomRadius, 0.0, std::min(w, h) / 2);
    const double kt = t * continuousCornerFactor;
    const double kb = b * continuousCornerFactor;
    const double l = rect.left();
    const double r = rect.right();
    const double tp = rect.top();
    const double bt = rect.bottom();
    QPainterPath path;
    path.moveTo(l + t, tp);
    path.lineTo(r - t, tp);
    path.cubicTo(r - t + kt, tp, r, tp + t - kt, r, tp + t);
    path.lineTo(r, bt - b);
    path.cubicTo(r, bt - b + kb, r - b + kb, bt, r - b, bt);
    path.lineTo(l + b, bt);
    path.cubicTo(l + b - kb, bt, l, bt - b + kb, l, bt - b);
    path.lineTo(l, tp + t);
    path.cubicTo(l, tp + t - kt, l + t - kt, tp, l + t, tp);
    path.closeSubpath();
    return path;
}

QPainterPath islandMask(QSizeF size, bool ideasTab, bool pill)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath outer;
    if (!ideasTab) {
        outer.addRect(QRectF(-40, -40, w + 80, h + 80));
        return outer;
    }
    const double i = pill ? 0 : 8;
    QPainterPath group;
    group.addRect(QRectF(0, 0, w, std::max(h - 33, 0.0)));
    group = group.united(continuousRoundedRect(QRectF(i, 0, w - 2 * i, std::max(h - 26, 0.0)), 0, 7));
    group = group.united(continuousRoundedRect(QRectF(i, h - 22, w - 2 * i, 22), 7, 18));
    QPainterPath bar;
    bar.addRect(QRectF(i + 7, h - 26.5, std::max(w - 2 * i - 14, 0.0), 5));
    group = group.united(bar);
    QPainterPath notches;
    notches.addRoundedRect(QRectF(i - 4, h - 26, 12, 4), 2, 2);
    notches.addRoundedRect(QRectF(w - i - 8, h - 26, 12, 4), 2, 2);
    group = group.subtracted(notches);
    QPainterPath margins;
    margins.addRect(QRectF(-40, -40, 40, h + 80));
    margins.addRect(QRectF(w, -40, 40, h + 80));
    margins.addRect(QRectF(0, h, w, 40));
    return group.united(margins);
}

bool usesIdeasMask(const IslandModel& model)
{
    return model.showsIdeas() && !(model.content() == nullptr && model.isPill());
}

QString ideasStripLabel(int count)
{
    if (count == 1)
        return QStringLiteral("Found 1 widget idea from your activity");
    return QStringLiteral("Found ") + QString::number(count) + QStringLiteral(" widget ideas from your activity");
}

double ideasStripWidth(int count, const TextMeasurer& measurer)
{
    const QByteArray label = ideasStripLabel(count).toUtf8();
    const double text = measurer.textWidth({label.constData(), static_cast<std::size_t>(label.size())},
        {11, FontSpec::Weight::medium, FontSpec::Design::standard, false});
    return std::ceil(std::isfinite(text) ? std::max(text, 0.0) : 0.0) + 12 + 5 + 28;
}

std::vector<QPointF> sparklinePoints(const std::vector<double>& values, QSizeF size)
{
    std::vector<QPointF> points;
    if (values.size() < 2)
        return points;
    // Values that are not finite would put NaN into the path; they are left out of the range
    // and drawn at the middle.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (double value : values) {
        if (std::isfinite(value)) {
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
    }
    const double range = hi - lo;
    const double n = static_cast<double>(values.size());
    points.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = static_cast<double>(i) * size.width() / (n - 1);
        double fraction = 0.5;
        if (std::isfinite(values[i]) && std::isfinite(range) && range > 0)
            fraction = 1 - (values[i] - lo) / range;
        points.emplace_back(x, fraction * (size.height() - 6) + 3);
    }
    return points;
}

QString barValueText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (std::round(value) == value) {
        if (std::abs(value) < 9.2e18)
            return QString::number(static_cast<long long>(value));
        return QString::asprintf("%.0f", value);
    }
    return QString::asprintf("%.1f", value);
}

std::vector<double> barHeights(const std::vector<spec::Rendered::Bar>& bars, double rowHeight)
{
    double peak = 1;
    if (!bars.empty()) {
        peak = -std::numeric_limits<double>::infinity();
        for (const auto& bar : bars)
            if (std::isfinite(bar.value))
                peak = std::max(peak, bar.value);
    }
    peak = std::max(peak, 0.0001);
    std::vector<double> heights;
    heights.reserve(bars.size());
    for (const auto& bar : bars) {
        const double height = std::isfinite(bar.value) ? rowHeight * bar.value / peak : 0;
        heights.push_back(std::clamp(height, 2.0, rowHeight));
    }
    return heights;
}

QString percentText(double fraction)
{
    const double percent = std::round(std::clamp(std::isfinite(fraction) ? fraction : 0, 0.0, 1.0) * 100);
    return QString::number(static_cast<int>(percent)) + QLatin1Char('%');
}

} // namespace tessellon::app::geometry
