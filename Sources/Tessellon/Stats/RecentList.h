// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/OverviewFigures.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tessellon::stats {

class AppIcons;
class OverviewModel;

// The last four applications of the day, newest first: icon, window title (or the application's
// name), the name beside a title, and how long ago the stretch ended; "Nothing yet" without any.
// The times are those of the last redraw: no timer runs. Main thread only.
class RecentList : public QWidget {
    Q_OBJECT

public:
    RecentList(OverviewModel& model, AppIcons* icons, QWidget* parent = nullptr);

    const std::vector<RecentRow>& rows() const { return m_rows; }
    static constexpr int rowHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    OverviewModel& m_model;
    QPointer<AppIcons> m_icons;
    std::vector<RecentRow> m_rows;
};

} // namespace tessellon::stats
