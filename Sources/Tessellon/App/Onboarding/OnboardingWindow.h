// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Onboarding/OnboardingModel.h"

#include <QVariantAnimation>
#include <QWidget>

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class AppModel;
class DesktopPicture;
class GlyphWidths;
class ImageStore;
class TessButton;

// What the steps show and change, all owned by the application and outliving the window.
struct OnboardingParts {
    AppModel& app;
    widgets::WidgetController& widgets;
    AgentSettings& agents;
    DesktopPicture& desktop;
    ImageStore& images;
    const GlyphWidths& widths;
    platform::Defaults& defaults;
};

// The seven dots under the steps: the current one wide and strong, the others small and faint.
// A change of step eases the two dots' widths and strengths over 0.2 s.
class StepDots : public QWidget {
    Q_OBJECT

public:
    explicit StepDots(QWidget* parent = nullptr);
    void setCurrent(OnboardingModel::Step step);
    OnboardingModel::Step current() const { return m_current; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingModel::Step m_current = OnboardingModel::Step::welcome;
    OnboardingModel::Step m_previous = OnboardingModel::Step::welcome;
    QVariantAnimation m_animation;
};

// The first-run window, 600 by 620, titled "Welcome to Tessellon": the current step's view above
// a bar with the step dots, Back (not on the first step) and Continue (Return). A step's view is
// made when its step becomes current and deleted when it leaves, so each showing starts afresh.
// The window owns its model; closing keeps both, so the next showing resumes. Continue on the
// last step stores "onboarded" and runs the model's finish action. Ctrl+W closes it, Ctrl+Q quits.
// Main thread only.
//
//     OnboardingWindow window(parts);
//     window.model().onFinish = [&] { ... };
//     window.present();
class OnboardingWindow : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingWindow(OnboardingParts parts, QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingModel& model() const { return *m_model; }
    void present();

    // Continue: one step on, or on the last step the finish.
    void next();
    QString continueTitle() const;
    bool continueEnabled() const;

    QWidget* stepView() const { return m_stepView; }
    TessButton* continueButton() const { return m_continue; }
    TessButton* backButton() const { return m_back; }
    StepDots* dots() const { return m_dots; }

private:
    void showStep();
    void updateBar();
    QWidget* makeStep(OnboardingModel::Step step);
    QString launcherKeys() const;

    OnboardingParts m_parts;
    OnboardingModel* m_model;
    QWidget* m_stepArea;
    QWidget* m_stepView = nullptr;
    OnboardingModel::Step m_shownStep = OnboardingModel::Step::welcome;
    StepDots* m_dots;
    TessButton* m_back;
    TessButton* m_continue;
};

} // namespace tessellon::app
