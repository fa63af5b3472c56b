// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;

namespace tessellon::app {

class FeedbackModel;
class TessButton;

// The feedback window's whole content: the form for one FeedbackModel, then a short thanks.
// Main thread only.
//
// Usage (the feedback window): make a FeedbackModel, set its onDone to close the window, and host
// `new FeedbackView(model, closeWindow)`; Escape and Cancel call `cancel`. Pasting an image
// (Ctrl+V) or dropping an image file sets the screenshot.
class FeedbackView : public QWidget {
    Q_OBJECT

public:
    FeedbackView(FeedbackModel& model, std::function<void()> cancel, QWidget* parent = nullptr);

    // For tests.
    TessButton* sendButton() const { return m_send; }
    QPlainTextEdit* messageBox() const { return m_message; }
    QLineEdit* emailField() const { return m_email; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    FeedbackModel& m_model;
    std::function<void()> m_cancel;
    QStackedLayout* m_pages = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLineEdit* m_email = nullptr;
    QWidget* m_withShot = nullptr;
    QWidget* m_withoutShot = nullptr;
    QLabel* m_thumbnail = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    TessButton* m_send = nullptr;
    QLabel* m_thanks = nullptr;
    QLabel* m_thanksDetail = nullptr;
};

} // namespace tessellon::app
