// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QGridLayout;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace tessellon::app {

// The side of the box a symbol of a point size is drawn in.
constexpr double symbolBox(double points) { return points * 1.15; }

// The colours the steps use beyond the sidebar's tints.
QColor systemPurple();
QColor systemGray();
QColor systemGreen();
QColor systemBlue();
QColor systemYellow();
QColor systemOrange();

// A plain-text label in `font`; wrapping labels keep their full height.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr, bool wraps = false);
// Sets a label's text colour.
void setTextColor(QWidget* label, const QColor& color);

// The title block at the top of a step: the title at 24 px semibold, the detail at 14 px in the
// secondary colour, wrapping and never cut.
class StepTitle : public QWidget {
    Q_OBJECT

public:
    StepTitle(const QString& title, const QString& detail, QWidget* parent = nullptr);
    QString title() const { return m_title->text(); }
    QString detail() const { return m_detail->text(); }
    void setTitle(const QString& title)
    {
        m_title->setText(title);
        m_title->setAccessibleName(title);
    }
    void setDetail(const QString& detail) { m_detail->setText(detail); }

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_detail;
};

// Adds to `into` a frameless scrolling area that takes the height left; gives the column inside it,
// whose texts keep their full height however little room the window leaves.
QVBoxLayout* scrollingColumn(QWidget* step, QBoxLayout* into, Qt::ScrollBarPolicy bar);
// Lays out a step of tiles: its title block over a scrolling column holding a grid of two equal
// columns, 10 apart; gives the grid.
QGridLayout* tileStep(QWidget* step, const QString& title, const QString& detail);

// A symbol centred on a rounded square: the tint at 15 % behind a symbol in the tint, or, when
// `solid`, the tint behind a white symbol.
class IconSquare : public QWidget {
public:
    IconSquare(const QString& symbol, QColor tint, int side, double radius, double symbolSize, QWidget* parent = nullptr);
    void set(const QString& symbol, QColor tint, bool solid);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
    bool m_solid = false;
    double m_radius;
    double m_symbolSize;
};

// A rounded card whose fill is asked for at each paint (so it follows a dark palette), with an
// optional inner border.
class Card : public QWidget {
public:
    using Fill = std::function<QColor(const QWidget*)>;
    explicit Card(Fill fill, double radius = 14, QWidget* parent = nullptr);
    void setFill(Fill fill);
    void setBorder(QColor border, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill m_fill;
    double m_radius;
    QColor m_border = Qt::transparent;
    double m_borderWidth = 0;
};

// The card fill of sections and tiles: the text colour at 5 %.
Card::Fill surfaceFill();

// A staggered entrance: the widget is hidden (opacity 0) until `arrive()`, then fades in after
// `delayMs` over 350 ms (element i of a sequence waits i × 50 ms). A widget made after its step
// came on screen is made shown and appears at once.
class Arrival {
public:
    static constexpr int stagger = 50;
    Arrival(QWidget& widget, int delayMs, bool shown);
    void arrive();
    double opacity() const;

private:
    QGraphicsOpacityEffect* m_effect;
    int m_delay;
};

} // namespace tessellon::app
