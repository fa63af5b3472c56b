// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/ChromeItems.h"

#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

RingDotsItem::RingDotsItem()
    : ViewItem("ringDots")
{
}

void RingDotsItem::update(int index, int count, const QString& keys, std::function<void(int)> pick, double slowdown)
{
    const bool moved = index != m_index;
    m_index = index;
    m_count = std::max(count, 0);
    m_keys = keys;
    m_pick = std::move(pick);
    if (m_hover && *m_hover >= m_count)
        m_hover.reset();
    if (moved)
        m_slide.animateTo(index, {0.3 * slowdown, 0.75});
    else if (!m_slide.isMoving())
        m_slide.set(index);
}

QRectF RingDotsItem::dotRect(int i) const
{
    double x = m_frame.left();
    for (int j = 0; j < i; ++j)
        x += (j == m_index ? 12 : 5) + 5;
    return {x, m_frame.top(), (i == m_index ? 12.0 : 5.0) + 5, height};
}

double RingDotsItem::dotOpacity(int i) const
{
    if (i == m_index)
        return 0.75;
    return m_hover == i ? 0.5 : 0.22;
}

QSizeF RingDotsItem::measure(double, const ViewEnv&)
{
    double width = 0;
    for (int i = 0; i < m_count; ++i)
        width += (i == m_index ? 12 : 5) + 5;
    return {width, height};
}

void RingDotsItem::paint(QPainter& painter, const ViewEnv&)
{
    // Dots grow and shrink with the slide so that the wide one travels to its new place.
    const double slide = m_slide.value();
    double x = m_frame.left();
    for (int i = 0; i < m_count; ++i) {
        const double wideShare = std::max(0.0, 1 - std::abs(slide - i));
        const double width = 5 + 7 * (m_index >= 0 && m_index < m_count ? wideShare : 0);
        const QRectF dot(x + 2.5, m_frame.top() + 6, width, 5);
        paint::fillCapsule(painter, dot, paint::white(dotOpacity(i)));
        x += width + 5;
    }
}

bool RingDotsItem::step(double seconds)
{
    const bool sliding = m_slide.step(seconds);
    return ViewItem::step(seconds) || sliding;
}

std::optional<int> RingDotsItem::at(QPointF point) const
{
    for (int i = 0; i < m_count; ++i)
        if (dotRect(i).contains(point))
            return i;
    return std::nullopt;
}

void RingDotsItem::hover(std::optional<QPointF> point, const ViewEnv&)
{
    m_hover = point ? at(*point) : std::nullopt;
}

void RingDotsItem::release(QPointF point, bool inside, const ViewEnv&)
{
    if (const auto i = at(point); inside && i && m_pick)
        m_pick(*i);
}

QString RingDotsItem::toolTip(QPointF) const
{
    if (m_keys.isEmpty())
        return QStringLiteral("Swipe to switch widgets");
    return QStringLiteral("Swipe or ") + m_keys + QStringLiteral(" to switch widgets");
}

SearchHintItem::SearchHintItem()
    : ViewItem("searchHint")
{
}

namespace {

QFont keysFont()
{
    return paint::font(11, FontSpec::Weight::medium, FontSpec::Design::rounded);
}

constexpr double glassSide = 9 * 1.2;

} // namespace

void SearchHintItem::update(const QString& keys, std::function<void()> open, const ViewEnv&)
{
    m_keys = keys;
    m_open = std::move(open);
}

SearchHintItem::Variant SearchHintItem::variantFor(double offered, double glassWidth, double keysWidth)
{
    if (glassWidth + 4 + keysWidth + 12 <= offered)
        return Variant::glassAndKeys;
    if (keysWidth + 12 <= offered)
        return Variant::keys;
    return Variant::glass;
}

double SearchHintItem::widthOf(Variant variant) const
{
    const double keys = std::ceil(paint::textWidth(m_keys, keysFont()));
    switch (variant) {
    case Variant::glassAndKeys:
        return glassSide + 4 + keys + 12;
    case Variant::keys:
        return keys + 12;
    case Variant::glass:
        break;
    }
    return glassSide + 12;
}

void SearchHintItem::offer(double width)
{
    m_variant = variantFor(width, glassSide, std::ceil(paint::textWidth(m_keys, keysFont())));
}

QSizeF SearchHintItem::measure(double, const ViewEnv&)
{
    return {widthOf(m_variant), std::ceil(paint::lineHeight(keysFont())) + 4};
}

void SearchHintItem::paint(QPainter& painter, const ViewEnv& env)
{
    paint::fillCapsule(painter, m_frame, paint::white(m_hovered ? 0.14 : 0.08));
    const QColor ink = paint::white(m_hovered ? 0.8 : 0.45);
    double x = m_frame.left() + 6;
    if (m_variant != Variant::keys && env.symbols) {
        env.symbols->paint(painter, QRectF(x, m_frame.center().y() - glassSide / 2, glassSide, glassSide),
            "magnifyingglass", ink, SymbolSet::Weight::bold);
        x += glassSide + 4;
    }
    if (m_variant != Variant::glass)
        paint::text(painter, QRectF(x, m_frame.top(), m_frame.right() - 6 - x + 1, m_frame.height()), m_keys, keysFont(),
            ink);
}

void SearchHintItem::hover(std::optional<QPointF> point, const ViewEnv&)
{
    m_hovered = point.has_value();
}

void SearchHintItem::release(QPointF, bool inside, const ViewEnv&)
{
    if (inside && m_open)
        m_open();
}

QString SearchHintItem::toolTip(QPointF) const
{
    return QStringLiteral("Search widgets (") + m_keys + QLatin1Char(')');
}

SymbolButtonItem::SymbolButtonItem(std::string identity, std::string symbol, double pointSize, QColor color)
    : ViewItem(std::move(identity))
    , m_symbol(std::move(symbol))
    , m_pointSize(pointSize)
    , m_color(color)
{
}

QSizeF SymbolButtonItem::measure(double, const ViewEnv&)
{
    const double side = std::ceil(m_pointSize * 1.2);
    return {side, side};
}

void SymbolButtonItem::paint(QPainter& painter, const ViewEnv& env)
{
    if (env.symbols)
        env.symbols->paint(painter, m_frame, m_symbol, m_color, SymbolSet::Weight::bold);
}

void SymbolButtonItem::release(QPointF, bool inside, const ViewEnv&)
{
    if (inside)
        action();
}

IdeasStripItem::IdeasStripItem()
    : ViewItem("ideas")
{
}

void IdeasStripItem::update(int count, std::function<void()> open, bool animate, double slowdown)
{
    m_count = count;
    m_label.set(geometry::ideasStripLabel(count), false, animate, slowdown);
    m_open = std::move(open);
}

bool IdeasStripItem::step(double seconds)
{
    const bool rolling = m_label.step(seconds);
    return ViewItem::step(seconds) || rolling;
}

QSizeF IdeasStripItem::measure(double width, const ViewEnv&)
{
    return {width, height};
}

void IdeasStripItem::paint(QPainter& painter, const ViewEnv& env)
{
    const QFont font = paint::font(11, FontSpec::Weight::medium);
    const QString label = geometry::ideasStripLabel(m_count);
    const QRectF inner = m_frame.adjusted(14, 2, -14, 0);
    const double textWidth = std::min(std::ceil(paint::textWidth(label, font)), std::max(inner.width() - 17, 0.0));
    const double total = 12 + 5 + textWidth;
    double x = inner.center().x() - total / 2;
    if (env.symbols)
        env.symbols->paint(painter, QRectF(x, inner.center().y() - 6, 12, 12), "lightbulb.fill", QColor(0xFFD60A));
    x += 17;
    m_label.paint(painter, QRectF(x, inner.top(), textWidth + 1, inner.height()), font, paint::white(0.75), Qt::AlignLeft);
}

void IdeasStripItem::release(QPointF, bool inside, const ViewEnv&)
{
    if (inside && m_open)
        m_open();
}

} // namespace tessellon::app
