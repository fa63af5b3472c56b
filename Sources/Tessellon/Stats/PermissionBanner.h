// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/OverviewFigures.h"

#include <QWidget>

#include <vector>

class QAbstractButton;

namespace tessellon::stats {

// "Recording is missing data": one row per gap in what is recorded, each saying what the record
// lacks and offering "Grant…", which asks the owner to explain how to close the gap on this
// desktop. On orange at 12 %. Main thread only.
class PermissionBanner : public QWidget {
    Q_OBJECT

public:
    explicit PermissionBanner(std::vector<PermissionGap> gaps, QWidget* parent = nullptr);

    const std::vector<PermissionGap>& gaps() const { return m_gaps; }
    // The "Grant…" button of each row, in order.
    const std::vector<QAbstractButton*>& grantButtons() const { return m_grants; }

signals:
    void grantRequested(const PermissionGap& gap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<PermissionGap> m_gaps;
    std::vector<QAbstractButton*> m_grants;
};

} // namespace tessellon::stats
