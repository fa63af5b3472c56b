// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

#include <cstdint>

namespace tessellon::platform {

// Counts successive presses of one button into single, double, triple … clicks: a press counts
// on when it comes within the interval of the previous press of the same button and no farther
// than the distance in either direction.
class ClickCounter {
public:
    static constexpr int defaultIntervalMs = 400;
    static constexpr int defaultDistance = 5;

    explicit ClickCounter(int intervalMs = defaultIntervalMs, int distance = defaultDistance);

    void setInterval(int intervalMs) { m_intervalMs = intervalMs; }
    void setDistance(int distance) { m_distance = distance; }

    // The click count of a press at this time (ms, any monotonic origin) and place.
    int press(int button, std::int64_t timeMs, QPoint position);

private:
    int m_intervalMs;
    int m_distance;
    int m_button = 0;
    int m_count = 0;
    std::int64_t m_time = 0;
    QPoint m_position;
};

} // namespace tessellon::platform
