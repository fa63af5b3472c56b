// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/LaunchOptions.h"

#include <QObject>
#include <QStringList>

namespace tessellon::app {

class AppModel;
class AppWindows;
class FeedbackForm;
class OnboardingFlow;
class UpdatePrompts;

// What a launch asks for: this launch's own command line once the launch is through, a later
// launch's arguments handed over by the single instance, and tessellon:// addresses from either
// or from a widget. Main thread only; what it is given outlives it.
class LaunchRouter : public QObject {
    Q_OBJECT

public:
    LaunchRouter(AppModel& app, AppWindows& windows, OnboardingFlow& onboarding, FeedbackForm& feedback,
        UpdatePrompts& updates, QObject* parent = nullptr);

    // The first window of this launch (or none, for a quiet launch or one with options), and what
    // its options and addresses ask for.
    void handleCommandLine(const QStringList& arguments, bool quiet);
    // A later launch: addresses, options, or nothing (the user opened the application again,
    // which shows its window).
    void handleLaunch(const QStringList& arguments);
    // tessellon:// addresses; the first of that scheme decides.
    void openUrls(const QStringList& addresses);

private:
    void show(const LaunchOptions::ShowRequest& request);

    AppModel& m_app;
    AppWindows& m_windows;
    OnboardingFlow& m_onboarding;
    FeedbackForm& m_feedback;
    UpdatePrompts& m_updates;
};

} // namespace tessellon::app
