// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/Spring.h"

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
