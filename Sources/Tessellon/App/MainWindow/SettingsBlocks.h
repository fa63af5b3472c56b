// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SidebarModel.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tessellon::app {

// A settings page: a vertically scrolling column no wider than `maxWidth`, its title in a
// 26-pixel semibold font above the content, rows 20 pixels apart.
class SettingsPage : public QScrollArea {
    Q_OBJECT

public:
    SettingsPage(const QString& title, int maxWidth, QWidget* parent = nullptr);
    // A view at the right end of the title row (a page's buttons), centred against the title.
    void setTrailing(QWidget* trailing);
    void addContent(QWidget* widget);
    void addSpacing(int pixels);
    QWidget* column() const { return m_column; }

private:
    QWidget* m_column;
    QVBoxLayout* m_content;
    QHBoxLayout* m_titleRow;
};

// The card behind a group of rows: the text colour at 5 % on a rounded rectangle.
class Surface : public QWidget {
public:
    explicit Surface(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_rows;
};

// A settings row: the title on the left, the control on the right, at least 48 pixels tall.
class OptionRow : public QWidget {
public:
    OptionRow(const QString& title, QWidget* control, QWidget* parent = nullptr);
};

// An on/off switch. It acts the same whichever way it is changed: a screen reader's toggle clicks
// it, as the mouse and the keyboard do, so whoever listens for `clicked` hears every change.
class Switch : public QAbstractButton {
    Q_OBJECT

public:
    explicit Switch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One clickable row with a symbol, a text and, at its end, the action text in blue (or a
// chevron without one), on the tint at 14 % when coloured.
class Notice : public QAbstractButton {
    Q_OBJECT

public:
    Notice(const QString& symbol, Tint tint, const QString& text, std::optional<QString> action, bool colored,
           QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textRect(double width) const;

    QString m_symbol;
    Tint m_tint;
    std::optional<QString> m_action;
    bool m_colored;
};

} // namespace tessellon::app
