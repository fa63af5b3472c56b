// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/SliderState.h"

#include <algorithm>
#include <cmath>

namespace tessellon::app {

double SliderState::position(const spec::Rendered::Slider& slider, double now) const
{
    if (m_dragged)
        return *m_dragged;
    if (!m_base)
        return std::min(slider.value, slider.max);
    if (!slider.ticking)
        return std::min(*m_base, slider.max);
    return std::min(*m_base + std::max(now - m_since, 0.0), slider.max);
}

void SliderState::anchor(const spec::Rendered::Slider& slider, double now)
{
    m_base = slider.value;
    m_since = now;
}

void SliderState::tickingChanged(const spec::Rendered::Slider& slider, bool wasTicking, double now)
{
    double current = slider.value;
    if (m_base)
        current = wasTicking ? *m_base + std::max(now - m_since, 0.0) : *m_base;
    m_base = std::min(current, slider.max);
    m_since = now;
}

void SliderState::update(const spec::Rendered::Slider& previous, const spec::Rendered::Slider& next, double now)
{
    if (previous.value != next.value)
        anchor(next, now);
    else if (previous.ticking != next.ticking)
        tickingChanged(next, previous.ticking, now);
}

bool SliderState::drag(const spec::Rendered::Slider& slider, double x, double width)
{
    if (!(width > 0) || !std::isfinite(x))
        return false;
    const double share = std::clamp(x / width, 0.0, 1.0);
    // A negative or unusable end of the range cannot be dragged into; it holds the slider at 0.
    const double max = std::isfinite(slider.max) ? std::max(slider.max, 0.0) : 0.0;
    m_dragged = share * max;
    return true;
}

std::optional<double> SliderState::drop(double now)
{
    if (!m_dragged)
        return std::nullopt;
    const double dropped = *m_dragged;
    m_base = dropped;
    m_since = now;
    m_dragged.reset();
    return dropped;
}

double SliderState::fraction(double position, double max)
{
    if (!(max > 0) || !std::isfinite(position))
        return 0;
    return std::clamp(position / max, 0.0, 1.0);
}

QString SliderState::time(double seconds)
{
    // A position before the start, or one no clock can show, reads as the start.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const double whole = std::floor(std::min(seconds, 9.2e18));
    const auto n = static_cast<long long>(whole);
    const long long minutes = n / 60;
    const long long rest = n - 60 * minutes;
    return QString::number(minutes) + QLatin1Char(':') + QString::asprintf("%02lld", rest);
}

} // namespace tessellon::app
