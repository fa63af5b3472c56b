// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/WrappedText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

// Plain text breaks its lines at its line feeds.
QString laidOutText(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    return option;
}

// Lays `layout` out in lines of `width`, each below the one before; returns their height.
double layOutLines(QTextLayout& layout, double width)
{
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

WrappedText::WrappedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
    setWordWrap(true);
}

void WrappedText::setMaximumLines(int lines)
{
    if (lines == m_maximumLines)
        return;
    m_maximumLines = std::max(0, lines);
    // Laid out and measured again at the next ask.
    m_laidOutWidth = -1;
    m_hints.reset();
    m_heights.clear();
    updateGeometry();
    update();
}

void WrappedText::setSelectable(bool selectable)
{
    m_selectable = selectable;
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!selectable)
        setSelection(0, 0);
}

QString WrappedText::selectedText() const
{
    forgetChanged();
    const int start = std::min(m_anchor, m_cursor);
    return text().mid(start, std::max(m_anchor, m_cursor) - start);
}

void WrappedText::setSelection(int start, int length)
{
    forgetChanged();
    const int size = int(text().size());
    m_anchor = std::clamp(start, 0, size);
    m_cursor = std::clamp(start + length, 0, size);
    update();
}

void WrappedText::forgetChanged() const
{
    const Qt::Alignment across = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
    if (text() == m_measuredText && font() == m_measuredFont && across == m_measuredAlignment)
        return;
    m_measuredText = text();
    m_measuredFont = font();
    m_measuredAlignment = across;
    QTextOption option = wrapping();
    option.setAlignment(across);
    m_layout.setTextOption(option);
    m_hints.reset();
    m_heights.clear();
    m_laidOutWidth = -1;
    m_anchor = m_cursor = 0;
}

int WrappedText::layOut(int width) const
{
    forgetChanged();
    // A text on one line from the left is drawn the same at any width it fits in.
    const bool fits = m_laidOutWidth >= 0 && (m_measuredAlignment & Qt::AlignLeft) && m_layout.lineCount() == 1
        && m_layout.lineAt(0).naturalTextWidth() <= width;
    if (width != m_laidOutWidth && !fits) {
        const QString whole = laidOutText(text());
        m_layout.setText(whole);
        m_layout.setFont(font());
        double height = text().isEmpty() ? 0 : layOutLines(m_layout, width);
        if (m_maximumLines > 0 && m_layout.lineCount() > m_maximumLines) {
            // The lines before the last one stay as they broke; the last takes the rest, cut.
            const int start = m_layout.lineAt(m_maximumLines - 1).textStart();
            QString rest = whole.mid(start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            m_layout.setText(whole.left(start) + QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width));
            height = layOutLines(m_layout, width);
        }
        m_laidOutHeight = int(std::ceil(height));
        m_laidOutWidth = width;
    }
    return m_laidOutHeight;
}

const WrappedText::Hints& WrappedText::hints() const
{
    forgetChanged();
    if (m_hints)
        return *m_hints;
    layOut(int(std::min(80.0 * QFontMetricsF(font()).averageCharWidth(), double(maximumWidth()))));
    double widest = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i)
        widest = std::max(widest, m_layout.lineAt(i).naturalTextWidth());
    const double firstLine = m_layout.lineCount() > 0 && !text().isEmpty() ? m_layout.lineAt(0).height() : 0;
    const QMargins margins = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    // The layout learnt the widest run it cannot break on its way through the text.
    m_hints = Hints{QSize(int(std::ceil(widest)), m_laidOutHeight) + extra,
        QSize(int(std::ceil(m_layout.minimumWidth())), int(std::ceil(firstLine))) + extra};
    return *m_hints;
}

QSize WrappedText::sizeHint() const
{
    return hints().size;
}

QSize WrappedText::minimumSizeHint() const
{
    return hints().minimum;
}

int WrappedText::heightForWidth(int width) const
{
    forgetChanged();
    for (const auto& [known, height] : m_heights)
        if (known == width)
            return height;
    const QMargins margins = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const int height = layOut(std::max(0, width - margins.left() - margins.right())) + margins.top() + margins.bottom();
    // A few widths are asked about while a layout settles; more are a window being resized.
    if (m_heights.size() >= 8)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, height);
    return height;
}

QRect WrappedText::textRect() const
{
    const QRect inside = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const int height = layOut(inside.width());
    // In a label taller than its text, the text stands where the label's alignment puts it.
    int top = inside.top();
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0, (inside.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max(0, inside.height() - height);
    return QRect(inside.left(), top, inside.width(), height);
}

void WrappedText::paintEvent(QPaintEvent*)
{
    const QRect inside = textRect();
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setPen(option.palette.color(foregroundRole()));
    QList<QTextLayout::FormatRange> selections;
    if (m_anchor != m_cursor) {
        QTextLayout::FormatRange selected;
        selected.start = std::min(m_anchor, m_cursor);
        selected.length = std::abs(m_cursor - m_anchor);
        selected.format.setBackground(option.palette.brush(QPalette::Highlight));
        selected.format.setForeground(option.palette.brush(QPalette::HighlightedText));
        selections << selected;
    }
    m_layout.draw(&painter, inside.topLeft(), selections);
}

int WrappedText::cursorAt(QPoint point) const
{
    const QRect inside = textRect();
    const QPointF at = QPointF(point - inside.topLeft());
    if (m_layout.lineCount() == 0)
        return 0;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (at.y() < line.y() + line.height() || i == m_layout.lineCount() - 1)
            return line.xToCursor(at.x());
    }
    return 0;
}

void WrappedText::copy(QClipboard::Mode mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_anchor == m_cursor || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    clipboard->setText(selectedText(), mode);
}

void WrappedText::mousePressEvent(QMouseEvent* event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_cursor = cursorAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    update();
    event->accept();
}

void WrappedText::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selectable || !(event->buttons() & Qt::LeftButton)) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    m_cursor = cursorAt(event->position().toPoint());
    update();
    event->accept();
}

void WrappedText::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    copy(QClipboard::Selection);
    event->accept();
}

void WrappedText::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer.
    const int at = cursorAt(event->position().toPoint());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text());
    words.setPosition(at);
    const int start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
        ? at
        : std::max<int>(0, int(words.toPreviousBoundary()));
    words.setPosition(start);
    const int end = int(words.toNextBoundary());
    setSelection(start, (end < 0 ? int(text().size()) : end) - start);
    copy(QClipboard::Selection);
    event->accept();
}

void WrappedText::keyPressEvent(QKeyEvent* event)
{
    if (m_selectable && event == QKeySequence::Copy) {
        copy(QClipboard::Clipboard);
        event->accept();
    } else if (m_selectable && event == QKeySequence::SelectAll) {
        setSelection(0, int(text().size()));
        copy(QClipboard::Selection);
        event->accept();
    } else {
        QLabel::keyPressEvent(event);
    }
}

void WrappedText::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_selectable) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* copying = menu.addAction(QStringLiteral("Copy"), this, [this] { copy(QClipboard::Clipboard); });
    copying->setEnabled(m_anchor != m_cursor);
    menu.addAction(QStringLiteral("Select All"), this, [this] { setSelection(0, int(text().size())); });
    menu.exec(event->globalPos());
    event->accept();
}

void WrappedText::focusOutEvent(QFocusEvent* event)
{
    // A menu or another window taking the focus for a moment keeps the selection.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        setSelection(0, 0);
    QLabel::focusOutEvent(event);
}

} // namespace tessellon::app
