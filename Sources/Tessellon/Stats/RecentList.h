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
// Texts too long for their room end in an ellipsis; where a title and a name can't both keep a
// few characters, the name is left out (the icon stands for the application).
// The times are those of the last redraw: no timer runs. Main thread only.
class RecentList : public QWidget {
    Q_OBJECT

public:
    RecentList(OverviewModel& model, AppIcons* icons, QWidget* parent = nullptr);

    const std::vector<RecentRow>& rows() const { return m_rows; }
    // The texts of the rows as drawn at the present width, cut where they are cut.
    struct Shown {
        QString title;
        std::optional<QString> appName;
    };
    std::vector<Shown> shown() const;
    static constexpr int rowHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A row's widths: the title from `titleLeft`, the name (0 when left out) and the times.
    struct Columns {
        double titleLeft = 0;
        double title = 0;
        double name = 0;
        double ago = 0;
    };
    Columns columns(const RecentRow& row) const;
    void rebuild();

    OverviewModel& m_model;
    QPointer<AppIcons> m_icons;
    std::vector<RecentRow> m_rows;
};

} // namespace tessellon::stats
