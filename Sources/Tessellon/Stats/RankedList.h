// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/AppsFigures.h"
#include "Tessellon/Stats/OverviewFigures.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace tessellon::stats {

// One row of a ranked list: what is counted, and its figure on the right.
struct RankedRow {
    QString label;
    QString figure;

    friend bool operator==(const RankedRow&, const RankedRow&) = default;
};

// The websites of a range by time (at most six), "domain" and its duration.
std::vector<RankedRow> websiteList(const core::Stats::Counts& timePerDomain);
// The switches by count (at most eight): "From → To" by display name, and "12×".
std::vector<RankedRow> pairList(const core::Stats::PairCounts& pairs, const AppName& name);
// The shortcuts by count (at most eight) as key glyphs, and "12×".
std::vector<RankedRow> shortcutList(const core::Stats::Counts& shortcuts);

// A short ranked list: its rows 6 apart, the label on the left, the figure in the secondary colour
// on the right; the empty text in the secondary colour when there is no row. Labels are plain
// text. Main thread only.
class RankedList : public QWidget {
    Q_OBJECT

public:
    // `monospaced` sets the labels in the fixed-width font (key glyphs line up).
    RankedList(QString empty, bool monospaced, QWidget* parent = nullptr);

    void setRows(std::vector<RankedRow> rows);
    const std::vector<RankedRow>& rows() const { return m_rows; }
    const QString& emptyText() const { return m_empty; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double rowHeight() const;

    QString m_empty;
    bool m_monospaced;
    std::vector<RankedRow> m_rows;
};

} // namespace tessellon::stats
