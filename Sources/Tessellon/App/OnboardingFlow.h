// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Onboarding/OnboardingWindow.h"

#include <QWidget>

#include <memory>

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class IslandPanel;
}

namespace tessellon::app {

class PermissionWatch;
struct PlatformBundle;

// The first run: the onboarding window until onboarding is done, the island paused until then, and
// the celebration at its end (the "welcome" widget, with confetti over the island). The window is
// made when first shown and ends with onboarding. Main thread only; what it is given outlives it.
class OnboardingFlow {
public:
    OnboardingFlow(OnboardingParts parts, widgets::IslandPanel& panel, PlatformBundle& platform, PermissionWatch& permissions);
    ~OnboardingFlow();

    // Whether the user has finished onboarding ("onboarded" in the settings).
    static bool done(const platform::Defaults& defaults);
    bool done() const;

    // Shows the onboarding window, with the permissions read afresh.
    void show();
    // Ends onboarding: opening at login as the user chose, the island running, the celebration.
    void finish();
    // Opens the "welcome" widget in the island with confetti.
    void celebrate();
    // Keeps the island paused until onboarding is done.
    void updatePause();

    QWidget* window() const { return m_window.get(); }

private:
    OnboardingParts m_parts;
    widgets::IslandPanel& m_panel;
    PlatformBundle& m_platform;
    PermissionWatch& m_permissions;
    std::unique_ptr<OnboardingWindow> m_window;
};

} // namespace tessellon::app
