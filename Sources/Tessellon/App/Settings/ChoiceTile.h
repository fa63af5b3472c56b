// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

class QLabel;

namespace tessellon::app {

// One tile of a row of choices that exclude each other: a logo above a name; the chosen tile has
// a border and a check mark, an unchosen one may carry a badge symbol in its corner. It takes all
// the width offered and is its content's height plus 40 pixels. A click emits clicked(); the
// caller owns the choice and calls setSelected() with the outcome. Main thread only.
class ChoiceTile : public QAbstractButton {
    Q_OBJECT

public:
    // The tile takes `logo` as its child, drawn at the logo's own size.
    ChoiceTile(const QString& name, std::optional<QString> badge, bool selected, QWidget* logo, QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool hovered() const { return m_hover; }
    // The text colour's opacity of the fill: 0.08 chosen, else 0.06 under the pointer, else 0.04.
    double fillOpacity() const;
    // The symbol in the top-trailing corner now; empty for none.
    QString cornerSymbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateName();

    std::optional<QString> m_badge;
    bool m_selected;
    bool m_hover = false;
    bool m_keyboardFocus = false; // the ring shows only for focus that came from the keyboard
    QWidget* m_logo;
    QLabel* m_name;
};

} // namespace tessellon::app
