// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Glyph.h"
#include "Tessellon/Widgets/Island/IslandPainters.h"
#include "Tessellon/Widgets/Island/RollingText.h"
#include "Tessellon/Widgets/Island/ViewItem.h"

namespace tessellon::app {

// The view of one compact glyph, kept by the glyph's identity: a new value of the same kind
// and name updates it in place. A button glyph reports its actions with an empty map.
class GlyphItem final : public ViewItem {
public:
    // `identity` is the key the parent keeps it under (the glyph's identity, or its position and
    // identity inside a group).
    GlyphItem(const spec::Glyph& glyph, std::string identity);

    void update(const spec::Glyph& glyph, const ViewEnv& env);
    const spec::Glyph& glyph() const { return m_glyph; }
    // Glyphs that a click should not reach (the card's header icon).
    void setClickable(bool clickable) { m_clickable = clickable; }
    // The header icon's colour for image glyphs.
    void setTint(const QColor& tint) { m_tint = tint; }

    QSizeF measure(double width, const ViewEnv& env) override;
    void place(const QRectF& rect, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    bool step(double seconds) override;
    std::optional<double> clockPeriod() const override;
    ViewItem* itemAt(QPointF point) override;
    bool takesPointer() const override;
    void release(QPointF point, bool inside, const ViewEnv& env) override;
    void forEachChild(const std::function<void(ViewItem&)>& visit) override;
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override;

private:
    double height() const;

    spec::Glyph m_glyph;
    KeyedChildren m_members; // a group's glyphs, by position
    LoadedImage m_image;
    std::optional<QColor> m_tint;
    bool m_clickable = true;
    bool m_atRest = false; // a clock-driven glyph that the view holds still
    RollingText m_text; // a text glyph's text
    EqualizerMotion m_equalizer;
};

} // namespace tessellon::app
