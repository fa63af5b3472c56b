// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/GrowingTextEdit.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace tessellon::app {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_minLines(std::max(1, minLines))
    , m_maxLines(std::max(m_minLines, maxLines))
{
    setFrameShape(QFrame::NoFrame);
    setFont(systemFont(13));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextEdit::fit);
    fit();
}

void GrowingTextEdit::setPadding(int above, int below)
{
    m_above = above;
    m_below = below;
    setViewportMargins(0, above, 0, below);
    fit();
}

int GrowingTextEdit::shownLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, m_minLines, m_maxLines);
}

void GrowingTextEdit::fit()
{
    const int lines = shownLines();
    // The editor wants a pixel to spare below its last line before it does without a scroll bar.
    const int height = lines * fontMetrics().lineSpacing() + 1 + m_above + m_below + 2 * frameWidth();
    if (height != this->height())
        setFixedHeight(height);
    // A bar that came and went while the text grew would narrow it and wrap it anew.
    setVerticalScrollBarPolicy(lines < m_maxLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (lines < m_maxLines)
        verticalScrollBar()->setValue(0);
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // Wrapping depends on the width.
    fit();
}

void GrowingTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier) {
            // A plain line break, not the editor's own line separator.
            insertPlainText(QStringLiteral("\n"));
        } else {
            emit submitted();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace tessellon::app

#include "moc_GrowingTextEdit.cpp"
