// SPDX-License-Identifier: MIT
#include "Tessellon/App/UpdatePrompts.h"

#include "Tessellon/App/AppWindows.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/OnboardingFlow.h"
#include "Tessellon/App/Updates/UpdateModel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QTimer>

namespace tessellon::app {

UpdatePrompts::UpdatePrompts(UpdateModel& updates, AppModel& app, widgets::WidgetController& widgets, AppWindows& windows,
    const platform::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_updates(updates)
    , m_app(app)
    , m_widgets(widgets)
    , m_windows(windows)
    , m_defaults(defaults)
{
    const auto markReady = [this] { m_app.setUpdateReady(m_updates.phase().kind == UpdatePhase::Kind::ready); };
    markReady();
    connect(&m_updates, &UpdateModel::phaseChanged, this, markReady);
    m_updates.onReady = [this](const UpdateModel::Release& release) { m_widgets.showUpdate(release, false); };
}

UpdatePrompts::~UpdatePrompts()
{
    m_updates.onReady = [](const UpdateModel::Release&) {};
}

void UpdatePrompts::greetAfterUpdate()
{
    // Records the running version in any case; greets only a user who is past onboarding.
    if (!m_updates.justUpdated() || !OnboardingFlow::done(m_defaults))
        return;
    UpdateModel::Release release;
    release.version = m_updates.version().toStdString();
    for (const auto& shipped : m_updates.releases())
        if (shipped.version == release.version) {
            release = shipped;
            break;
        }
    QTimer::singleShot(std::chrono::seconds(2), this, [this, release] { m_widgets.showUpdate(release, true); });
}

void UpdatePrompts::showSection(bool check)
{
    ++m_shown;
    m_windows.setPage(QStringLiteral("general"));
    m_windows.show();
    if (check)
        m_updates.checkForUpdates();
}

void UpdatePrompts::dismiss()
{
    m_updates.dismiss();
}

} // namespace tessellon::app

#include "moc_UpdatePrompts.cpp"
