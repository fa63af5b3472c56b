// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Authoring/GrowingTextEdit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tessellon::app {

class InputText;
class TessButton;

// The form that turns an idea down: "What's not right about it?", an optional reason (two lines
// high, growing to four) and "Dismiss Idea", and why the last dismissal failed. Return in the
// field and the button both run `dismiss`; the reason is the caller's text holder, so it outlives
// the form. The field takes the keyboard once the form is on screen. 320 pixels wide. Main thread
// only.
class NotForMe : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 320;

    NotForMe(InputText& reason, std::function<void()> dismiss, QWidget* parent = nullptr);

    GrowingTextEdit* field() const { return m_field; }
    TessButton* button() const { return m_button; }
    // Why the last dismissal failed, in orange under the field; none hides it.
    void setProblem(const std::optional<QString>& problem);
    QString problem() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    InputText& m_reason;
    std::function<void()> m_dismiss;
    GrowingTextEdit* m_field;
    QWidget* m_fieldBox;
    QLabel* m_problem;
    TessButton* m_button;
};

} // namespace tessellon::app
