// SPDX-License-Identifier: MIT
#pragma once

#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <utility>
#include <vector>

namespace tessellon::app {

// A wrapped label of plain text that lays its text out once per width, and draws and measures
// with that one layout. A word-wrapped QLabel finds its size hints by laying its text out about
// ten times, and a selectable one lays its text out again three times whenever it is resized and
// twice for every height a layout asks of it: a page of them missed its frame. It keeps QLabel's
// text, font, colours, alignment and accessible text, and selects with the mouse itself.
class WrappedText : public QLabel {
public:
    WrappedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    // At most `lines` lines (0: any number), the last of them ended with "…" when the text goes on.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }
    // The text as drawn at the width laid out last: the whole text, or its start ended with "…".
    QString shownText() const { return m_layout.text(); }

    // Lets the mouse select the text, Ctrl+C and the context menu copy it.
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }
    // The selected part of the text; empty when nothing is selected.
    QString selectedText() const;
    void setSelection(int start, int length);

    // As wide as its text on one line up to 80 average characters, at its height there.
    QSize sizeHint() const override;
    // As wide as its longest word, one line high. No text takes no room.
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Hints {
        QSize size;
        QSize minimum;
    };
    // Forgets what was measured of another text or font.
    void forgetChanged() const;
    const Hints& hints() const;
    // The text laid out at the width inside the margins; returns its height.
    int layOut(int width) const;
    // Where the text is drawn: laid out at the width inside the margins.
    QRect textRect() const;
    int cursorAt(QPoint point) const;
    void copy(QClipboard::Mode mode) const;

    bool m_selectable = false;
    int m_maximumLines = 0;
    // The selection runs from where the mouse went down to where it is; a new text starts without.
    mutable int m_anchor = 0;
    mutable int m_cursor = 0;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable Qt::Alignment m_measuredAlignment;
    mutable std::optional<Hints> m_hints;
    mutable std::vector<std::pair<int, int>> m_heights;
    mutable QTextLayout m_layout;
    mutable int m_laidOutWidth = -1;
    mutable int m_laidOutHeight = 0;
};

} // namespace tessellon::app
