// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace tessellon::app {

// The rows of the order card: one 40-pixel row per widget that shows on its own, numbered from 1,
// with a drag handle; a row dragged to another place hands the move to the controller, which
// stores the order and asks the island again. It shows the list it was given; the card gives it
// the controller's list afresh after every change. Main thread only.
class OrderList : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 40;

    explicit OrderList(widgets::WidgetController& widgets, QWidget* parent = nullptr);

    void setRows(std::vector<widgets::WidgetController::Row> rows);
    const std::vector<widgets::WidgetController::Row>& rows() const { return m_rows; }
    // The list move a drop at `y` (in the list) makes: the offset the dragged rows go before.
    int dropOffset(double y) const;
    // While a row is dragged: its position and where it would go.
    std::optional<int> draggedRow() const { return m_dragging ? m_pressed : std::nullopt; }
    std::optional<int> dropTarget() const { return m_dragging ? std::optional(m_offset) : std::nullopt; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateAccessibleText();

    widgets::WidgetController& m_widgets;
    std::vector<widgets::WidgetController::Row> m_rows;
    std::optional<int> m_pressed;
    QPointF m_pressAt;
    bool m_dragging = false;
    int m_offset = 0;
    double m_dragY = 0;
};

// "When Several Want to Show": the widgets that show on their own in the user's order, dragged
// into another order; a message on the card background when there are none. Reads the
// controller's list afresh after each of its changes. Main thread only.
class OrderCard : public QWidget {
    Q_OBJECT

public:
    explicit OrderCard(widgets::WidgetController& widgets, QWidget* parent = nullptr);

    void evaluate();
    OrderList* list() const { return m_list; }
    bool showsEmptyMessage() const;

private:
    widgets::WidgetController& m_widgets;
    QWidget* m_listCard;
    OrderList* m_list;
    QWidget* m_empty;
};

} // namespace tessellon::app
