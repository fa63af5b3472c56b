// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SidebarModel.h"

#include <QAbstractButton>

class QPainter;

namespace tessellon::app {

// One clickable sidebar entry: icon, title, an optional count badge and text tag, highlighted
// while selected or under the pointer. The whole 32-pixel row takes clicks.
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit SidebarRow(const SidebarEntry& entry, QWidget* parent = nullptr);

    const SidebarEntry& entry() const { return m_entry; }
    void setEntry(const SidebarEntry& entry);
    bool hovered() const { return m_hover; }
    // The highlight's opacity of the text colour: 0.1 selected, 0.05 under the pointer, else 0.
    double highlightOpacity() const;
    // Where the badge and the tag are drawn; empty when not shown.
    QRectF badgeRect() const;
    QRectF tagRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // The model says which page is chosen: a click asks for it, it does not toggle the row.
    void nextCheckState() override {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What a screen reader is told: the title, what its badge and tag show, whether it is chosen.
    void describe();
    void paintFocusRing(QPainter& painter) const;
    QSizeF badgeSize() const;
    QSizeF tagSize() const;

    SidebarEntry m_entry;
    bool m_hover = false;
};

} // namespace tessellon::app
