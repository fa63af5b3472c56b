// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Rendered.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/Spring.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tessellon::app {

class TextMeasurer;

// Everything the island view derives from its model, as pure functions: the views only paint
// what these give. Lengths are in points; y grows downwards inside the island.
namespace geometry {

// The open card: the content's card while the island is expanded; none otherwise.
const spec::Rendered::Expanded* openCard(const IslandModel& model);

// The island's width.
double islandWidth(const IslandModel& model);

// The island's outline: the notch shape with its two radii, or a rounded rectangle.
struct Outline {
    bool notch = true;
    double topRadius = 0;    // notch shape only
    double bottomRadius = 0; // notch shape only
    double cornerRadius = 0; // rounded rectangle only
    friend bool operator==(const Outline&, const Outline&) = default;
};
Outline islandOutline(const IslandModel& model);

// The island's own spring (damping 1 while it shrinks) and the fixed island spring.
Spring islandSpring(const IslandModel& model);
Spring fixedIslandSpring(double slowdown);

enum class Alignment { top, topLeading, topTrailing };
Alignment islandAlignment(const IslandModel& model);

struct Visibility {
    double opacity = 1;
    double scale = 1;
    friend bool operator==(const Visibility&, const Visibility&) = default;
};
Visibility islandVisibility(const IslandModel& model);

struct Placement {
    double offsetX = 0;           // moves the drawing, not the layout
    double topPadding = 0;        // from the panel's top edge
    double horizontalPadding = 0; // from the panel's sides
    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement islandPlacement(const IslandModel& model);

QColor islandFill(const IslandModel& model);
double islandShadowOpacity(const IslandModel& model);

// Fixed widths of the two compact wings; none with an open card, in pill mode or without content.
struct Sides {
    double leading = 0;
    double trailing = 0;
    friend bool operator==(const Sides&, const Sides&) = default;
};
std::optional<Sides> compactSides(const IslandModel& model);

// Where a pill dropped at x on a screen of that width comes to rest (thirds; the borders are centre).
IslandModel::Spot spotForDrop(double x, double screenWidth);

// The padding around the open card: left/right, top, bottom.
struct CardPadding {
    double horizontal = 30;
    double top = 12;
    double bottom = 28;
};
CardPadding cardPadding(const IslandModel& model);

// The panel the island hangs in: as wide as its screen, this high from the screen's top edge.
// The island, with its shadow below it, stays inside it; a card's blocks scroll instead.
constexpr int panelHeight = 560;
constexpr double shadowRoom = 40;

// The top row's height and its top padding (a card's title bar in the pill is 32 high, 10 down).
struct TopRow {
    bool pillRow = false; // the pill row instead of the wings
    double height = 32;
    double topPadding = 0;
    double gap = 0; // between the wings
    double outerPadding = 18;
};
TopRow topRow(const IslandModel& model);

// The notch-mode outline in `rect`: the body narrowed by `topRadius` on each side with bottom
// corners of `bottomRadius` (at most half the height), joined to the full-width top edge by two
// concave flares.
QPainterPath notchPath(const QRectF& rect, double topRadius, double bottomRadius);

// A rectangle with continuous corners: `topRadius` at the top, `bottomRadius` at the bottom,
// each at most half the shorter side.
QPainterPath continuousRoundedRect(const QRectF& rect, double topRadius, double bottomRadius);

// The island's mask while the ideas strip hangs below it as a tab (`pill` picks the inset 0,
// else 8); the plain mask otherwise. Covers 40 points beyond the island for the shadow.
QPainterPath islandMask(QSizeF size, bool ideasTab, bool pill);
bool usesIdeasMask(const IslandModel& model);

// The ideas strip.
QString ideasStripLabel(int count);
double ideasStripWidth(int count, const TextMeasurer& measurer);

// The points of a sparkline through `values` inside `size`.
std::vector<QPointF> sparklinePoints(const std::vector<double>& values, QSizeF size);

// A bar's value as text: whole numbers without a decimal point, others with one decimal.
QString barValueText(double value);
// Heights of bars in a 56-point row: proportional to the peak, at least 2.
std::vector<double> barHeights(const std::vector<spec::Rendered::Bar>& bars, double rowHeight = 56);

// A fraction as a whole percentage, halves away from zero ("13%").
QString percentText(double fraction);

} // namespace geometry
} // namespace tessellon::app
