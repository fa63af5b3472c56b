// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::stats {

class AppIcons;
class OverviewModel;

// The rows of the Activity page's "Apps" card: today's four applications with the most time, each
// with its icon, name, a bar scaled to the first and its time; "Nothing yet" without any. Main
// thread only.
class TopAppsCard : public QWidget {
    Q_OBJECT

public:
    TopAppsCard(OverviewModel& model, AppIcons* icons, QWidget* parent = nullptr);

    const std::vector<std::pair<std::string, std::int64_t>>& rows() const { return m_rows; }
    // The bar of a row in an area `width` wide.
    double barLength(std::size_t row, double width) const;
    // Where a row's bar area lies now.
    QRectF barArea(std::size_t row) const;

    static constexpr int rowHeight = 20;
    static constexpr int rowGap = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    double firstRowTop() const;

    OverviewModel& m_model;
    QPointer<AppIcons> m_icons;
    std::vector<std::pair<std::string, std::int64_t>> m_rows;
};

} // namespace tessellon::stats
