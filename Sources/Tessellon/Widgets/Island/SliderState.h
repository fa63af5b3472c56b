// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Rendered.h"

#include <QString>

#include <optional>

namespace tessellon::app {

// The slider's own state: where a drag holds it, and the anchor from which a ticking slider runs
// on by itself at one unit a second. Times are seconds on any monotonic clock. Pure; the view
// keeps one per slider identity.
class SliderState {
public:
    // The position shown at `now`, never past `max`.
    double position(const spec::Rendered::Slider& slider, double now) const;

    // Anchors at the rendered value (first shown, or the widget's data changed it).
    void anchor(const spec::Rendered::Slider& slider, double now);
    // Re-anchors after `ticking` flipped so that the count continues from where it stood.
    void tickingChanged(const spec::Rendered::Slider& slider, bool wasTicking, double now);
    // Follows the slider into its new rendering: value changes re-anchor, a ticking change
    // continues from the current position.
    void update(const spec::Rendered::Slider& previous, const spec::Rendered::Slider& next, double now);

    // A drag at x on a track `width` wide; ignored (false) when the track has no width.
    bool drag(const spec::Rendered::Slider& slider, double x, double width);
    // The end of a drag: anchors at the dropped position and gives it, once.
    std::optional<double> drop(double now);

    std::optional<double> dragged() const { return m_dragged; }
    bool isAnchored() const { return m_base.has_value(); }

    // The fill share of the track for a position.
    static double fraction(double position, double max);
    // Minutes and seconds ("2:05"); no hour field, never a negative part.
    static QString time(double seconds);

private:
    std::optional<double> m_dragged;
    std::optional<double> m_base;
    double m_since = 0;
};

} // namespace tessellon::app
