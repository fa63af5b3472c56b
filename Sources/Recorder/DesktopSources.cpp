// SPDX-License-Identifier: MIT
#include "Recorder/DesktopSources.h"

#include "Platform/Applications.h"
#include "Platform/Clipboard.h"
#include "Platform/IdleTime.h"
#include "Platform/WindowTracker.h"
#include "TessellonCore/Graphemes.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace tessellon::recorder {

RunningApp applicationOf(const platform::WindowInfo& window, const platform::Applications* applications)
{
    RunningApp app;
    app.id = window.applicationId.toStdString();
    app.pid = std::int32_t(window.pid);
    if (applications && !window.applicationId.isEmpty()) {
        if (const auto entry = applications->find(window.applicationId); entry && !entry->name.isEmpty())
            app.name = entry->name.toStdString();
    }
    return app;
}

// Workspace ------------------------------------------------------------------------------------

WorkspaceSource::WorkspaceSource(platform::WindowTracker& windows, platform::Session& session,
    const platform::Applications* applications, std::function<void(const Signal&)> onSignal, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_applications(applications)
    , m_onSignal(std::move(onSignal))
{
    if (const auto front = m_windows.frontWindow())
        m_front = applicationOf(*front, m_applications);
    for (const auto& window : m_windows.windows()) {
        if (!window.applicationId.isEmpty())
            m_running.insert(window.applicationId.toStdString());
    }
    connect(&m_windows, &platform::WindowTracker::frontWindowChanged, this, &WorkspaceSource::frontChanged);
    connect(&m_windows, &platform::WindowTracker::windowsChanged, this, &WorkspaceSource::windowsChanged);
    connect(&session, &platform::Session::changed, this, &WorkspaceSource::sessionChanged);
}

std::optional<RunningApp> WorkspaceSource::frontApplication() const
{
    return m_front;
}

void WorkspaceSource::frontChanged()
{
    const auto front = m_windows.frontWindow();
    if (!front)
        return;
    auto app = applicationOf(*front, m_applications);
    if (m_front && m_front->id == app.id && m_front->pid == app.pid)
        return;
    m_front = app;
    m_onSignal(Activated{std::move(app)});
}

void WorkspaceSource::windowsChanged()
{
    std::set<std::string> running;
    std::vector<RunningApp> launched;
    for (const auto& window : m_windows.windows()) {
        if (window.applicationId.isEmpty())
            continue;
        const auto id = window.applicationId.toStdString();
        if (running.insert(id).second && !m_running.count(id))
            launched.push_back(applicationOf(window, m_applications));
    }
    std::vector<std::string> quit;
    std::set_difference(m_running.begin(), m_running.end(), running.begin(), running.end(), std::back_inserter(quit));
    m_running = std::move(running);
    for (auto& app : launched)
        m_onSignal(Launched{std::move(app)});
    for (auto& id : quit) {
        RunningApp app;
        app.id = id;
        if (m_applications) {
            if (const auto entry = m_applications->find(QString::fromStdString(id)); entry && !entry->name.isEmpty())
                app.name = entry->name.toStdString();
        }
        m_onSignal(Quit{std::move(app)});
    }
}

void WorkspaceSource::sessionChanged(platform::Session::Reason reason, bool holds)
{
    using Reason = platform::Session::Reason;
    switch (reason) {
    case Reason::Asleep:
        holds ? m_onSignal(Sleep{}) : m_onSignal(Wake{});
        return;
    case Reason::Locked:
        holds ? m_onSignal(Lock{"lock"}) : m_onSignal(Unlock{"lock"});
        return;
    case Reason::Inactive:
        holds ? m_onSignal(Lock{"session"}) : m_onSignal(Unlock{"session"});
        return;
    case Reason::ScreensAsleep:
        return;
    }
}

// Idle -----------------------------------------------------------------------------------------

IdleSource::IdleSource(platform::IdleTime& idle, double thresholdSeconds, double intervalSeconds,
    std::function<void(const Change&)> onChange, QObject* parent)
    : QObject(parent)
    , m_idle(idle)
    , m_threshold(thresholdSeconds)
    , m_interval(intervalSeconds)
    , m_onChange(std::move(onChange))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &IdleSource::poll);
    if (m_idle.isSupported())
        m_timer.start(int(m_interval * 1000));
}

void IdleSource::poll()
{
    const auto seconds = m_idle.secondsSinceLastInput();
    double next = m_interval;
    if (seconds) {
        const auto now = QDateTime::currentMSecsSinceEpoch();
        if (!m_idleSince) {
            if (*seconds >= m_threshold) {
                m_idleSince = now - std::int64_t(*seconds * 1000);
                m_onChange(Change{true, std::int64_t(*seconds * 1000)});
            } else {
                // Nothing can change before the threshold could be reached.
                next = std::max(m_interval, m_threshold - *seconds);
            }
        } else if (*seconds < m_threshold) {
            const auto stretch = now - *m_idleSince;
            m_idleSince.reset();
            m_onChange(Change{false, stretch});
            next = std::max(m_interval, m_threshold - *seconds);
        }
    }
    m_timer.start(int(std::ceil(next * 1000)));
}

// Clipboard ------------------------------------------------------------------------------------

ClipboardSource::ClipboardSource(platform::Clipboard& clipboard, std::function<void(const Copy&)> onCopy, QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_onCopy(std::move(onCopy))
    , m_changeCount(clipboard.current().changeCount)
{
    connect(&m_clipboard, &platform::Clipboard::changed, this, &ClipboardSource::changed);
}

void ClipboardSource::changed()
{
    const auto content = m_clipboard.current();
    if (content.changeCount == m_changeCount)
        return;
    m_changeCount = content.changeCount;
    Copy copy;
    for (const auto& type : content.types)
        copy.types.push_back(type.toStdString());
    copy.concealed = content.isConcealed;
    copy.applicationId = content.applicationId.toStdString();
    copy.pid = std::int32_t(content.pid);
    copy.bytes = content.bytes;
    if (!copy.concealed && content.text)
        copy.text = std::string(core::Graphemes::prefix(content.text->toStdString(), maxTextCharacters));
    m_onCopy(copy);
}

} // namespace tessellon::recorder
