// SPDX-License-Identifier: MIT
#include "Tessellon/App/LaunchRouter.h"

#include "Tessellon/App/AppWindows.h"
#include "Tessellon/App/FeedbackForm.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/OnboardingFlow.h"
#include "Tessellon/App/UpdatePrompts.h"
#include "Tessellon/App/UrlScheme.h"

#include <QTimer>

namespace tessellon::app {

LaunchRouter::LaunchRouter(AppModel& app, AppWindows& windows, OnboardingFlow& onboarding, FeedbackForm& feedback,
    UpdatePrompts& updates, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_windows(windows)
    , m_onboarding(onboarding)
    , m_feedback(feedback)
    , m_updates(updates)
{
}

void LaunchRouter::show(const LaunchOptions::ShowRequest& request)
{
    // Only a request that names the editor says which widget it edits: "--show" alone brings
    // back the editor that is open. The widget first, so the editor is made once, for it.
    if (request.page == u"widget" && request.widget)
        m_app.setEditingWidget(request.widget);
    if (request.page)
        m_windows.setPage(*request.page);
    m_windows.show();
}

void LaunchRouter::handleCommandLine(const QStringList& arguments, bool quiet)
{
    if (const auto request = LaunchOptions::showRequest(arguments))
        show(*request);
    if (!m_onboarding.done())
        m_onboarding.show();
    else if (!quiet && !LaunchOptions::hasOption(arguments))
        m_windows.show();
    if (arguments.contains(LaunchOptions::feedback))
        m_feedback.show(FeedbackForm::defaultRequest());
    if (arguments.contains(LaunchOptions::celebrate))
        QTimer::singleShot(std::chrono::seconds(1), this, [this] { m_onboarding.celebrate(); });
    if (const auto addresses = LaunchOptions::addresses(arguments); !addresses.isEmpty())
        openUrls(addresses);
}

void LaunchRouter::handleLaunch(const QStringList& arguments)
{
    const auto addresses = LaunchOptions::addresses(arguments);
    if (!addresses.isEmpty())
        openUrls(addresses);
    if (const auto request = LaunchOptions::showRequest(arguments))
        show(*request);
    if (arguments.contains(LaunchOptions::feedback))
        m_feedback.show(FeedbackForm::defaultRequest());
    if (arguments.contains(LaunchOptions::celebrate))
        m_onboarding.celebrate();
    // Opened again with nothing to do: the desktop may show no tray, so this is how the user
    // gets to the window.
    if (addresses.isEmpty() && !LaunchOptions::hasOption(arguments))
        m_windows.show();
}

void LaunchRouter::openUrls(const QStringList& addresses)
{
    const UrlAction action = UrlScheme::route(addresses);
    switch (action.kind) {
    case UrlAction::Kind::none:
        return;
    case UrlAction::Kind::feedback:
        m_feedback.show(FeedbackForm::defaultRequest(action.prefill));
        return;
    case UrlAction::Kind::updateDismiss:
        m_updates.dismiss();
        return;
    case UrlAction::Kind::showWindow:
        if (action.updates) {
            m_updates.showSection(false);
            return;
        }
        if (action.page)
            m_windows.setPage(*action.page);
        m_windows.show();
        return;
    }
}

} // namespace tessellon::app

#include "moc_LaunchRouter.cpp"
