// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Stats.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace tessellon::stats {

// Today's 24 hours as bars of active minutes on a fixed scale of 0 to 60, an hour without
// activity as a faint stub, with "12a", "6a", "12p" and "6p" under the hours 0, 6, 12 and 18. The
// hours are those of the day holding now, looked up in the statistics it is given. No interaction.
// Main thread only.
class HoursChart : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<std::int64_t()>;

    explicit HoursChart(Clock now, QWidget* parent = nullptr);
    // A placeholder is shown, and read, in place of the bars while the figures are not there.
    void setStats(const core::Stats& stats, std::optional<QString> placeholder = std::nullopt);

    // The bar heights in minutes, the stub included, and where the plot lies.
    std::vector<double> barMinutes() const;
    QRectF plotRect() const;

    static constexpr double stubMinutes = 0.8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> minutes() const;

    Clock m_now;
    core::Stats m_stats;
    std::optional<QString> m_placeholder;
};

} // namespace tessellon::stats
