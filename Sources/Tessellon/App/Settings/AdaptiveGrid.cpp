// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/AdaptiveGrid.h"

#include <QWidget>

#include <algorithm>

namespace tessellon::app {

AdaptiveGrid::AdaptiveGrid(int minColumn, int spacing, QWidget* parent)
    : QLayout(parent)
    , m_minColumn(minColumn)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGrid::~AdaptiveGrid()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int AdaptiveGrid::columns(int width) const
{
    return std::max(1, (width + m_spacing) / (m_minColumn + m_spacing));
}

void AdaptiveGrid::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* AdaptiveGrid::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* AdaptiveGrid::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize AdaptiveGrid::sizeHint() const
{
    return minimumSize();
}

QSize AdaptiveGrid::minimumSize() const
{
    // One row: the height at the real width comes from heightForWidth. The height of a single
    // column here made a scroll area scroll far past the last row when there were several columns.
    int row = 0;
    for (QLayoutItem* item : m_items)
        row = std::max(row, item->hasHeightForWidth() ? item->heightForWidth(m_minColumn) : item->minimumSize().height());
    return {m_minColumn, row};
}

int AdaptiveGrid::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

void AdaptiveGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int AdaptiveGrid::place(const QRect& rect, bool apply) const
{
    const int perRow = columns(rect.width());
    const double cell = double(rect.width() - (perRow - 1) * m_spacing) / perRow;
    int y = rect.y();
    int height = 0;
    for (int start = 0; start < m_items.size(); start += perRow) {
        int rowHeight = 0;
        const int end = std::min<int>(start + perRow, int(m_items.size()));
        for (int i = start; i < end; ++i) {
            QLayoutItem* item = m_items.at(i);
            const int w = int(cell);
            rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height());
        }
        for (int i = start; i < end && apply; ++i) {
            const int x = rect.x() + int((i - start) * (cell + m_spacing));
            m_items.at(i)->setGeometry(QRect(x, y, int(cell), rowHeight));
        }
        if (start > 0)
            height += m_spacing;
        height += rowHeight;
        y += rowHeight + m_spacing;
    }
    return height;
}

} // namespace tessellon::app
