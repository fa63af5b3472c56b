// SPDX-License-Identifier: MIT
#pragma once

#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessellon::stats {

// The value axis of a bar chart: from 0 to `top`, with marks at round steps.
struct ValueAxis {
    double top = 1;
    std::vector<double> marks; // 0 first, `top` last
    int fractionDigits = 0;    // what the labels need to tell the marks apart

    friend bool operator==(const ValueAxis&, const ValueAxis&) = default;
};

// Marks at a step of 1, 2, 2.5 or 5 times a power of ten, about four of them, covering `largest`;
// nothing to show (0, negative or not a number) gives the axis of 0 to 1.
ValueAxis valueAxis(double largest);

// The time axis of a plot: `start` at the plot's left edge, `end` at its right, linear in
// elapsed time.
struct TimeScale {
    std::int64_t start = 0;
    std::int64_t end = 0;
    QRectF plot;

    double x(std::int64_t ms) const;
    // The instant under a horizontal position, nothing outside the plot.
    std::optional<std::int64_t> at(double x) const;
};

// A bar in the band from `from` to `to` of the time scale, `value` high on the value axis, its
// width a share of the band.
QRectF barRect(const TimeScale& scale, std::int64_t from, std::int64_t to, double value, const ValueAxis& axis);

} // namespace tessellon::stats
