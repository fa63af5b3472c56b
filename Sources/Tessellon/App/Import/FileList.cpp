// SPDX-License-Identifier: MIT
#include "Tessellon/App/Import/FileList.h"

#include "Tessellon/App/Import/FileRow.h"
#include "Tessellon/App/Import/PendingImport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace tessellon::app {

namespace {

// Rows this far beyond the view are made too: a step of the wheel finds its rows made.
constexpr int margin = 120;

// The height of a closed row, with chips or without: measured once on a row of each kind.
int closedHeight(bool withChips)
{
    static const int plain = FileRow({"x", std::nullopt, {}}).sizeHint().height();
    static const int chipped = FileRow({"x", std::nullopt, {"Not text"}}).sizeHint().height();
    return withChips ? chipped : plain;
}

} // namespace

FileList::FileList(const PendingImport& pending, QWidget* parent)
    : QWidget(parent)
    , m_pending(&pending)
    , m_rows(pending.review.files.size(), nullptr)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Files"));
    m_heights.reserve(m_rows.size());
    for (const auto& file : pending.review.files)
        m_heights.push_back(closedHeight(!file.flags.empty()));
    place();
}

QList<FileRow*> FileList::rows() const
{
    QList<FileRow*> made;
    for (FileRow* row : m_rows)
        if (row)
            made << row;
    return made;
}

FileRow* FileList::row(std::size_t index)
{
    if (index >= m_rows.size())
        return nullptr;
    if (!m_rows[index] && m_pending) {
        auto* made = new FileRow(m_pending->review.files[index], this);
        m_rows[index] = made;
        // Tab moves through the rows in their order, whichever was made first.
        for (std::size_t before = index; before-- > 0;)
            if (m_rows[before]) {
                setTabOrder(m_rows[before]->header(), made->header());
                break;
            }
        for (std::size_t after = index + 1; after < m_rows.size(); ++after)
            if (m_rows[after]) {
                setTabOrder(made->header(), m_rows[after]->header());
                break;
            }
        made->setGeometry(0, m_tops[index], width(), m_heights[index]);
        made->show();
        // Measured as made: should a row differ from the height it was estimated at, the rest move.
        if (const int height = made->sizeHint().height(); height != m_heights[index]) {
            m_heights[index] = height;
            place();
            updateGeometry();
        }
    }
    return m_rows[index];
}

QRect FileList::rowRect(std::size_t index) const
{
    return index < m_tops.size() ? QRect(0, m_tops[index], width(), m_heights[index]) : QRect();
}

QSize FileList::sizeHint() const
{
    return {0, m_total};
}

QSize FileList::minimumSizeHint() const
{
    return sizeHint();
}

bool FileList::event(QEvent* event)
{
    // A row opened or closed its preview.
    if (event->type() == QEvent::LayoutRequest) {
        bool changed = false;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i])
                continue;
            const int height = m_rows[i]->sizeHint().height();
            changed = changed || height != m_heights[i];
            m_heights[i] = height;
        }
        if (changed) {
            place();
            updateGeometry();
        }
    }
    return QWidget::event(event);
}

void FileList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_scroller) {
        for (QWidget* above = parentWidget(); above; above = above->parentWidget())
            if ((m_scroller = qobject_cast<QAbstractScrollArea*>(above)))
                break;
        if (m_scroller) {
            connect(m_scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, &FileList::makeNearView);
            connect(m_scroller->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FileList::makeNearView);
        }
    }
    // Once the page's layout has put the list in its place: rows made now would be those near
    // wherever it stood before.
    QMetaObject::invokeMethod(this, &FileList::makeNearView, Qt::QueuedConnection);
}

void FileList::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    makeNearView();
}

void FileList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i])
            m_rows[i]->resize(width(), m_heights[i]);
    makeNearView();
}

void FileList::place()
{
    m_tops.resize(m_heights.size());
    int top = 0;
    for (std::size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = top;
        if (m_rows[i])
            m_rows[i]->setGeometry(0, top, width(), m_heights[i]);
        top += m_heights[i] + spacing;
    }
    m_total = m_heights.empty() ? 0 : top - spacing;
}

void FileList::makeNearView()
{
    if (!isVisible() || m_rows.empty() || !m_pending)
        return;
    QRect near = rect();
    if (m_scroller) {
        const QWidget* view = m_scroller->viewport();
        const QRect shown(mapFrom(view, QPoint(0, 0)), view->size());
        near = shown.adjusted(0, -margin, 0, margin) & rect();
        if (near.isEmpty())
            return;
    }
    // The first row that ends below the top of what is near.
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), near.top()) - m_tops.begin();
    for (auto i = std::size_t(std::max<std::ptrdiff_t>(0, first - 1)); i < m_rows.size() && m_tops[i] <= near.bottom(); ++i)
        row(i);
    // Rows a view's height or more away go again, all but an opened one and the one with the
    // focus: every frame walks through the rows made, and a scroll through thousands made them all.
    const QRect kept = near.adjusted(0, -near.height(), 0, near.height());
    const QWidget* focus = QApplication::focusWidget();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        FileRow* made = m_rows[i];
        if (!made || made->isOpen() || made->isAncestorOf(focus)
            || (m_tops[i] + m_heights[i] > kept.top() && m_tops[i] <= kept.bottom()))
            continue;
        m_rows[i] = nullptr;
        delete made;
    }
}

} // namespace tessellon::app

#include "moc_FileList.cpp"
