// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tessellon::app {

class InputText;
class TessButton;

// The reason field of NotForMe: plain text, two lines high and growing to four, after which it
// scrolls. Return submits, Shift+Return starts a new line. Main thread only.
class ReasonField : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int minLines = 2;
    static constexpr int maxLines = 4;

    explicit ReasonField(QWidget* parent = nullptr);
    int shownLines() const;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
};

// The form that turns an idea down: "What's not right about it?", an optional reason and
// "Dismiss Idea", and why the last dismissal failed. Return in the field and the button both run `dismiss`; the reason is the
// caller's text holder, so it outlives the form. The field takes the keyboard once the form is
// on screen. 320 pixels wide. Main thread only.
class NotForMe : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 320;

    NotForMe(InputText& reason, std::function<void()> dismiss, QWidget* parent = nullptr);

    ReasonField* field() const { return m_field; }
    TessButton* button() const { return m_button; }
    // Why the last dismissal failed, in orange under the field; none hides it.
    void setProblem(const std::optional<QString>& problem);
    QString problem() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    InputText& m_reason;
    std::function<void()> m_dismiss;
    ReasonField* m_field;
    QWidget* m_fieldBox;
    QLabel* m_problem;
    TessButton* m_button;
};

} // namespace tessellon::app
