// SPDX-License-Identifier: MIT
#include "Tessellon/App/OnboardingFlow.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/AppWindows.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/PermissionWatch.h"
#include "Tessellon/App/PlatformBundle.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Window/Confetti.h"

namespace tessellon::app {

OnboardingFlow::OnboardingFlow(OnboardingParts parts, widgets::IslandPanel& panel, PlatformBundle& platform,
    PermissionWatch& permissions)
    : m_parts(parts)
    , m_panel(panel)
    , m_platform(platform)
    , m_permissions(permissions)
{
}

OnboardingFlow::~OnboardingFlow() = default;

bool OnboardingFlow::done(const platform::Defaults& defaults)
{
    return defaults.boolValue(QStringLiteral("onboarded"), false);
}

bool OnboardingFlow::done() const
{
    return done(m_parts.defaults);
}

void OnboardingFlow::show()
{
    if (!m_window) {
        m_window = std::make_unique<OnboardingWindow>(m_parts);
        // The window is ours: it ends only here or in finish().
        m_window->model().onFinish = [this] { finish(); };
        addMinimizeKey(*m_window);
        m_permissions.watch(*m_window);
    }
    m_permissions.refresh();
    m_window->present();
}

void OnboardingFlow::finish()
{
    // Opening at login is only ever switched on here, never off.
    if (m_window && m_window->model().opensAtLogin() && !m_parts.app.loginItem())
        m_parts.app.setStartsAtLogin(true);
    if (m_window) {
        m_window->close();
        // Later: this may run inside the window's own handling.
        m_window.release()->deleteLater();
    }
    updatePause();
    celebrate();
}

void OnboardingFlow::celebrate()
{
    // Opened for the user, as the island's own list opens widgets: the card takes the keyboard,
    // and its keys keep it while they are bound.
    m_parts.widgets.island().openWidget("welcome");
    auto* window = dynamic_cast<QWidget*>(&m_panel);
    if (window && m_platform.screens && m_platform.panels)
        widgets::Confetti::burst(window->frameGeometry(), *m_platform.screens, *m_platform.panels, window);
}

void OnboardingFlow::updatePause()
{
    m_parts.widgets.setPaused(!done());
}

} // namespace tessellon::app
