// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace tessellon::app {

// The one-line search box above the icon picker's symbols: a magnifying glass, the text and, while
// there is text, a button that clears it, on the editor's field background. It takes the keyboard
// each time it comes on screen, so a symbol's name can be typed at once. It searches nothing
// itself: every change of the text is handed on at once. Main thread only.
class SymbolSearchField : public QWidget {
    Q_OBJECT

public:
    explicit SymbolSearchField(QWidget* parent = nullptr);

    QString text() const;
    // Shows the bound text; the cursor stays where it is when the text is already shown.
    void setText(const QString& text);

    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }

signals:
    // The user's change: typing, or the clear button (with the empty text).
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateClear();

    QLineEdit* m_edit;
    QAbstractButton* m_clear;
};

} // namespace tessellon::app
