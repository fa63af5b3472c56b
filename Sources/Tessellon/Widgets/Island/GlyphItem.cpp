// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/GlyphItem.h"

#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/IslandColors.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

GlyphItem::GlyphItem(const spec::Glyph& glyph, std::string identity)
    : ViewItem(std::move(identity))
    , m_glyph(glyph)
{
}

void GlyphItem::update(const spec::Glyph& glyph, const ViewEnv& env)
{
    m_glyph = glyph;
    // A group moves as its members do.
    m_atRest = env.moving && m_glyph.kind() != spec::Glyph::Kind::group && !env.moving->contains(m_glyph.identity());
    // A changed text (a counter, a time) rolls in place, counting down.
    if (const auto* text = std::get_if<spec::Glyph::Text>(&m_glyph.payload))
        m_text.set(qs(text->text), true, !m_frame.isEmpty(), env.slowdown);
    if (const auto* image = std::get_if<spec::Glyph::Image>(&m_glyph.payload); image && env.images)
        m_image.setPath(qs(image->reference), env.base, *env.images);
    if (const auto* equalizer = std::get_if<spec::Glyph::Equalizer>(&m_glyph.payload))
        m_equalizer.set(equalizer->active && !m_atRest, env.now, env.slowdown);
    if (const auto* group = std::get_if<spec::Glyph::Group>(&m_glyph.payload)) {
        m_members.begin();
        for (std::size_t i = 0; i < group->members.size(); ++i) {
            const spec::Glyph& member = group->members[i];
            const std::string identity = std::to_string(i) + "." + member.identity();
            auto& item = static_cast<GlyphItem&>(m_members.take(
                identity, [&] { return std::make_unique<GlyphItem>(member, identity); }, env.slowdown));
            item.update(member, env);
        }
        m_members.end(env.slowdown);
    }
}

double GlyphItem::height() const
{
    switch (m_glyph.kind()) {
    case spec::Glyph::Kind::symbol:
        return symbolSide(13);
    case spec::Glyph::Kind::keycap:
        return painters::keycapSize(qs(std::get<spec::Glyph::Keycap>(m_glyph.payload).text)).height();
    case spec::Glyph::Kind::text:
        return std::ceil(paint::lineHeight(paint::font(12, FontSpec::Weight::medium, FontSpec::Design::standard, true)));
    case spec::Glyph::Kind::tessellons:
        return 16;
    case spec::Glyph::Kind::ring:
        return 16;
    case spec::Glyph::Kind::sparkline:
        return 14;
    case spec::Glyph::Kind::group: {
        double tallest = 0;
        for (const auto& member : std::get<spec::Glyph::Group>(m_glyph.payload).members)
            tallest = std::max(tallest, GlyphItem(member, {}).height());
        return tallest;
    }
    case spec::Glyph::Kind::image:
        return 20;
    case spec::Glyph::Kind::button:
        return 20;
    case spec::Glyph::Kind::equalizer:
        return 16;
    case spec::Glyph::Kind::spinner:
        return 13;
    }
    return 16;
}

QSizeF GlyphItem::measure(double, const ViewEnv& env)
{
    return {env.widths ? env.widths->width(m_glyph) : 16.0, height()};
}

void GlyphItem::place(const QRectF& rect, const ViewEnv& env)
{
    m_frame = rect;
    if (m_glyph.kind() != spec::Glyph::Kind::group)
        return;
    double x = rect.left();
    for (const auto& member : m_members.live()) {
        const QSizeF size = member->measure(0, env);
        member->place(QRectF(x, rect.center().y() - size.height() / 2, size.width(), size.height()), env);
        x += size.width() + 6;
    }
}

void GlyphItem::paint(QPainter& painter, const ViewEnv& env)
{
    const QRectF frame = m_frame;
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, spec::Glyph::Symbol>) {
                if (env.symbols)
                    env.symbols->paint(painter, frame, payload.name.str(), m_tint.value_or(colorFromTint(payload.tint)),
                        SymbolSet::Weight::bold);
            } else if constexpr (std::is_same_v<T, spec::Glyph::Keycap>) {
                const QSizeF size = painters::keycapSize(qs(payload.text));
                painters::keycap(painter, QPointF(frame.left(), frame.center().y() - size.height() / 2), qs(payload.text));
            } else if constexpr (std::is_same_v<T, spec::Glyph::Text>) {
                const QFont font = paint::font(12, FontSpec::Weight::medium, FontSpec::Design::standard, true);
                m_text.paint(painter, frame, font, paint::withAlpha(Qt::white, 0.9), Qt::AlignLeft);
            } else if constexpr (std::is_same_v<T, spec::Glyph::Tessellons>) {
                painters::logo(painter, frame, colorFromTint(payload.tint), m_atRest);
            } else if constexpr (std::is_same_v<T, spec::Glyph::Ring>) {
                painters::ring(painter, frame, payload.fraction, colorFromTint(payload.tint), 2.5);
            } else if constexpr (std::is_same_v<T, spec::Glyph::Sparkline>) {
                painters::sparkline(painter, frame, payload.values, colorFromTint(payload.tint), false);
            } else if constexpr (std::is_same_v<T, spec::Glyph::Group>) {
                m_members.paint(painter, env);
            } else if constexpr (std::is_same_v<T, spec::Glyph::Image>) {
                if (!env.images)
                    return;
                if (m_image.isTemplate()) {
                    const QRectF box(frame.center().x() - 7, frame.center().y() - 7, 14, 14);
                    const QColor color = m_tint.value_or(payload.tint ? colorFromTint(payload.tint) : QColor(Qt::white));
                    m_image.draw(painter, box, *env.images, LoadedImage::Fit::fit, color);
                } else {
                    const QRectF box(frame.center().x() - 10, frame.center().y() - 10, 20, 20);
                    painter.save();
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setClipPath(geometry::continuousRoundedRect(box, 7, 7), Qt::IntersectClip);
                    m_image.draw(painter, box, *env.images, LoadedImage::Fit::fill, Qt::white);
                    painter.restore();
                }
            } else if constexpr (std::is_same_v<T, spec::Glyph::Button>) {
                if (env.symbols)
                    env.symbols->paint(painter, QRectF(frame.left(), frame.top(), 18, 20).adjusted(1, 2, -1, -2),
                        payload.symbol.str(), Qt::white, SymbolSet::Weight::bold);
            } else if constexpr (std::is_same_v<T, spec::Glyph::Equalizer>) {
                QColor color = Qt::white;
                if (payload.tintFromImage && env.images)
                    color = env.images->vivid(qs(*payload.tintFromImage), env.base);
                const QRectF box(frame.center().x() - 11.25, frame.center().y() - 8, 22.5, 16);
                painters::equalizer(painter, box, color, m_equalizer.scales(env.now));
            } else if constexpr (std::is_same_v<T, spec::Glyph::Spinner>) {
                painters::spinner(painter, frame, m_atRest ? 0 : env.now);
            }
        },
        m_glyph.payload);
}

bool GlyphItem::step(double seconds)
{
    const bool members = m_members.step(seconds);
    const bool fading = m_text.step(seconds);
    const bool settling = m_equalizer.step(seconds);
    return ViewItem::step(seconds) || members || fading || settling;
}

std::optional<double> GlyphItem::clockPeriod() const
{
    if (m_atRest)
        return std::nullopt;
    switch (m_glyph.kind()) {
    case spec::Glyph::Kind::spinner:
        return everyFrame;
    case spec::Glyph::Kind::tessellons:
        return 0.19;
    case spec::Glyph::Kind::equalizer:
        if (std::get<spec::Glyph::Equalizer>(m_glyph.payload).active)
            return everyFrame;
        return std::nullopt;
    case spec::Glyph::Kind::group:
        return m_members.clockPeriod();
    default:
        return std::nullopt;
    }
}

ViewItem* GlyphItem::itemAt(QPointF point)
{
    if (m_glyph.kind() == spec::Glyph::Kind::group)
        return m_members.itemAt(point);
    return ViewItem::itemAt(point);
}

bool GlyphItem::takesPointer() const
{
    return m_clickable && m_glyph.kind() == spec::Glyph::Kind::button;
}

void GlyphItem::release(QPointF, bool inside, const ViewEnv& env)
{
    if (!inside || !m_clickable)
        return;
    // Copied: the click may render the widget anew, which replaces this glyph's value.
    if (const auto* button = std::get_if<spec::Glyph::Button>(&m_glyph.payload)) {
        const std::vector<spec::Action> actions = button->actions;
        env.onClick(actions, {});
    }
}

void GlyphItem::forEachChild(const std::function<void(ViewItem&)>& visit)
{
    m_members.forEach(visit);
}

// The folded island read as it is drawn: its texts, a ring's percentage and its buttons; symbols
// and pictures alone say nothing.
void GlyphItem::accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix)
{
    const std::string key = prefix + identity();
    QString text;
    if (const auto* written = std::get_if<spec::Glyph::Text>(&m_glyph.payload))
        text = qs(written->text);
    else if (const auto* keycap = std::get_if<spec::Glyph::Keycap>(&m_glyph.payload))
        text = qs(keycap->text);
    else if (const auto* ring = std::get_if<spec::Glyph::Ring>(&m_glyph.payload))
        text = geometry::percentText(ring->fraction);
    else if (const auto* button = std::get_if<spec::Glyph::Button>(&m_glyph.payload))
        parts.push_back({key, AccessiblePart::Kind::button, symbolWords(qs(button->symbol)), {}, m_frame, this});
    else if (m_glyph.kind() == spec::Glyph::Kind::group)
        ViewItem::accessibleParts(parts, prefix);
    if (!text.isEmpty())
        parts.push_back({key, AccessiblePart::Kind::text, text, {}, m_frame, this});
}

} // namespace tessellon::app
