// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tessellon::app {

class TessButton;

// The fixed box of what happens to the recorded activity: where it is kept, who reads it, what is
// never recorded and what is removed after 30 days. Each claim holds for this build's recorder.
class DataPromise : public QWidget {
    Q_OBJECT

public:
    struct Point {
        QString symbol;
        QString text;
    };
    static std::array<Point, 4> points();
    explicit DataPromise(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The recording step: the three things the recording needs, each granted or, while missing, with
// the desktop's reason and a button that reads the desktop again (X11 asks for no permission);
// what the recording promises; and, while anything is missing, "Skip for now". Holds no state:
// every row follows the model's permissions.
class RecordingStep : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString symbol;
        QString title;
        QString detail;
        bool granted = false;
        friend bool operator==(const Row&, const Row&) = default;
    };
    static std::array<Row, 3> rows(const AppModel::Permissions& permissions);
    // The title of the first missing permission, whose button is the prominent one.
    static std::optional<QString> next(const AppModel::Permissions& permissions);

    RecordingStep(AppModel& app, std::function<void()> skip, QWidget* parent = nullptr);

    QWidget* skipButton() const { return m_skip; }
    QLabel* note() const { return m_note; }
    // The button of a row while it is missing; null once granted.
    TessButton* checkButton(int row) const { return m_buttons[std::size_t(row)]; }

private:
    void rebuild();

    AppModel& m_app;
    std::function<void()> m_skipAction;
    QVBoxLayout* m_rows;
    QWidget* m_skip;
    QLabel* m_note;
    std::array<TessButton*, 3> m_buttons{};
};

} // namespace tessellon::app
