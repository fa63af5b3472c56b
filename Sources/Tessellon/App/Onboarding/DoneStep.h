// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>

class QAbstractButton;

namespace tessellon::app {

class OnboardingModel;

// The last step: whether Tessellon opens at login (a switch on the model, acted on when the user
// finishes) and how to reach the widgets and the settings afterwards.
class DoneStep : public QWidget {
    Q_OBJECT

public:
    struct Tip {
        QString symbol;
        QColor tint;
        QString text;
    };
    // `launcherKeys` names the launcher's shortcut ("Ctrl + Space"), empty when it has none.
    static std::array<Tip, 2> tips(const QString& launcherKeys);

    DoneStep(OnboardingModel& model, const QString& launcherKeys, QWidget* parent = nullptr);
    QAbstractButton* loginSwitch() const { return m_switch; }

private:
    QAbstractButton* m_switch;
};

} // namespace tessellon::app
