// SPDX-License-Identifier: MIT
#include "Tessellon/App/PermissionWatch.h"

#include "Platform/Accessibility.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/Applications.h"
#include "Platform/Defaults.h"
#include "Platform/KeyTap.h"
#include "Platform/ScreenCapture.h"
#include "Platform/WindowTracker.h"
#include "Recorder/ActivityRecording.h"
#include "Tessellon/App/AppPermissions.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/OnboardingFlow.h"
#include "Tessellon/App/PlatformBundle.h"

#include <QEvent>
#include <QTimer>

namespace tessellon::app {

PermissionWatch::PermissionWatch(PlatformBundle& platform, recorder::ActivityRecording* recording, AppModel& app,
    QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_recording(recording)
    , m_app(app)
    , m_refresh(new QTimer(this))
{
    auto& p = m_platform;
    m_check.titlesReadable = [&p] { return p.windows && p.windows->isSupported(); };
    m_check.accessibilityBus = [&p] {
        if (!p.accessibility || !p.accessibility->isSupported())
            return false;
        const auto* bus = p.accessibilityBus.get();
        return !bus || bus->isRunning();
    };
    m_check.keyTapRuns = [this] {
        // Until the recording starts, whether the tap could run: the onboarding asks for it
        // before anything is recorded.
        if (m_recording && m_recordingFollowed)
            return m_recording->input().isRunning();
        return m_platform.keys && m_platform.keys->isSupported();
    };
    m_check.captureWorks = [&p] { return p.capture && p.capture->isSupported(); };

    m_app.refreshPermissions = [this] { feed(); };

    // At rest nothing is polled: a change of the accessibility bus says when to look again.
    if (auto* bus = m_platform.accessibilityBus.get())
        connect(bus, &platform::AccessibilityBus::changed, this, &PermissionWatch::refresh);
    // Runs only while a window that shows the permissions is on screen (followWindows).
    m_refresh->setInterval(std::chrono::seconds(3));
    m_refresh->setTimerType(Qt::CoarseTimer);
    connect(m_refresh, &QTimer::timeout, this, &PermissionWatch::refresh);
}

PermissionWatch::~PermissionWatch()
{
    m_app.refreshPermissions = [] {};
}

bool PermissionWatch::onboarded() const
{
    return OnboardingFlow::done(*m_platform.defaults);
}

void PermissionWatch::feed()
{
    const PermissionFacts facts = m_check.facts();
    const Permissions now = permissionsFrom(facts);
    // Accessibility granted or withdrawn: the recording sees the front window again, or stops
    // following windows, and says so in a heartbeat.
    if (m_recordingFollowed && now.accessibility != m_axWasTrusted) {
        m_axWasTrusted = now.accessibility;
        m_recording->accessibilityChanged(now.accessibility);
    }
    if (now != m_permissions) {
        m_permissions = now;
        emit changed();
    }
    m_app.setPermissions({now.accessibility, now.inputMonitoring, now.screenRecording,
        permissionExplanation(Permission::accessibility, facts), permissionExplanation(Permission::inputMonitoring, facts),
        permissionExplanation(Permission::screenRecording, facts), facts.wayland});
    // The browser rows wait for onboarding, like the rest of the privacy page's rows.
    if (!onboarded() || !m_platform.applications)
        return;
    // Only the browsers are looked up: listing every application each time would read them all.
    std::vector<platform::InstalledApp> installed;
    for (const auto& id : AppPermissions::browsers())
        if (auto app = m_platform.applications->find(QString::fromStdString(id)))
            installed.push_back(std::move(*app));
    AppPermissions::BrowserFacts browsers;
    browsers.accessibilityBus = facts.accessibilityBus;
    browsers.read = m_browsersRead;
    // The recording tells which browsers refused to give their address.
    if (m_recording)
        for (const auto& [source, status] : m_recording->sourceStatus())
            if (source.rfind("browser:", 0) == 0 && status == "no_permission")
                browsers.denied.insert(source.substr(8));
    std::vector<AppModel::AppPermission> rows;
    for (const auto& row : AppPermissions::rows(installed, browsers))
        rows.push_back({row.id, QString::fromStdString(row.name), QString::fromStdString(row.usedFor), row.recordsWebsites,
            static_cast<AppModel::AppPermission::Status>(row.status),
            row.status == AppPermission::Status::granted ? QString() : row.hint});
    m_app.setAppPermissions(std::move(rows));
}

void PermissionWatch::refresh()
{
    m_app.refresh(); // feeds the permissions through feed()
}

void PermissionWatch::watch(QWidget& window)
{
    std::erase_if(m_windows, [](const QPointer<QWidget>& gone) { return !gone; });
    m_windows.emplace_back(&window);
    window.installEventFilter(this);
}

bool PermissionWatch::refreshes() const
{
    return m_refresh->isActive();
}

void PermissionWatch::followRecording()
{
    if (!m_recording || m_recordingFollowed)
        return;
    m_recordingFollowed = true;
    m_axWasTrusted = m_check.read().accessibility;
    m_recording->accessibilityChanged(m_axWasTrusted);
}

void PermissionWatch::browserRead(const std::string& app)
{
    if (m_browsersRead.insert(app).second)
        feed();
}

void PermissionWatch::followWindows()
{
    const auto shows = [](const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); };
    const bool any = std::any_of(m_windows.begin(), m_windows.end(), [&](const QPointer<QWidget>& window) { return shows(window); });
    if (!any)
        m_refresh->stop();
    else if (!m_refresh->isActive())
        m_refresh->start();
}

bool PermissionWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Decided once the event is through, when the window's visibility and state are final.
    const auto type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange)
        QMetaObject::invokeMethod(this, &PermissionWatch::followWindows, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

} // namespace tessellon::app

#include "moc_PermissionWatch.cpp"
