// SPDX-License-Identifier: MIT
#include "Recorder/DesktopSources.h"

#include "Platform/Applications.h"
#include "Platform/Clipboard.h"
#include "Platform/IdleTime.h"
#include "Platform/WindowTracker.h"
#include "TessellonCore/Secrets.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessellon::recorder {

QString applicationIdOf(const platform::WindowInfo& window)
{
    // Our own windows are ours by their process, also where no desktop entry says so (a run from
    // the build tree gives only the window class).
    return window.isOwn ? QString::fromLatin1(ownApplicationId) : window.applicationId;
}

RunningApp applicationOf(const platform::WindowInfo& window, const platform::Applications* applications)
{
    RunningApp app;
    const QString id = applicationIdOf(window);
    app.id = id.toStdString();
    app.pid = std::int32_t(window.pid);
    app.privateBrowsing = window.privateBrowsing;
    if (applications && !id.isEmpty()) {
        if (const auto entry = applications->find(id); entry && !entry->name.isEmpty())
            app.name = entry->name.toStdString();
    }
    if (window.isOwn && !app.name)
        app.name = ownApplicationName;
    return app;
}

// Process ends ---------------------------------------------------------------------------------

ProcessEnds::ProcessEnds(std::function<void(std::int32_t pid)> onEnd, QObject* parent)
    : QObject(parent)
    , m_onEnd(std::move(onEnd))
{
    m_look.setInterval(5000);
    m_look.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_look, &QTimer::timeout, this, &ProcessEnds::look);
}

ProcessEnds::~ProcessEnds()
{
    for (const auto& [pid, fd] : m_watched) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ProcessEnds::isRunning(std::int32_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

void ProcessEnds::watch(std::int32_t pid)
{
    if (pid <= 0 || m_watched.count(pid))
        return;
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 && errno == ESRCH) {
        m_watched.emplace(pid, -1);
        QMetaObject::invokeMethod(this, [this, pid] { ended(pid); }, Qt::QueuedConnection);
        return;
    }
    m_watched.emplace(pid, fd);
    if (fd < 0) {
        // No pidfds on this kernel: looked at while something is watched.
        if (!m_look.isActive())
            m_look.start();
        return;
    }
    // Readable once the process has ended.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_notifiers.emplace(fd, notifier);
    connect(notifier, &QSocketNotifier::activated, this, [this, pid] { ended(pid); });
}

void ProcessEnds::ended(std::int32_t pid)
{
    const auto found = m_watched.find(pid);
    if (found == m_watched.end())
        return;
    if (const int fd = found->second; fd >= 0) {
        if (const auto notifier = m_notifiers.find(fd); notifier != m_notifiers.end()) {
            delete notifier->second;
            m_notifiers.erase(notifier);
        }
        ::close(fd);
    }
    m_watched.erase(found);
    m_onEnd(pid);
}

void ProcessEnds::look()
{
    std::vector<std::int32_t> gone;
    bool looking = false;
    for (const auto& [pid, fd] : m_watched) {
        if (fd >= 0)
            continue;
        if (isRunning(pid))
            looking = true;
        else
            gone.push_back(pid);
    }
    if (!looking)
        m_look.stop();
    for (const auto pid : gone)
        ended(pid);
}

// Workspace ------------------------------------------------------------------------------------

WorkspaceSource::WorkspaceSource(platform::WindowTracker& windows, platform::Session& session,
    const platform::Applications* applications, std::function<void(const Signal&)> onSignal, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_applications(applications)
    , m_onSignal(std::move(onSignal))
    , m_ends([this](std::int32_t pid) { processEnded(pid); })
{
    if (const auto front = m_windows.frontWindow())
        m_front = applicationOf(*front, m_applications);
    for (const auto& window : m_windows.windows()) {
        if (const QString id = applicationIdOf(window); !id.isEmpty()) {
            m_running[id.toStdString()].insert(std::int32_t(window.pid));
            m_withWindows.insert(id.toStdString());
        }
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
    if (!front) {
        // The front window closed and nothing took the focus: no application is in front.
        if (m_front) {
            m_front.reset();
            m_onSignal(Deactivated{});
        }
        return;
    }
    auto app = applicationOf(*front, m_applications);
    if (m_front && m_front->id == app.id && m_front->pid == app.pid) {
        if (m_front->privateBrowsing != app.privateBrowsing) {
            m_front = app;
            m_onSignal(PrivacyKnown{std::move(app)});
        }
        return;
    }
    m_front = app;
    m_onSignal(Activated{std::move(app)});
}

void WorkspaceSource::windowsChanged()
{
    std::map<std::string, std::set<std::int32_t>> withWindows;
    std::vector<RunningApp> launched;
    for (const auto& window : m_windows.windows()) {
        const QString applicationId = applicationIdOf(window);
        if (applicationId.isEmpty())
            continue;
        const auto id = applicationId.toStdString();
        auto [entry, first] = withWindows.try_emplace(id);
        entry->second.insert(std::int32_t(window.pid));
        if (first && !m_running.count(id))
            launched.push_back(applicationOf(window, m_applications));
    }
    std::vector<std::string> closed;
    for (auto& [id, pids] : m_running) {
        if (const auto found = withWindows.find(id); found != withWindows.end())
            pids.insert(found->second.begin(), found->second.end());
        else if (m_withWindows.count(id))
            closed.push_back(id);
    }
    for (const auto& [id, pids] : withWindows)
        m_running.try_emplace(id, pids);
    m_withWindows.clear();
    for (const auto& [id, pids] : withWindows)
        m_withWindows.insert(id);
    for (auto& app : launched)
        m_onSignal(Launched{std::move(app)});
    // An application without windows has quit only once its processes have ended.
    for (const auto& id : closed) {
        auto& pids = m_running[id];
        std::erase_if(pids, [](std::int32_t pid) { return !ProcessEnds::isRunning(pid); });
        if (pids.empty()) {
            quit(id);
            continue;
        }
        for (const auto pid : pids)
            m_ends.watch(pid);
    }
}

void WorkspaceSource::processEnded(std::int32_t pid)
{
    std::vector<std::string> quits;
    for (auto& [id, pids] : m_running) {
        if (pids.erase(pid) && pids.empty() && !m_withWindows.count(id))
            quits.push_back(id);
    }
    for (const auto& id : quits)
        quit(id);
}

void WorkspaceSource::quit(const std::string& id)
{
    m_running.erase(id);
    RunningApp app;
    app.id = id;
    if (m_applications) {
        if (const auto entry = m_applications->find(QString::fromStdString(id)); entry && !entry->name.isEmpty())
            app.name = entry->name.toStdString();
    }
    m_onSignal(Quit{std::move(app)});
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
    // A copy in one of our own windows is ours, as the window's other events are.
    copy.applicationId = content.pid == ::getpid() ? std::string(ownApplicationId) : content.applicationId.toStdString();
    copy.pid = std::int32_t(content.pid);
    copy.privateBrowsing = content.privateBrowsing;
    copy.fromManager = content.fromManager;
    copy.bytes = content.bytes;
    if (!copy.concealed && content.text)
        // Redacted before the cut: a secret the cut goes through would leave a piece too short for its rule.
        copy.text = core::redactedPrefix(content.text->toStdString(), maxTextCharacters);
    m_onCopy(copy);
}

} // namespace tessellon::recorder

#include "moc_DesktopSources.cpp"
