// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPalette;
class QRectF;

namespace tessellon::stats {

// The interface font at a pixel size and weight, the one the island and the windows share.
QFont pageFont(double pixels, QFont::Weight weight = QFont::Normal);
// The same with digits of one width, for figures that change under the eye.
QFont figureFont(double pixels, QFont::Weight weight = QFont::Normal);

// The system tints of notices and banners.
QColor orangeTint();
QColor blueTint();

// The soft panel behind cards, sections and tiles: the text colour at 5 % in a rectangle with
// corners of 14.
void paintSurface(QPainter& painter, const QRectF& rect, const QPalette& palette);
inline constexpr double surfaceRadius = 14;

// A dotted symbol ("chevron.right") drawn into `rect` in `color`.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color);
// One line of `text` placed in `rect` by the alignment in `flags`, in the painter's font and pen,
// cut with an ellipsis at the right to the rect's width when `elide`: what drawText draws, from a
// shaped copy kept for the font and text. Shaping costs more than drawing, and the pages draw the
// same texts at every paint. Main thread only.
void drawShaped(QPainter& painter, const QRectF& rect, int flags, const QString& text, bool elide = false);
// What QFontMetricsF gives: the advance of `text` in `font`, and `text` cut with an ellipsis at
// the right to `width`; kept for the font and text as drawShaped keeps shapes. Main thread only.
double shapedAdvance(const QFont& font, const QString& text);
QString shapedElided(const QFont& font, const QString& text, double width);

// A plain text wrapped in lines as QPainter::drawText(rect, Qt::TextWordWrap | Qt::AlignLeft, text)
// wraps and draws it, pixel for pixel, but shaped once for every width it is laid out at: drawText
// shapes the text again at every paint. Main thread only.
class WrappedLines {
public:
    WrappedLines(const QString& text, const QFont& font);
    // Lays the text out in lines `width` wide unless it is already; returns the lines' height, as
    // QFontMetricsF::boundingRect gives it.
    double layOut(double width);
    // Draws the text laid out at the rect's width from the rect's top left, with the painter's pen.
    void draw(QPainter& painter, const QRectF& rect);

private:
    QTextLayout m_layout;
    double m_leading;
    double m_width = -1;
    double m_height = 0;
    double m_widest = 0;
};
// The hairline between two rows: the pixel row from `top` down, `left` to `right`, in the divider
// colour of `palette`. Filled, not stroked: a stroked line costs as much as a row's texts.
void paintDivider(QPainter& painter, double left, double right, double top, const QPalette& palette);
// A card's text in place of its figures ("Nothing yet", "Loading…"): the secondary colour, top left.
void paintPlaceholder(QPainter& painter, const QRectF& rect, const QString& text, const QPalette& palette);

// The notice's text when the activity database could not be read, with the database's words.
QString unreadableActivityText(const QString& error);
// In place of a tile's figure before the first figures: "…" while they load, "–" when they could
// not be read.
QString pendingFigureText(bool failed);

// Tells a screen reader that an accessible text changed: it keeps what it read until it hears so.
// Qt tells it for the texts it holds (a set name or description, a label's text); a view whose
// text is computed when asked tells it itself.
void announceChange(QObject& object, QAccessible::Event change);

// The header row of a card: the title, a detail in the secondary colour and a chevron that
// brightens while the pointer is over the row; the whole row is one plain button.
// The small indeterminate progress arc; it turns only while it is shown.
class Spinner : public QWidget {
public:
    Spinner(int side, const QString& accessibleName, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

class HeaderButton : public QAbstractButton {
    Q_OBJECT

public:
    HeaderButton(const QString& title, std::optional<QString> detail, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<QString> m_detail;
};

// One figure over its caption, padded 16 on a surface; it takes the width it is offered and cuts
// a value too wide with "…". Main thread only.
class Tile : public QWidget {
    Q_OBJECT

public:
    Tile(QString value, QString label, QWidget* parent = nullptr);
    void setFigure(QString value, QString label);
    const QString& value() const { return m_value; }
    const QString& label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_value;
    QString m_label;
    // Measured once per figure and font: a page's layout asks for it many times.
    mutable std::optional<QSize> m_sizeHint;
};

// The column a page scrolls, on the window's background, which it fills itself once opaque: a
// scroll moves its pixels rather than painting them again. Until its first paint, and from
// seeThroughUntilPainted() to its next, it counts as see-through (and leaves the background to
// the window): when a page's held paint is let go every item of it asks to be painted, and Qt
// paints an opaque column with its items on its own, then the items again with the rest. Main
// thread only.
class PageColumn : public QWidget {
    Q_OBJECT

public:
    explicit PageColumn(QWidget* parent = nullptr);
    // For a page whose paint is held, before it is let go.
    void seeThroughUntilPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A titled panel of fixed height: the header row (title, detail, chevron) opens the page behind
// the card; the panel below holds `content`, padded 18. Clicks on the panel do not open. Main
// thread only.
class Card : public QWidget {
    Q_OBJECT

public:
    // `height` is the panel's, padding included.
    Card(const QString& title, std::optional<QString> detail, int height, QWidget* content, QWidget* parent = nullptr);

    QAbstractButton* header() const { return m_header; }
    QWidget* content() const { return m_content; }
    static constexpr int padding = 18;

signals:
    void opened();

private:
    QAbstractButton* m_header;
    QWidget* m_content;
};

// A one-line notice: a symbol in its tint, the text, then the action word in blue or a chevron,
// and a close button when it can be dismissed; on the tint at 14 % when coloured, else on the
// surface. A click anywhere but on the close button performs it. Long texts wrap rather than
// run out of the window. Main thread only.
class Notice : public QWidget {
    Q_OBJECT

public:
    Notice(const QString& symbol, QColor tint, const QString& text, std::optional<QString> action, bool colored,
        bool dismissible, QWidget* parent = nullptr);

    QAbstractButton* button() const { return m_button; }
    // Null unless it can be dismissed.
    QAbstractButton* closeButton() const { return m_close; }
    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void performed();
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class NoticeButton;
    double textWidth(double width) const;
    // The wrapped text's height in a notice `width` wide.
    double textHeight(int width) const;

    QString m_symbol;
    QColor m_tint;
    QString m_text;
    std::optional<QString> m_action;
    bool m_colored;
    QAbstractButton* m_button;
    QAbstractButton* m_close = nullptr;
    // The last few widths asked and the height of the text wrapped in each: the text never changes.
    mutable std::vector<std::pair<int, double>> m_textHeights;
    mutable WrappedLines m_lines;
    mutable double m_actionWidth = -1; // measured when first needed
};

} // namespace tessellon::stats
