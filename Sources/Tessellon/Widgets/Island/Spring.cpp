// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessellon::app {

SpringState advance(const Spring& spring, SpringState state, double target, double seconds)
{
    if (!(spring.response > 0) || !std::isfinite(seconds) || !std::isfinite(state.value)
        || !std::isfinite(state.velocity) || !std::isfinite(target))
        return {target, 0};
    if (seconds <= 0)
        return state;

    const double omega = 2 * std::numbers::pi / spring.response; // undamped angular frequency
    const double zeta = std::max(spring.dampingFraction, 0.0);
    const double x0 = state.value - target;
    const double v0 = state.velocity;
    const double t = seconds;

    double x = 0;
    double v = 0;
    if (std::abs(zeta - 1) < 1e-9) {
        const double e = std::exp(-omega * t);
        const double b = v0 + omega * x0;
        x = (x0 + b * t) * e;
        v = (b - omega * (x0 + b * t)) * e;
    } else if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double e = std::exp(-zeta * omega * t);
        const double a = x0;
        const double b = (v0 + zeta * omega * x0) / wd;
        const double c = std::cos(wd * t);
        const double s = std::sin(wd * t);
        x = e * (a * c + b * s);
        v = e * ((b * wd - zeta * omega * a) * c - (a * wd + zeta * omega * b) * s);
    } else {
        const double root = omega * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega + root;
        const double r2 = -zeta * omega - root;
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        v = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
    }
    return {target + x, v};
}

bool isSettled(const SpringState& state, double target, double tolerance)
{
    return std::abs(state.value - target) <= tolerance && std::abs(state.velocity) <= tolerance * 60;
}

void SpringValue::animateTo(double target, const Spring& spring)
{
    m_target = target;
    m_spring = spring;
    m_moving = !isSettled(m_state, target, 0.001);
    if (!m_moving)
        m_state = {target, 0};
}

void SpringValue::set(double value)
{
    m_state = {value, 0};
    m_target = value;
    m_moving = false;
}

double easeInOut(double progress)
{
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 1;
    // x(s) = 3(1-s)^2 s 0.42 + 3(1-s) s^2 0.58 + s^3; y(s) likewise with 0 and 1. Solve x(s) =
    // progress by bisection (x is monotonic), then take y(s).
    auto bezier = [](double s, double p1, double p2) {
        const double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    double low = 0;
    double high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        if (bezier(mid, 0.42, 0.58) < progress)
            low = mid;
        else
            high = mid;
    }
    return bezier((low + high) / 2, 0, 1);
}

double TimedValue::value() const
{
    if (!isMoving())
        return m_to;
    return m_from + (m_to - m_from) * easeInOut(m_elapsed / m_duration);
}

void TimedValue::animateTo(double target, double seconds)
{
    if (target == m_to && isMoving())
        return;
    m_from = value();
    m_to = target;
    m_elapsed = 0;
    m_duration = std::isfinite(seconds) && seconds > 0 && m_from != target ? seconds : 0;
}

void TimedValue::set(double value)
{
    m_from = m_to = value;
    m_elapsed = m_duration = 0;
}

bool TimedValue::step(double seconds)
{
    if (!isMoving())
        return false;
    if (std::isfinite(seconds) && seconds > 0)
        m_elapsed = std::min(m_elapsed + seconds, m_duration);
    return isMoving();
}

bool SpringValue::step(double seconds)
{
    if (!m_moving)
        return false;
    m_state = advance(m_spring, m_state, m_target, seconds);
    // Settling is judged relative to the distance so that both a 0..1 opacity and a
    // 600-point width come to rest without a visible jump.
    const double tolerance = 0.001 * std::max(1.0, std::abs(m_target));
    if (isSettled(m_state, m_target, tolerance)) {
        m_state = {m_target, 0};
        m_moving = false;
    }
    return m_moving;
}

} // namespace tessellon::app
