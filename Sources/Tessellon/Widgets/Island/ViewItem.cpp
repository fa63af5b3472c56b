// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/ViewItem.h"

#include "Tessellon/Widgets/Island/IslandFonts.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>

#include <unordered_map>

#include <algorithm>

namespace tessellon::app {

const SymbolSet* SymbolsAtHand::operator->() const
{
    return &SymbolSet::standard();
}

namespace {

// Fades run on a stiff, critically damped spring: about the duration of a short ease-out.
Spring fadeSpring(double slowdown)
{
    return {0.2 * slowdown, 1.0};
}

} // namespace

ViewItem::ViewItem(std::string identity)
    : m_identity(std::move(identity))
{
}

ViewItem::~ViewItem() = default;

void ViewItem::place(const QRectF& rect, const ViewEnv&)
{
    m_frame = rect;
}

void ViewItem::paintFaded(QPainter& painter, const ViewEnv& env)
{
    const double opacity = std::clamp(m_fade.value(), 0.0, 1.0);
    if (opacity <= 0.001)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    const double s = m_scale.value();
    if (s != 1 || m_offsetY.value() != 0) {
        const QPointF pivot(m_frame.center().x(), m_frame.top());
        painter.translate(pivot.x(), pivot.y() + m_offsetY.value());
        painter.scale(s, s);
        painter.translate(-pivot.x(), -pivot.y());
    }
    paint(painter, env);
    painter.restore();
}

bool ViewItem::step(double seconds)
{
    if (m_delay > 0) {
        const double used = std::min(m_delay, seconds);
        m_delay -= used;
        seconds -= used;
        if (seconds <= 0)
            return true;
    }
    bool moving = m_fade.step(seconds);
    moving = m_scale.step(seconds) || moving;
    moving = m_offsetY.step(seconds) || moving;
    return moving;
}

ViewItem* ViewItem::itemAt(QPointF point)
{
    if (m_leaving || !takesPointer() || !m_frame.contains(point))
        return nullptr;
    return this;
}

void ViewItem::hover(std::optional<QPointF>, const ViewEnv&) {}
void ViewItem::press(QPointF, const ViewEnv&) {}
void ViewItem::drag(QPointF, const ViewEnv&) {}
void ViewItem::release(QPointF, bool, const ViewEnv&) {}

QString ViewItem::toolTip(QPointF) const
{
    return {};
}

QString symbolWords(const QString& symbol)
{
    QStringList words = symbol.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    words.removeAll(QStringLiteral("fill"));
    words.removeAll(QStringLiteral("circle"));
    return words.join(QLatin1Char(' '));
}

void ViewItem::forEachChild(const std::function<void(ViewItem&)>&) {}

void ViewItem::accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix)
{
    const std::string inside = prefix + m_identity + "/";
    forEachChild([&](ViewItem& child) {
        if (!child.isLeaving())
            child.accessibleParts(parts, inside);
    });
}

void ViewItem::followHost(QPointF) {}

void ViewItem::moveBy(QPointF delta)
{
    m_frame.translate(delta);
    forEachChild([delta](ViewItem& child) { child.moveBy(delta); });
}

void ViewItem::fadeIn(double slowdown)
{
    m_leaving = false;
    m_fade.set(0);
    m_fade.animateTo(1, fadeSpring(slowdown));
}

void ViewItem::fadeOut(double slowdown)
{
    m_leaving = true;
    m_fade.animateTo(0, fadeSpring(slowdown * 0.6));
    leave();
}

void ViewItem::leave()
{
    forEachChild([](ViewItem& child) { child.leave(); });
}

void ViewItem::setEntry(double scaleFrom, double offsetFrom, double slowdown, double delay)
{
    m_scale.set(scaleFrom);
    m_scale.animateTo(1, geometry::fixedIslandSpring(slowdown));
    m_offsetY.set(offsetFrom);
    m_offsetY.animateTo(0, geometry::fixedIslandSpring(slowdown));
    m_delay = delay;
}

void KeyedChildren::begin()
{
    m_previous = std::move(m_live);
    m_live.clear();
}

ViewItem& KeyedChildren::take(const std::string& identity, const Factory& make, double slowdown)
{
    auto found = std::find_if(m_previous.begin(), m_previous.end(),
        [&](const std::unique_ptr<ViewItem>& item) { return item && item->identity() == identity; });
    if (found != m_previous.end()) {
        m_live.push_back(std::move(*found));
        return *m_live.back();
    }
    m_live.push_back(make());
    Q_ASSERT(m_live.back()->identity() == identity);
    if (m_started)
        m_live.back()->fadeIn(slowdown);
    return *m_live.back();
}

void KeyedChildren::end(double slowdown)
{
    for (auto& item : m_previous) {
        if (!item)
            continue;
        item->fadeOut(slowdown);
        m_leaving.push_back(std::move(item));
    }
    m_previous.clear();
    m_started = true;
}

bool KeyedChildren::step(double seconds)
{
    bool moving = false;
    for (auto& item : m_live)
        moving = item->step(seconds) || moving;
    for (auto& item : m_leaving)
        moving = item->step(seconds) || moving;
    std::erase_if(m_leaving, [](const std::unique_ptr<ViewItem>& item) { return item->isGone(); });
    return moving || !m_leaving.empty();
}

void KeyedChildren::paint(QPainter& painter, const ViewEnv& env, const std::optional<QRectF>& within)
{
    // A margin for antialiased edges and glyphs drawn a little beyond their frames.
    auto reaches = [&](const ViewItem& item) { return !within || item.frame().adjusted(-4, -4, 4, 4).intersects(*within); };
    for (auto& item : m_leaving)
        if (reaches(*item))
            item->paintFaded(painter, env);
    for (auto& item : m_live)
        if (reaches(*item))
            item->paintFaded(painter, env);
}

ViewItem* KeyedChildren::itemAt(QPointF point)
{
    for (auto it = m_live.rbegin(); it != m_live.rend(); ++it)
        if (ViewItem* hit = (*it)->itemAt(point))
            return hit;
    return nullptr;
}

void KeyedChildren::forEach(const std::function<void(ViewItem&)>& visit)
{
    for (auto& item : m_live)
        visit(*item);
}

void KeyedChildren::moveLeavingBy(QPointF delta)
{
    for (auto& item : m_leaving)
        item->moveBy(delta);
}

std::optional<double> KeyedChildren::clockPeriod() const
{
    std::optional<double> period;
    for (const auto& item : m_live)
        period = sooner(period, item->clockPeriod());
    return period;
}

std::optional<double> sooner(std::optional<double> a, std::optional<double> b)
{
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

namespace paint {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return color;
}

void fillContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(geometry::continuousRoundedRect(rect, radius, radius));
    painter.restore();
}

void strokeContinuousInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    painter.drawPath(geometry::continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset),
        std::max(radius - inset, 0.0), std::max(radius - inset, 0.0)));
    painter.restore();
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color)
{
    fillContinuous(painter, rect, std::min(rect.width(), rect.height()) / 2, color);
}

namespace {

// Laid-out lines kept between paints: the island repaints the same texts while it animates, and
// shaping them again each frame would cost more than drawing them.
struct ShapedLine {
    QStaticText text;
    QSizeF size;
};

const ShapedLine& shaped(const QString& text, const QFont& font, double width)
{
    static std::unordered_map<QString, ShapedLine> cache;
    QString key = font.key();
    key += QLatin1Char('|') + QString::number(std::lround(width * 4)) + QLatin1Char('|') + text;
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    if (cache.size() > 1024)
        cache.clear();
    const QFontMetricsF metrics(font);
    const QString shown = width < 0 ? text : metrics.elidedText(text, Qt::ElideRight, width + 0.5);
    ShapedLine line;
    line.text.setText(shown);
    line.text.setTextFormat(Qt::PlainText);
    line.text.setPerformanceHint(QStaticText::AggressiveCaching);
    line.text.prepare(QTransform(), font);
    line.size = QSizeF(metrics.horizontalAdvance(shown), metrics.height());
    return cache.emplace(std::move(key), std::move(line)).first->second;
}

} // namespace

void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment)
{
    const ShapedLine& line = shaped(text, font, std::max(rect.width(), 0.0));
    QPointF at = rect.topLeft();
    if (alignment & Qt::AlignHCenter)
        at.setX(rect.center().x() - line.size.width() / 2);
    else if (alignment & Qt::AlignRight)
        at.setX(rect.right() - line.size.width());
    if (alignment & Qt::AlignVCenter)
        at.setY(rect.center().y() - line.size.height() / 2);
    else if (alignment & Qt::AlignBottom)
        at.setY(rect.bottom() - line.size.height());
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(at, line.text);
    painter.restore();
}

void line(QPainter& painter, QPointF topLeft, const QString& text, const QFont& font, const QColor& color)
{
    const ShapedLine& shapedLine = shaped(text, font, -1);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(topLeft, shapedLine.text);
    painter.restore();
}

double textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

QFont font(double size, FontSpec::Weight weight, FontSpec::Design design, bool monospacedDigits)
{
    // Fonts are asked for on every paint; resolving one is not free, and there are few of them.
    struct Entry {
        FontSpec spec;
        QFont font;
    };
    static thread_local std::vector<Entry> fonts;
    const FontSpec spec{size, weight, design, monospacedDigits};
    for (const Entry& entry : fonts)
        if (entry.spec == spec)
            return entry.font;
    fonts.push_back({spec, islandFont(spec)});
    return fonts.back().font;
}

} // namespace paint
} // namespace tessellon::app
