// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/DescriptionField.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace tessellon::app {

DescriptionField::DescriptionField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(systemFont(13));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChanged, this, &DescriptionField::fit);
    fit();
}

int DescriptionField::shownLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, minLines, maxLines);
}

void DescriptionField::fit()
{
    // The editor wants a pixel to spare below its last line before it does without a scroll bar.
    const int height = shownLines() * fontMetrics().lineSpacing() + 1 + 2 * frameWidth();
    if (height != this->height())
        setFixedHeight(height);
}

void DescriptionField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // Wrapping depends on the width.
    fit();
}

void DescriptionField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier)
            insertPlainText(QStringLiteral("\n"));
        else
            emit submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace tessellon::app

#include "moc_DescriptionField.cpp"
