// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetReview.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <vector>

class QAbstractScrollArea;

namespace tessellon::app {

class FileRow;
class PendingImport;

// The file rows of the import review page, 10 pixels apart, each made as it comes near the view
// of the scroll area around it: a widget of thousands of files shows at once, and scrolling makes
// the few rows it reaches; rows left far behind go again, but for an opened one. A row not made
// yet takes the height a made one will have (a row with chips is as tall as any other with chips),
// so nothing moves when it is made; an opened row's preview adds its height. Without a scroll area
// around it, every row is made. It reads the files of the pending import, without a copy of
// thousands of them, and makes no more rows once the import is gone. Main thread only.
class FileList : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 10;

    explicit FileList(const PendingImport& pending, QWidget* parent = nullptr);

    std::size_t count() const { return m_rows.size(); }
    // The rows made so far, in the files' order.
    QList<FileRow*> rows() const;
    // The row of file `index`, made now if it was not (and the import is still there).
    FileRow* row(std::size_t index);
    // Where the row of file `index` lies, made or not.
    QRect rowRect(std::size_t index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The tops of the rows from their heights, and the made rows moved there.
    void place();
    // Makes the rows in the view and a step of the wheel around it; drops those far from it.
    void makeNearView();

    QPointer<const PendingImport> m_pending;
    std::vector<FileRow*> m_rows;
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    int m_total = 0;
    QPointer<QAbstractScrollArea> m_scroller;
};

} // namespace tessellon::app
