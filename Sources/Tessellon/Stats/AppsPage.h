// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/DetailFrame.h"
#include "Tessellon/Stats/StatsModel.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;

namespace tessellon::stats {

class AppIcons;
class RankedList;

// The applications of a statistics model by time, at most 15: icon, name, a bar scaled to the
// first, time, keystrokes and clicks; "Nothing recorded" without any. Main thread only.
class AppTable : public QWidget {
    Q_OBJECT

public:
    AppTable(AppIcons* icons, QWidget* parent = nullptr);
    ~AppTable() override;

    void setModel(StatsModel* model);
    const std::vector<std::pair<std::string, std::int64_t>>& rows() const { return m_rows; }
    // The bar of a row in an area `width` wide.
    double barLength(std::size_t row, double width) const;

    static constexpr int rowHeight = 36;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    // "Nothing recorded", or the model's placeholder before its first figures.
    QString emptyText() const;
    double headerHeight() const;

    QPointer<StatsModel> m_model;
    QPointer<AppIcons> m_icons;
    std::vector<std::pair<std::string, std::int64_t>> m_rows;
    QMetaObject::Connection m_figures;
    QMetaObject::Connection m_errors;
    std::unique_ptr<DateText> m_text; // its number format is made once
};

// The Apps page: the applications table of one range, then its websites, most common switches and
// shortcuts. A menu in the title row picks the day, week or month model; the day has the day
// stepper. Each pick, and each time the page comes on screen, reloads the picked model. The pick is
// the page's own: a page made anew starts at the day. Main thread only.
class AppsPage : public DetailPage {
    Q_OBJECT

public:
    AppsPage(StatsModel& day, StatsModel& week, StatsModel& month, AppIcons* icons, QWidget* parent = nullptr,
        PageBuild build = PageBuild::whole);

    StatsModel::Range range() const { return m_range; }
    void setRange(StatsModel::Range range);
    StatsModel& shown() const;

    QComboBox* rangeMenu() const { return m_menu; }
    AppTable* table() const { return m_table; }
    RankedList* websites() const { return m_websites; }
    RankedList* switches() const { return m_switches; }
    RankedList* shortcuts() const { return m_shortcuts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    StatsModel& m_day;
    StatsModel& m_week;
    StatsModel& m_month;
    StatsModel::Range m_range = StatsModel::Range::day;
    QComboBox* m_menu;
    AppTable* m_table = nullptr;
    RankedList* m_websites = nullptr;
    RankedList* m_switches = nullptr;
    RankedList* m_shortcuts = nullptr;
    QMetaObject::Connection m_figures;
};

} // namespace tessellon::stats
