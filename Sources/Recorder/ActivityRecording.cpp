// SPDX-License-Identifier: MIT
#include "Recorder/ActivityRecording.h"

#include "Platform/ApplicationIds.h"
#include "Platform/Applications.h"
#include "Platform/Defaults.h"
#include "Platform/IdleTime.h"
#include "Platform/KeyTap.h"
#include "Platform/LongWork.h"
#include "Platform/PointerWatch.h"
#include "Platform/WindowTracker.h"
#include "Recorder/ProcessStats.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/PrivateApps.h"
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/Secrets.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tessellon::recorder {

namespace {

Q_LOGGING_CATEGORY(lcRecording, "sh.tessellon.app.recording")

using Kind = core::Event::Kind;
using Payload = core::Event::Payload;

constexpr int dayMs = 24 * 3600 * 1000;
constexpr int checkMs = 3000;
// Rows of the applications table one process may add (see adopt()), and how many processes are
// remembered for it before the counts start again.
constexpr std::size_t appNamesPerProcess = 32;
constexpr std::size_t maxNamedProcesses = 4096;
// Long enough for a window manager's "nothing" and the window after it to arrive together.
constexpr int nothingInFrontMs = 50;

const QString privateAppsKey = QStringLiteral("privateApps");
const QString privateSitesKey = QStringLiteral("privateSites");
const QString recordsActivityKey = QStringLiteral("recordsActivity");

Payload compact(std::initializer_list<std::pair<const char*, std::optional<std::string>>> members)
{
    Payload payload;
    for (const auto& [key, value] : members) {
        if (value)
            payload.emplace(key, *value);
    }
    return payload;
}

// The question every reader of the recording asks of a window (the front one, its title, a click,
// the keys typed and the copies in it), with every fact the window tracker read: its application,
// its title and whether its process runs privately or, without a process here, looks like a
// browser's (WindowInfo::privateBrowsing). A browser's window that can't be told yet is left to the
// address lookup, which keeps it unchecked until then.
bool isPrivateWindow(std::string_view app, const std::optional<std::string>& title, bool privateProcess)
{
    return core::windowPrivacy(app, title, privateProcess) == core::WindowPrivacy::privateWindow;
}

// A copy belongs to the application that owns the clipboard, not to whatever is in front once
// its owner has answered (which may take a second, while the user switches away): the private
// rule applies to the owner. An owner whose application can't be told (see handleCopy) has none.
Context copyContext(const ClipboardSource::Copy& copy, const Context& front)
{
    if (copy.applicationId.empty())
        return {};
    if (front.bundle == copy.applicationId && (!copy.pid || !front.pid || *front.pid == copy.pid))
        return front;
    Context owner;
    owner.bundle = copy.applicationId;
    if (copy.pid)
        owner.pid = copy.pid;
    // Whether a browser's window behind the front one is a private one cannot be told.
    owner.unchecked = BrowserSource::supports(owner.bundle);
    owner.privateWindow = isPrivateWindow(copy.applicationId, std::nullopt, copy.privateBrowsing);
    return owner;
}

// Whether a copy offers text: its owner's formats name one.
bool offersText(const std::vector<std::string>& types)
{
    return std::any_of(types.begin(), types.end(), [](const std::string& type) {
        return type.starts_with("text/") || type == "UTF8_STRING" || type == "STRING" || type == "TEXT" || type == "COMPOUND_TEXT";
    });
}

std::vector<std::string> stringsOf(const QStringList& list)
{
    std::vector<std::string> result;
    for (const auto& item : list)
        result.push_back(item.toStdString());
    return result;
}

} // namespace

ActivityRecording::ActivityRecording(RecordingPlatform platform, platform::Defaults& defaults,
    const std::filesystem::path& database, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_defaults(defaults)
{
    build(std::move(platform), Recorder::storeWriter(database), database);
}

ActivityRecording::ActivityRecording(RecordingPlatform platform, platform::Defaults& defaults, Recorder::Writer writer,
    const std::filesystem::path& database, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_defaults(defaults)
{
    build(std::move(platform), std::move(writer), database);
}

ActivityRecording::~ActivityRecording()
{
    if (m_entriesListener)
        m_platform.applicationIds->removeListener(m_entriesListener);
}

void ActivityRecording::build(RecordingPlatform platform, Recorder::Writer writer, const std::filesystem::path& database)
{
    m_database = database;
    m_recorder = std::make_unique<Recorder>(std::move(writer), database);
    m_accessibility = std::make_unique<AccessibilityWorker>(std::move(platform.accessibility));
    m_input = std::make_unique<InputSource>(platform.keys, platform.pointer, platform.marker);
    // Clicks waiting for their batch go before the window source takes in another front window
    // (connected first, called first); the handlers below report them before other changes.
    connect(&platform.windows, &platform::WindowTracker::frontWindowChanged, m_input.get(), &InputSource::deliverHeld);
    m_windows = std::make_unique<WindowSource>(platform.windows);
    m_browser = std::make_unique<BrowserSource>(*m_accessibility);

    m_heartbeatTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] {
        m_reportedStatus = sourceStatus();
        m_recorder->heartbeat(m_reportedStatus);
    });
    m_dailyTimer.setInterval(dayMs);
    m_dailyTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_dailyTimer, &QTimer::timeout, this, [this] { m_recorder->forgetOldDetail(); });
    m_checkTimer.setInterval(checkMs);
    m_checkTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_checkTimer, &QTimer::timeout, this, &ActivityRecording::checkSources);
    m_nothingInFront.setSingleShot(true);
    m_nothingInFront.setInterval(nothingInFrontMs);
    m_nothingInFront.setTimerType(Qt::CoarseTimer);
    connect(&m_nothingInFront, &QTimer::timeout, this, [this] {
        // The stretch of the window that went ends where it went: an activation of no application.
        m_recorder->record(Kind::appActivate, {}, m_nothingSince, Context{});
        updateWidgetContext();
    });
}

void ActivityRecording::readSettings()
{
    m_input->deliverHeld();
    QStringList apps;
    for (const auto& app : core::PrivateApps::read(m_defaults.json(privateAppsKey)))
        apps << QString::fromStdString(app);
    m_recorder->privateBundles = platform::ApplicationSet(apps, m_platform.applicationIds);
    auto sites = stringsOf(m_defaults.stringList(privateSitesKey).value_or(QStringList{}));
    const bool sitesChanged = sites != m_recorder->privateSites;
    m_recorder->privateSites = std::move(sites);
    m_recorder->setOn(m_defaults.boolValue(recordsActivityKey, true));
    // A browser in front whose address was never read may show a site the list now holds.
    if (m_started && sitesChanged && BrowserSource::supports(m_recorder->context.bundle) && !m_recorder->context.url
        && !m_recorder->context.privateWindow)
        lookUpURL();
    publishTargetPid();
}

void ActivityRecording::start(const std::string& version, bool accessibility)
{
    if (m_started)
        return;
    m_started = true;
    readSettings();
    connect(&m_defaults, &platform::Defaults::changed, this, [this](const QString& key) {
        if (key == privateAppsKey || key == privateSitesKey || key == recordsActivityKey)
            readSettings();
    });
    ProcessStats::cpuPercentSinceLastCall();
    if (const auto* ids = m_platform.applicationIds) {
        // A browser or a listed application installed while this runs is known from then on.
        if (m_platform.applications)
            ids->follow(*m_platform.applications);
        // Told on the reading worker; a notice queued for a recording that is gone is dropped.
        m_entriesListener = ids->addListener([this] { QMetaObject::invokeMethod(this, [this] { entriesChanged(); }, Qt::QueuedConnection); });
    }

    m_windows->onChange = [this](const WindowSource::Change& change) { handleWindow(change); };
    m_input->onActivity = [this](InputSource::Activity&& activity) { handleInput(std::move(activity)); };
    // The listener asks for a click's element itself and hands the click over with the answer: the
    // main thread is woken once per click.
    // Clicks come in runs on one window: its texts are converted once a run. Only the listener's
    // thread calls its copy.
    struct LastWindow {
        QString app, title;
        InputSource::ClickWindow converted;
    };
    m_input->windowAt = [&windows = m_platform.windows, last = std::optional<LastWindow>()](
                            QPoint at) mutable -> std::optional<InputSource::ClickWindow> {
        // A minimised window, or one on another desktop, keeps its frame but is not there.
        const auto window = windows.windowAt(at);
        if (!window)
            return std::nullopt;
        if (!last || last->converted.id != window->id || last->app != window->applicationId || last->title != window->title) {
            last = LastWindow{window->applicationId, window->title,
                {window->id, applicationIdOf(*window).toStdString(), 0,
                    window->title.isEmpty() ? std::nullopt : std::optional(window->title.toStdString())}};
        }
        last->converted.pid = window->pid;
        last->converted.privateBrowsing = window->privateBrowsing;
        return last->converted;
    };
    // Only the elements of the front application's window, and only when it is not private.
    m_input->askTarget = [pid = m_targetPid, worker = m_accessibility.get()](
                             QPoint at, qint64 windowPid, qint64& asked, InputSource::ElementAnswer answer) -> std::uint64_t {
        asked = pid->load(std::memory_order_relaxed);
        if (!asked || (windowPid && windowPid != asked))
            return 0;
        return worker->askElementAt(at, asked, std::move(answer));
    };
    m_input->start();
    m_accessibility->prepare();
    m_clipboard = std::make_unique<ClipboardSource>(m_platform.clipboard, [this](const ClipboardSource::Copy& copy) { handleCopy(copy); });
    // Who made the copy already on the clipboard can't be told any more.
    m_copyVerdict = std::pair(m_clipboard->changeCount(), false);
    emit copyJudged(m_copyVerdict->first, false);
    m_workspace = std::make_unique<WorkspaceSource>(m_platform.windows, m_platform.session, m_platform.applications,
        [this](const WorkspaceSource::Signal& signal) { handleSignal(signal); });
    m_idle = std::make_unique<IdleSource>(m_platform.idle, m_times.idleThresholdSeconds, m_times.idlePollSeconds,
        [this](const IdleSource::Change& change) { handleIdle(change); });

    if (const auto front = typingFront())
        adopt(*front);
    lookUpURL();
    updateWidgetContext();

    m_recorder->record(Kind::recorderStart, {{"version", version}, {"accessibility", accessibility}});
    m_heartbeatTimer.start(m_times.heartbeatMs);
    m_recorder->forgetOldDetail();
    Recorder::redactStoredSecretsOnce(m_defaults, m_database, m_recorder.get());
    m_dailyTimer.start();
    m_reportedStatus = sourceStatus();
    if (!m_input->isRunning() && m_platform.keys.isSupported())
        m_checkTimer.start();
}

void ActivityRecording::stop()
{
    if (!m_started)
        return;
    // The one-time rewrite of stored texts stops first, so neither quitting nor the last write
    // waits for it.
    Recorder::stopStoredTextRewrite();
    m_input->finishAll();
    m_recorder->record(Kind::recorderStop, {{"reason", "quit"}});
    flush();
    // The store would not take them in time (another process holds it): they are set aside
    // beside it, for the next launch's first write, rather than lost or waited for.
    if (m_recorder->bufferedCount() > 0 && !m_database.empty())
        Recorder::setAside(m_database, m_recorder->takeUnwritten());
}

void ActivityRecording::flush()
{
    m_input->finishAll();
    m_recorder->flush();
    m_recorder->waitForWrites();
}

std::map<std::string, std::string> ActivityRecording::sourceStatus() const
{
    std::map<std::string, std::string> status{
        {"workspace", m_platform.windows.isSupported() ? "ok" : "no_permission"},
        {"idle", m_platform.idle.isSupported() ? "ok" : "no_permission"},
        {"clipboard", "ok"},
        {"windows", m_windows->isSupported() && m_accessibilityGranted ? "ok" : "no_permission"},
        {"input", m_input->isRunning() ? "ok" : m_platform.keys.isSupported() ? "error" : "no_permission"},
        {"screenshots", m_platform.windows.isSupported() ? "ok" : "no_permission"},
    };
    for (const auto& browser : m_browser->denied())
        status.emplace("browser:" + browser, "no_permission");
    return status;
}

void ActivityRecording::checkSources()
{
    if (!m_input->isRunning() && m_platform.keys.isSupported())
        m_input->start();
    if (m_input->isRunning() || !m_platform.keys.isSupported())
        m_checkTimer.stop();
    auto status = sourceStatus();
    if (status == m_reportedStatus)
        return;
    // A source whose state changed: see the front window again before anything else is recorded.
    if (status.at("windows") != m_reportedStatus["windows"] && status.at("windows") == "ok")
        adoptFront();
    m_reportedStatus = status;
    m_recorder->heartbeat(status);
}

void ActivityRecording::accessibilityChanged(bool granted)
{
    m_input->deliverHeld();
    m_accessibilityGranted = granted;
    if (!m_started)
        return;
    if (granted)
        adoptFront();
    else
        m_windows->stop();
    m_reportedStatus = sourceStatus();
    m_recorder->heartbeat(m_reportedStatus);
}

// Input ----------------------------------------------------------------------------------------

void ActivityRecording::handleInput(InputSource::Activity&& activity)
{
    if (const auto* burst = std::get_if<core::InputBursts::Burst>(&activity)) {
        if (const auto* typing = std::get_if<core::InputBursts::Typing>(burst)) {
            m_recorder->record(Kind::inputTyping,
                {{"duration_ms", typing->end - typing->start}, {"keystrokes", typing->keystrokes}, {"deletes", typing->deletes}},
                typing->start);
        } else {
            const auto& scroll = std::get<core::InputBursts::Scroll>(*burst);
            m_recorder->record(Kind::inputScroll, {{"duration_ms", scroll.end - scroll.start}, {"dy", scroll.dy}}, scroll.start);
        }
        return;
    }
    if (const auto* shortcut = std::get_if<InputSource::Shortcut>(&activity)) {
        m_recorder->record(Kind::inputShortcut, {{"keys", shortcut->keys}});
        if (shortcut->keys == "ctrl+v" || (shortcut->keys == "ctrl+shift+v" && isTerminal()))
            m_recorder->record(Kind::clipboardPaste, compact({{"source_app", m_lastCopyApp}}));
        return;
    }
    auto& click = std::get<InputSource::Click>(activity);
    // A click belongs to the window under the pointer when it was heard, whatever has come to the
    // front since or is still in front: the one the context follows, else another application's
    // (private by the front window's own rule, its process's facts too, and a browser's while its
    // state can't be told).
    const auto& window = click.window;
    const bool followed = !window || (window->id && window->id == m_windows->window());
    auto context = m_recorder->context;
    if (!followed) {
        context = Context{};
        if (!window->app.empty())
            context.bundle = window->app;
        if (window->pid > 0)
            context.pid = std::int32_t(window->pid);
        context.window = window->title;
        context.unchecked = BrowserSource::supports(context.bundle);
        context.privateWindow = isPrivateWindow(window->app, context.window, window->privateBrowsing);
    }
    // An element asked of another process than the click's is not used. A click the
    // listener asked nothing for (nothing readable was in front) is not asked for later: by then
    // it may be another window's point.
    // Privacy is asked last: most clicks (a terminal's, say) bring no element.
    if (click.element && !click.element->empty() && click.targetPid == context.pid.value_or(0)
        && !Recorder::isPrivate(context, m_recorder->privateBundles, m_recorder->privateSites))
        click.payload.emplace("target", std::move(*click.element));
    m_recorder->record(Kind::inputClick, std::move(click.payload), click.time, context);
}

void ActivityRecording::publishTargetPid()
{
    const bool isPrivate = m_recorder->isPrivate();
    m_targetPid->store(isPrivate ? 0 : m_recorder->context.pid.value_or(0), std::memory_order_relaxed);
}

bool ActivityRecording::isTerminal() const
{
    return m_recorder->context.bundle && platform::isTerminal(*m_recorder->context.bundle);
}

// Windows, copies, workspace, idle ------------------------------------------------------------------

void ActivityRecording::handleWindow(const WindowSource::Change& change)
{
    const auto publish = qScopeGuard([this] { publishTargetPid(); });
    auto& context = m_recorder->context;
    if (const auto* title = std::get_if<WindowSource::Title>(&change)) {
        const auto previous = m_recorder->isPrivate() ? std::nullopt : context.window;
        if (title->title == context.window)
            return;
        // A burst belongs to where its keys went: the window as it was, whatever it turns out to show now.
        m_input->finishBursts();
        context.window = title->title;
        QPointer<ActivityRecording> self(this);
        lookUpURL([self, previous] {
            if (!self)
                return;
            // Every change that came while the address was read is answered here at once: the
            // title is stored once, as it is now, and not again while it stays the same.
            const auto& now = self->m_recorder->context.window;
            if (self->m_titleStored && *self->m_titleStored == now)
                return;
            self->m_titleStored = now;
            self->m_recorder->record(Kind::windowTitle, compact({{"prev", previous}}));
        });
        contextChanged("switch");
        return;
    }
    const auto& window = std::get<WindowSource::Focus>(change).window;
    m_input->finishBursts();
    context.window = window.title;
    m_titleStored.reset();
    QPointer<ActivityRecording> self(this);
    lookUpURL([self, window] {
        if (self)
            self->m_recorder->record(Kind::windowFocus, compact({{"role", window.role}, {"subrole", window.subrole}}));
    });
    contextChanged("switch");
}

quint64 ActivityRecording::clipboardChangeHandled() const
{
    return m_clipboard ? m_clipboard->changeCount() : 0;
}

std::optional<bool> ActivityRecording::copyMayBeRead(quint64 changeCount) const
{
    if (!m_copyVerdict || m_copyVerdict->first != changeCount)
        return std::nullopt;
    return m_copyVerdict->second;
}

void ActivityRecording::handleCopy(const ClipboardSource::Copy& copy)
{
    core::JSONValue::Array types;
    for (const auto& type : copy.types)
        types.emplace_back(type);
    Payload payload{{"types", std::move(types)}, {"bytes", copy.bytes}};
    // An owner whose application can't be told (its process ended, as xclip's does once its child
    // holds the clipboard; a number reused since; a client with no process here whose window names
    // nothing; no window up its line) may have been a private window behind the front one: its copy
    // is no application's and keeps no text, and none is kept while something private is in front.
    // A clipboard manager offers again what another copied, a private window's too: it is no
    // source, and its copy is of a source that can't be told unless the text was kept before.
    bool known = !copy.applicationId.empty() && !copy.fromManager;
    std::optional<Context> at;
    if (copy.fromManager && copy.text) {
        if (const auto app = m_copiedTexts.keptUnder(*copy.text)) {
            known = true;
            at = Context{};
            at->bundle = *app;
        }
    }
    // A front browser window whose private state could not be read is private in the context.
    if (!at)
        at = !known && m_recorder->isPrivate() ? m_recorder->context : known ? copyContext(copy, m_recorder->context) : Context{};
    // Whoever offers a text that was once withheld, it stays withheld, recording on or off.
    const bool privateContext = Recorder::isPrivate(*at, m_recorder->privateBundles, m_recorder->privateSites);
    // A text the recording did not read (its owner did not answer) can't be told from a withheld one.
    bool mayBeRead = known && !privateContext && !copy.concealed && (copy.text || (!copy.types.empty() && !offersText(copy.types)));
    if (copy.text && !copy.concealed) {
        if (mayBeRead && !m_copiedTexts.isWithheld(*copy.text)) {
            payload.emplace("text", *copy.text);
            m_copiedTexts.keep(*copy.text, at->bundle.value_or(std::string()));
        } else {
            m_copiedTexts.withhold(*copy.text);
            mayBeRead = false;
        }
    }
    if (copy.concealed)
        payload.emplace("concealed", true);
    m_recorder->record(Kind::clipboardCopy, std::move(payload), std::nullopt, at);
    m_lastCopyApp = privateContext ? std::nullopt : at->bundle;
    m_copyVerdict = std::pair(m_clipboard->changeCount(), mayBeRead);
    emit copyJudged(m_copyVerdict->first, mayBeRead);
}

void ActivityRecording::handleSignal(const WorkspaceSource::Signal& signal)
{
    const auto publish = qScopeGuard([this] { publishTargetPid(); });
    std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, WorkspaceSource::Activated> || std::is_same_v<T, WorkspaceSource::PrivacyKnown>
                || std::is_same_v<T, WorkspaceSource::Deactivated>) {
                // While our island has the keyboard, the window manager's front (often none: it
                // never names the island) is not where the keys go; it is taken up when the island
                // gives the keyboard back.
                if (m_ownPanel)
                    return;
            }
            if constexpr (std::is_same_v<T, WorkspaceSource::Activated>) {
                activate(value.app);
            } else if constexpr (std::is_same_v<T, WorkspaceSource::PrivacyKnown>) {
                // The same window, now known private or not: taken up again, unchecked until read.
                if (m_front && m_front->id == value.app.id && m_front->pid == value.app.pid) {
                    // Private only until its mode was read: what the activation recorded then was
                    // "private.active", so it is recorded as an activation now.
                    if (m_front->privateBrowsing && !value.app.privateBrowsing) {
                        activate(value.app);
                        return;
                    }
                    m_input->finishBursts();
                    adopt(value.app);
                    lookUpURL();
                    contextChanged("switch");
                    updateWidgetContext();
                }
            } else if constexpr (std::is_same_v<T, WorkspaceSource::Deactivated>) {
                deactivate();
            } else if constexpr (std::is_same_v<T, WorkspaceSource::Launched> || std::is_same_v<T, WorkspaceSource::Quit>) {
                const auto id = value.app.id.empty() ? std::nullopt : std::optional<std::string>(value.app.id);
                m_recorder->record(std::is_same_v<T, WorkspaceSource::Launched> ? Kind::appLaunch : Kind::appQuit,
                    compact({{"bundle", id}, {"name", value.app.name}}));
            } else if constexpr (std::is_same_v<T, WorkspaceSource::Lock>) {
                m_input->finishBursts();
                m_away = true;
                m_recorder->record(Kind::screenLock, {{"reason", value.reason}});
                m_idle->clearIdleSince();
            } else if constexpr (std::is_same_v<T, WorkspaceSource::Unlock>) {
                m_away = false;
                adoptFront();
                m_recorder->record(Kind::screenUnlock, {{"reason", value.reason}});
                contextChanged("return");
            } else if constexpr (std::is_same_v<T, WorkspaceSource::Sleep>) {
                m_input->finishBursts();
                m_away = true;
                m_recorder->record(Kind::systemSleep);
                m_recorder->flush();
                m_idle->clearIdleSince();
            } else {
                m_away = false;
                adoptFront();
                m_recorder->record(Kind::systemWake);
                contextChanged("return");
            }
        },
        signal);
}

void ActivityRecording::activate(const RunningApp& app)
{
    m_input->finishBursts();
    adopt(app);
    if (BrowserSource::supports(m_recorder->context.bundle)) {
        // Recorded once the window is known not to be private, at the activation's
        // time; a private one's becomes "private.active" by the recorder's rule.
        const auto at = QDateTime::currentMSecsSinceEpoch();
        QPointer<ActivityRecording> self(this);
        lookUpURL([self, at] {
            if (!self)
                return;
            auto withoutTitle = self->m_recorder->context;
            withoutTitle.window.reset();
            self->m_recorder->record(Kind::appActivate, {}, at, withoutTitle);
            self->m_titleStored = self->m_recorder->context.window;
            self->m_recorder->record(Kind::windowTitle);
        });
    } else {
        m_recorder->record(Kind::appActivate);
        lookUpURL();
    }
    contextChanged("switch");
    updateWidgetContext();
}

void ActivityRecording::deactivate()
{
    // Nothing is in front: what follows belongs to no application's window.
    m_input->finishBursts();
    m_recorder->context = Context{};
    m_front.reset();
    m_windows->stop();
    contextChanged("switch");
    if (!m_nothingInFront.isActive()) {
        m_nothingSince = m_recorder->nowMs();
        m_nothingInFront.start();
    }
}

void ActivityRecording::setTypingInOwnPanel(std::optional<platform::WindowInfo> panel)
{
    if (panel == m_ownPanel)
        return;
    m_ownPanel = std::move(panel);
    if (!m_started || !m_workspace)
        return;
    const auto publish = qScopeGuard([this] { publishTargetPid(); });
    const auto front = typingFront();
    if (!front) {
        deactivate();
        return;
    }
    // From our main window to the island and back is no switch of application: only the window.
    if (!m_front || m_front->id != front->id || m_front->pid != front->pid) {
        activate(*front);
    } else {
        m_input->finishBursts();
        adopt(*front);
        contextChanged("switch");
        updateWidgetContext();
    }
}

void ActivityRecording::followOwnPanel()
{
    if (!m_ownPanel)
        return;
    // Its title, not the front window's: the window manager follows another one.
    m_windows->stop();
    m_recorder->context.window = m_ownPanel->title.isEmpty() ? std::nullopt : std::optional(m_ownPanel->title.toStdString());
}

std::optional<RunningApp> ActivityRecording::typingFront() const
{
    if (m_ownPanel)
        return applicationOf(*m_ownPanel, m_platform.applications);
    return m_workspace ? m_workspace->frontApplication() : std::nullopt;
}

void ActivityRecording::handleIdle(const IdleSource::Change& change)
{
    const auto publish = qScopeGuard([this] { publishTargetPid(); });
    m_away = change.start;
    m_recorder->record(change.start ? Kind::idleStart : Kind::idleEnd, {{"idle_ms", change.ms}});
    if (!change.start)
        contextChanged("return");
}

// Front application and address ---------------------------------------------------------------

void ActivityRecording::adopt(const RunningApp& app)
{
    m_input->deliverHeld();
    auto& context = m_recorder->context;
    context = Context{};
    if (!app.id.empty())
        context.bundle = app.id;
    if (app.pid)
        context.pid = app.pid;
    m_front = app;
    m_frontFamily = int(core::browserFamily(app.id));
    m_frontListed = m_recorder->privateBundles.contains(app.id);
    m_titleStored.reset();
    // A program that keeps renaming itself (a new class each time) adds rows for its first names
    // only: the table never grows with its renaming.
    if (m_processNames.size() > maxNamedProcesses)
        m_processNames.clear();
    if (!app.id.empty() && m_platform.applications && !m_upserted.contains(app.id) && m_processNames[app.pid] < appNamesPerProcess) {
        ++m_processNames[app.pid];
        m_upserted.insert(app.id);
        const auto entry = m_platform.applications->find(QString::fromStdString(app.id));
        const auto name = entry && !entry->name.isEmpty() ? std::optional(entry->name.toStdString()) : app.name;
        const auto path = entry && !entry->path.isEmpty() ? std::optional(entry->path.toStdString()) : std::nullopt;
        (void)QtConcurrent::run(&platform::longWork(), [database = m_database, id = app.id, name, path] {
            if (database.empty())
                return;
            try {
                core::EventStore store(database);
                store.upsertApp(id, name, std::nullopt, path);
            } catch (const std::exception& failure) {
                qCDebug(lcRecording) << "the applications table was not written:" << failure.what();
            }
        });
    }
    if (!m_recorder->isPrivate()) {
        const auto window = m_windows->track(app);
        context.window = window ? window->title : std::nullopt;
        // A private window is known by its title before any address is read, and a profile that
        // never remembers history by its process.
        if (isPrivateWindow(app.id, context.window, app.privateBrowsing))
            context.privateWindow = true;
    }
    if (m_recorder->isPrivate())
        m_windows->stop();
    else if (m_ownPanel && app.id == ownApplicationId)
        followOwnPanel();
    publishTargetPid();
}

void ActivityRecording::adoptFront()
{
    if (!m_workspace)
        return;
    const auto front = typingFront();
    if (!front)
        return;
    m_input->finishBursts();
    adopt(*front);
    // A browser's window may be private: it stays unchecked until its state is read again.
    if (BrowserSource::supports(m_recorder->context.bundle))
        lookUpURL();
}

void ActivityRecording::entriesChanged()
{
    const auto& bundle = m_recorder->context.bundle;
    if (!m_front || !bundle)
        return;
    if (int(core::browserFamily(*bundle)) == m_frontFamily && m_recorder->privateBundles.contains(*bundle) == m_frontListed)
        return;
    adoptFront();
    contextChanged("switch");
    updateWidgetContext();
}

void ActivityRecording::lookUpURL(std::function<void()> then)
{
    auto& front = m_recorder->context;
    if (!front.bundle || m_recorder->privateBundles.contains(*front.bundle)) {
        m_input->deliverHeld();
        // A window that names no application is private by its title and its process.
        if (!front.bundle)
            front.privateWindow = isPrivateWindow({}, front.window, m_front && m_front->privateBrowsing);
        if (then)
            then();
        return;
    }
    const bool earlier = m_recorder->isPrivate();
    // A click heard since the switch began (the listener runs on) goes now: a browser's window
    // is unchecked from here, its page may be a private one.
    if (BrowserSource::supports(front.bundle))
        front.unchecked = true;
    m_input->deliverHeld();
    publishTargetPid();
    const std::string asked = *front.bundle;
    QPointer<ActivityRecording> self(this);
    m_browser->lookUp(asked, front.pid.value_or(0), [self, asked, earlier, then](const BrowserSource::Tab& tab) {
        if (!self)
            return;
        auto& context = self->m_recorder->context;
        if (context.bundle != asked)
            return;
        const auto publish = qScopeGuard([self] {
            if (self)
                self->publishTargetPid();
        });
        const auto previous = context.url;
        // Nothing of a browser window is kept until it is known not to be private, in any language.
        const auto privacy = core::windowPrivacy(asked, context.window, self->m_front && self->m_front->privateBrowsing,
            tab.read ? &tab.marks : nullptr);
        auto next = context;
        next.unchecked = false;
        if (privacy != core::WindowPrivacy::normal) {
            next.url.reset();
            next.privateWindow = true;
        } else {
            next.privateWindow = false;
            // Any page may be a private one while private sites are set: it stays unchecked until
            // its address is read. A field that shows nothing names no site: Firefox shows a
            // window a private site opened and wrote itself (about:blank) so.
            const bool sites = !self->m_recorder->privateSites.empty();
            if (tab.kind == BrowserSource::Tab::Kind::url && (tab.url || !sites))
                next.url = tab.url;
            else if (BrowserSource::supports(asked) && sites)
                next.unchecked = true;
        }
        self->m_input->deliverHeld();
        // Keys typed before the answer went to the page it was asked for, not to the one it names.
        if (next.url != context.url || next.privateWindow != context.privateWindow)
            self->m_input->finishBursts();
        context = next;
        if (then)
            then();
        if (!self)
            return;
        if (context.url == previous) {
            if (earlier == self->m_recorder->isPrivate())
                return;
        } else if (context.url) {
            self->m_recorder->record(Kind::browserURL,
                compact({{"prev", earlier ? std::nullopt : previous}, {"tab_title", context.window}}));
        }
        self->contextChanged("switch");
        self->updateWidgetContext();
    });
}

void ActivityRecording::updateWidgetContext()
{
    m_nothingInFront.stop();
    // The widgets work over the application the user was in: the island taking the keyboard for
    // one of them changes where keys are counted, not what the widget is for.
    if (!onWidgetContext || m_ownPanel)
        return;
    if (m_recorder->isPrivate())
        onWidgetContext(std::nullopt, std::nullopt);
    else
        onWidgetContext(m_recorder->context.url, m_recorder->context.bundle);
}

void ActivityRecording::contextChanged(const char* reason)
{
    if (onContextChanged)
        onContextChanged(reason);
}

// Screen text, widgets ---------------------------------------------------------------------------------

std::optional<Context> ActivityRecording::allowedContext() const
{
    const auto& context = m_recorder->context;
    if (!m_recorder->isOn() || m_recorder->isPrivate() || m_away
        || (context.window && core::showsSecretsFile(*context.window)))
        return std::nullopt;
    return context;
}

void ActivityRecording::recordShot(std::int64_t ts, const Context& context, const std::string& reason, const std::string& text)
{
    // A reading ends well after its capture started: it is recorded only while the window it was
    // taken in is still in front and may be read, never across a switch to a private one.
    const auto now = allowedContext();
    if (!now || now->bundle != context.bundle || now->pid != context.pid || now->window != context.window || now->url != context.url)
        return;
    m_recorder->record(Kind::screenshot, {{"reason", reason}, {"ocr_text", text}}, ts, context);
}

void ActivityRecording::logWidgetUsage(const std::string& widget, const std::string& name,
    const std::map<std::string, std::string>& fields)
{
    Payload payload;
    for (const auto& [key, value] : fields)
        payload.emplace(key, value);
    payload.insert_or_assign("widget", widget);
    m_recorder->record(Kind("widget." + name), std::move(payload));
}

std::optional<std::string> ActivityRecording::frontDescription() const
{
    const auto& context = m_recorder->context;
    if (m_recorder->isPrivate() || !context.bundle)
        return std::nullopt;
    std::vector<std::string> parts;
    std::optional<std::string> name;
    if (m_platform.applications) {
        if (const auto entry = m_platform.applications->find(QString::fromStdString(*context.bundle)); entry && !entry->name.isEmpty())
            name = entry->name.toStdString();
    }
    parts.push_back(name.value_or(*context.bundle));
    if (context.window)
        parts.push_back("window \u201c" + *context.window + "\u201d");
    if (context.url)
        parts.push_back(*context.url);
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : " \u2014 ") + part;
    return core::redactSecrets(text);
}

bool ActivityRecording::frontShowsSecrets() const
{
    const auto& window = m_recorder->context.window;
    return window && core::showsSecretsFile(*window);
}

} // namespace tessellon::recorder

#include "moc_ActivityRecording.cpp"
