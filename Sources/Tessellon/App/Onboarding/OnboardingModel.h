// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

// Where the first-run walk stands: the step on screen, kept under "onboardingStep" so that a
// relaunch resumes there; whether to open at login (in memory only, on in every new model); and
// what finishing does. Finishing stores "onboarded", removes the step and runs `onFinish`.
// Change signals come after the value is stored. Main thread only.
//
//     OnboardingModel model(defaults);
//     model.onFinish = [&] { ... };
//     model.next();          // stores "recording"
class OnboardingModel : public QObject {
    Q_OBJECT

public:
    enum class Step { welcome, recording, agent, widgets, fallback, shortcut, done };
    static constexpr std::array<Step, 7> allSteps{Step::welcome, Step::recording, Step::agent, Step::widgets,
        Step::fallback, Step::shortcut, Step::done};
    static inline const QString stepKey = QStringLiteral("onboardingStep");
    static inline const QString onboardedKey = QStringLiteral("onboarded");

    // The case name; the stored text.
    static QString name(Step step);
    // Exactly the seven names, case-sensitive and untrimmed; none for anything else.
    static std::optional<Step> stepNamed(const QString& text);
    static int position(Step step);

    // The Continue button's title on a step.
    static QString continueTitle(Step step, bool agentsFound, bool detectingAgents);
    // Continue waits on the recording step until nothing is missing; elsewhere it is enabled.
    static bool continueEnabled(Step step, int missingPermissions);

    // Restores the step from `defaults` (absent or unknown text: welcome) and writes nothing.
    explicit OnboardingModel(platform::Defaults& defaults, QObject* parent = nullptr);

    Step step() const { return m_step; }
    // Stores the step's name on every assignment, an unchanged step too.
    void setStep(Step step);
    // One step on; nothing on done.
    void next();
    // One step back; nothing on welcome.
    void back();

    bool opensAtLogin() const { return m_opensAtLogin; }
    void setOpensAtLogin(bool on);

    // Stores "onboarded", removes "onboardingStep", then runs `onFinish`.
    void finish();

    std::function<void()> onFinish = [] {};

signals:
    void stepChanged();
    void opensAtLoginChanged();

private:
    platform::Defaults& m_defaults;
    Step m_step = Step::welcome;
    bool m_opensAtLogin = true;
};

} // namespace tessellon::app
