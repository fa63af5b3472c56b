// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SidebarModel.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

class QPainter;
class QRectF;
class QWidget;

namespace tessellon::app {

// The system colours of the window pieces.
QColor tintColor(Tint tint);
// The text colour of `widget`'s palette at an opacity: the "primary colour" every fill and
// highlight is drawn from, so the pieces follow a dark palette too.
QColor primaryColor(const QWidget* widget, double opacity = 1.0);
inline QColor secondaryColor(const QWidget* widget) { return primaryColor(widget, 0.55); }
inline QColor tertiaryColor(const QWidget* widget) { return primaryColor(widget, 0.3); }

// The interface font at a pixel size and weight.
QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal);

// A label showing `text` as plain text in `font`, in `color` when given.
QLabel* plainTextLabel(const QString& text, const QFont& font, std::optional<QColor> color = std::nullopt,
    QWidget* parent = nullptr);
// A plain-text label in a font and colour; wraps unless told otherwise.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wraps = true);

// Keeps a field's placeholder in the field's text colour at half strength, so it reads in a dark
// palette too: Qt's own placeholder colour stays that of the light palette unless a style sets it.
void keepPlaceholderReadable(QLineEdit* field);

// A dotted symbol name ("gearshape.fill") drawn in `rect` in `color`; an empty name draws the robot.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// The robot head of the "Agent" entry, drawn on a 15 by 15 grid scaled into `rect`: antenna,
// head with its eyes cut out, ears.
void paintRobot(QPainter& painter, const QRectF& rect, const QColor& color);

// A symbol alone, drawn `drawn` pixels square in the middle of a `side` square that lets clicks
// through to what holds it. The colour is asked for at each paint, so a mark in a palette colour
// follows a dark palette; an invalid fixed colour means the secondary colour.
class SymbolMark : public QWidget {
public:
    using Color = std::function<QColor(const QWidget*)>;
    SymbolMark(QString name, Color color, int side, double drawn, QWidget* parent = nullptr);
    SymbolMark(QString name, QColor color, int side, double drawn, QWidget* parent = nullptr);
    SymbolMark(QString name, QColor color, int side, QWidget* parent = nullptr);
    // A quarter turn clockwise, as a disclosure chevron shows it is open.
    void setTurned(bool turned);
    QString name() const { return m_name; }
    bool turned() const { return m_turned; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    Color m_color;
    double m_drawn;
    bool m_turned = false;
};

// A thin horizontal line, inset 16 pixels on both sides.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr, int inset = 16);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
};

} // namespace tessellon::app
