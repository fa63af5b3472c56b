// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/DetailFrame.h"
#include "Tessellon/Stats/SessionFigures.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace tessellon::stats {

class AppIcons;
class TimelineChart;
class Tile;

// The stretches of a day, latest first, for the list view. A row's texts are made when the view
// first asks for them, so a day of thousands of stretches costs only the rows on screen; the spans
// are read where they are, not copied. Main thread only.
class StretchListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit StretchListModel(QObject* parent = nullptr);
    ~StretchListModel() override;

    // The stretches of `spans` (in time order, made from them before), and the names of their
    // applications. The model reads both until the next call: whoever changes them calls again at
    // once.
    void setStretches(const std::vector<core::ActivitySpan>& spans, const std::vector<StretchAt>& stretches, AppName name);
    // The row as shown; the latest stretch is row 0.
    const StretchRow& row(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<core::ActivitySpan>* m_spans = nullptr;
    const std::vector<StretchAt>* m_stretches = nullptr;
    AppName m_name;
    // Made on demand; a pointer each, so a day of thousands of stretches costs little until shown.
    mutable std::vector<std::unique_ptr<StretchRow>> m_rows;
    std::unique_ptr<DateText> m_text;
};

// The list of "Every stretch": as tall as its rows, which the page scrolls; only the rows in view
// are painted. Main thread only.
class StretchList : public QListView {
    Q_OBJECT

public:
    StretchList(StretchListModel& model, AppIcons* icons, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int rowHeight = 32;

private:
    void fit();

    StretchListModel& m_model;
};

// The Sessions page: the day model's focus figures, its timeline and every stretch of the day,
// latest first, with the day stepper; the day model lays the day out. The model reloads each time the page comes on screen. Main
// thread only.
class SessionsPage : public DetailPage {
    Q_OBJECT

public:
    SessionsPage(StatsModel& day, AppIcons* icons, QWidget* parent = nullptr, PageBuild build = PageBuild::whole);
    ~SessionsPage() override;

    const std::vector<Tile*>& tiles() const { return m_tiles; }
    TimelineChart* timeline() const { return m_timeline; }
    StretchListModel& stretches() { return m_stretches; }
    StretchList* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }

protected:
    void showEvent(QShowEvent* event) override;
    bool prepareHeldPaint() override;

private:
    void refresh();

    StatsModel& m_day;
    std::vector<Tile*> m_tiles;
    TimelineChart* m_timeline = nullptr;
    StretchListModel m_stretches;
    StretchList* m_list = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace tessellon::stats
