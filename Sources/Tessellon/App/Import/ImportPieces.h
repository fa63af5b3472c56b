// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/ReviewConcerns.h"
#include "Tessellon/App/MainWindow/WrappedText.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>

namespace tessellon::app {

// The colour of a concern's level: fine green, info blue, caution orange, danger red.
QColor levelColor(spec::Concern::Level level);
// The monospaced face at a pixel size, for file names and file texts.
QFont monospacedFont(double pixels);
QString fromUTF8(const std::string& text);
// A file name, flag or other line from the shared files, shown as one line with its invisible
// and reordering characters written out (spec::visibleLine).
QString visibleLine(const std::string& text);

// A symbol with a text on a capsule of the colour at a low opacity: a file's chip, the verdict.
class Capsule : public QWidget {
public:
    struct Look {
        double fontPixels;
        QFont::Weight weight;
        int paddingX;
        int paddingY;
        double fill; // opacity of the colour behind
    };

    Capsule(const QString& symbol, const QString& text, const QColor& color, const Look& look, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_text;
    QColor m_color;
    Look m_look;
    QFont m_font;
};

// A card of the review page: a title in the headline font over its rows, 10 pixels apart, with 18
// pixels of padding, on the text colour at 5 % in a rounded rectangle.
class ReviewCard : public QWidget {
public:
    // No title row when `title` is empty.
    explicit ReviewCard(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

} // namespace tessellon::app
