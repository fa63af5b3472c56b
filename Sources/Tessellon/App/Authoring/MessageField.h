// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Authoring/GrowingTextEdit.h"
#include "Tessellon/App/Authoring/ShapeCache.h"

#include <QAbstractButton>
#include <QWidget>

namespace tessellon::app {

class InputText;

// The round send button: an arrow on a filled circle, faint while it cannot send.
class SendButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SendButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShapeCache m_shape;
};

// The message field of the chat card: the text field (one line high when empty, growing to five,
// with 3 pixels above and below the text) and the send button on a rounded fill, the button kept
// at the bottom as the field grows. Its text is the card's draft: it shows the
// draft and writes every change back. While the agent works the keyboard stays with the field,
// where keys change nothing. Main thread only.
class MessageField : public QWidget {
    Q_OBJECT

public:
    MessageField(const QString& placeholder, InputText& draft, QWidget* parent = nullptr);

    // True while the agent works: neither the field nor the button takes input.
    void setWorking(bool working);
    bool isWorking() const { return m_working; }

    GrowingTextEdit* editor() const { return m_editor; }
    SendButton* sendButton() const { return m_send; }

    // The draft, trimmed at both ends, has no characters.
    static bool isBlank(const QString& text);

signals:
    // Return, or the send button.
    void send();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    InputText& m_draft;
    GrowingTextEdit* m_editor;
    SendButton* m_send;
    ShapeCache m_shape;
    bool m_working = false;
};

} // namespace tessellon::app
