// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>

#include <functional>

class QAbstractButton;

namespace tessellon::app {

class InputText;
class NotForMe;

// The popover that holds NotForMe, hanging above the button that opened it (its arrow on its
// bottom edge). A click elsewhere closes it and changes nothing else; the reason stays in the
// caller's text holder for the next opening. Main thread only.
class NotForMePopover : public QFrame {
    Q_OBJECT

public:
    NotForMePopover(InputText& reason, std::function<void()> dismiss, QWidget* parent);

    NotForMe* form() const { return m_form; }
    // Shows it above `anchor`, its arrow pointing at the anchor's middle.
    void open(QAbstractButton* anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    NotForMe* m_form;
    int m_arrowX = 0;
};

} // namespace tessellon::app
