// SPDX-License-Identifier: MIT
#pragma once

#include <QLayout>
#include <QList>

namespace tessellon::app {

// A grid of as many equal columns as fit, each at least `minColumn` pixels wide and sharing the
// rest of the row; items fill their cell's width, rows as tall as their tallest item.
class AdaptiveGrid : public QLayout {
public:
    AdaptiveGrid(int minColumn, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGrid() override;

    int columns(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int place(const QRect& rect, bool apply) const;

    int m_minColumn;
    int m_spacing;
    QList<QLayoutItem*> m_items;
};

} // namespace tessellon::app
