// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/WatchSources.h"

#include "Platform/Clipboard.h"
#include "Platform/FolderWatcher.h"
#include "Platform/IdleTime.h"
#include "Platform/Notifications.h"
#include "Platform/Power.h"
#include "Platform/Session.h"
#include "Platform/WindowTracker.h"
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tessellon::widgets {

namespace {

using core::JSONValue;
using namespace std::chrono_literals;

std::string reasonName(platform::Session::Reason reason)
{
    switch (reason) {
    case platform::Session::Reason::Asleep: return "asleep";
    case platform::Session::Reason::Locked: return "locked";
    case platform::Session::Reason::Inactive: return "inactive";
    case platform::Session::Reason::ScreensAsleep: return "screens asleep";
    }
    return "other";
}

// Links resolved as far as the path exists.
std::string canonicalText(const std::filesystem::path& path)
{
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return (error ? path : resolved).string();
}

} // namespace

WatchSources::WatchSources(Facilities facilities, std::unique_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_facilities(std::move(facilities))
    , m_scheduler(scheduler ? std::move(scheduler) : std::make_unique<QtScheduler>())
    , m_runner(std::make_unique<ScriptRunner>())
{
    if (auto* session = m_facilities.session) {
        for (const auto reason : {platform::Session::Reason::Asleep, platform::Session::Reason::Locked,
                                  platform::Session::Reason::Inactive, platform::Session::Reason::ScreensAsleep})
            if (session->holds(reason))
                m_pauses.insert(reasonName(reason));
        connect(session, &platform::Session::changed, this,
                [this](platform::Session::Reason reason, bool holds) { pause(reasonName(reason), holds); });
    }
    if (auto* clipboard = m_facilities.clipboard) {
        m_clipboardCount = clipboard->current().changeCount;
        connect(clipboard, &platform::Clipboard::changed, this, [this] {
            const auto count = m_facilities.clipboard->current().changeCount;
            if (count == m_clipboardCount)
                return;
            m_clipboardCount = count;
            // A change while paused is noted and never acted on later.
            m_clipboardEventWaits = m_listensToClipboard && !paused();
            settleClipboard();
        });
    }
    if (auto* windows = m_facilities.windows) {
        if (const auto front = windows->frontWindow())
            m_frontApplication = front->applicationId;
        connect(windows, &platform::WindowTracker::frontWindowChanged, this, [this] {
            const auto front = m_facilities.windows->frontWindow();
            const QString app = front ? front->applicationId : QString();
            // A title change of the same application is no switch.
            if (app == m_frontApplication)
                return;
            m_frontApplication = app;
            if (!paused())
                runEvent(spec::Watch::Event::Kind::app);
        });
    }
    if (auto* notifications = m_facilities.notifications)
        connect(notifications, &platform::Notifications::receivedData, this, &WatchSources::notified);
}

WatchSources::~WatchSources()
{
    if (m_timer)
        m_scheduler->cancel(m_timer);
}

void WatchSources::stop(std::chrono::milliseconds deadline)
{
    m_stopped = true;
    if (m_timer) {
        m_scheduler->cancel(m_timer);
        m_timer = 0;
    }
    m_runner->stop(deadline);
}

void WatchSources::set(const std::string& key, JSONValue value)
{
    const auto found = m_values.find(key);
    if (found != m_values.end() && found->second == value)
        return;
    m_values.insert_or_assign(key, std::move(value));
    onChange();
}

// Installing ------------------------------------------------------------------------------------

void WatchSources::update(Watches watches)
{
    for (auto it = m_notifications.begin(); it != m_notifications.end();) {
        if (watches.count(it->first))
            ++it;
        else
            it = m_notifications.erase(it);
    }
    std::set<std::string> calendarKeys;
    for (const auto& [watch, folder] : watches)
        if (watch.kind() == spec::Watch::Kind::calendar)
            calendarKeys.insert(watch.field());
    for (auto it = m_calendars.begin(); it != m_calendars.end();) {
        if (calendarKeys.count(it->first))
            ++it;
        else
            it = m_calendars.erase(it);
    }
    for (const auto& key : calendarKeys) {
        if (m_calendars.count(key) || !m_facilities.makeCalendar)
            continue;
        QPointer<WatchSources> self(this);
        m_calendars[key] = m_facilities.makeCalendar([self, key](Values next) {
            if (self)
                self->set(key, JSONValue(std::move(next)));
        });
    }

    std::map<std::string, Script> scripts;
    for (const auto& [watch, folder] : watches) {
        if (const auto* notification = std::get_if<spec::Watch::Notification>(&watch.payload)) {
            // An installed watch keeps the folder it came with.
            if (!m_notifications.count(watch)) {
                m_notifications.emplace(watch, NotificationWatch{notification->as, notification->enrich, notification->refresh, folder});
                const QString name = QString::fromStdString(notification->name);
                if (m_facilities.notifications && m_observed.insert(name).second)
                    m_facilities.notifications->observe(name);
            }
        } else if (const auto* script = std::get_if<spec::Watch::Script>(&watch.payload)) {
            std::optional<double> every = script->every;
            if (!every && script->on.empty())
                every = 60;
            scripts.insert_or_assign(script->as, Script{watch, folder / script->script, folder, ScriptRunner::storageFolder(folder), every, script->on});
        }
    }
    // A key needed before its script came runs now, as it would have when it became needed.
    std::vector<std::string> arrived;
    for (const auto& [key, onScreen] : m_needed)
        if (!m_scripts.count(key) && scripts.count(key))
            arrived.push_back(key);
    m_scripts = std::move(scripts);
    m_watches = std::move(watches);
    for (auto it = m_needed.begin(); it != m_needed.end();) {
        if (m_scripts.count(it->first))
            ++it;
        else
            it = m_needed.erase(it);
    }
    listen();
    if (!paused())
        for (const auto& key : arrived)
            run(key);
    schedule();
}

void WatchSources::setNeeded(const std::vector<spec::NeededScript>& list)
{
    std::map<std::string, bool> needed;
    for (const auto& element : list) {
        auto [it, inserted] = needed.emplace(element.watch.field(), element.onScreen);
        if (!inserted)
            it->second = it->second || element.onScreen;
    }
    if (needed == m_needed)
        return;
    std::vector<std::string> fresh;
    for (const auto& [key, onScreen] : needed)
        if (!m_needed.count(key))
            fresh.push_back(key);
    m_needed = std::move(needed);
    listen();
    if (!paused())
        for (const auto& key : fresh)
            run(key);
    schedule();
}

// Notifications ----------------------------------------------------------------------------------

void WatchSources::notified(const QString& name, const Values& data)
{
    const std::string text = name.toStdString();
    // Every installed watch of that name gets the notification.
    std::vector<std::pair<spec::Watch, NotificationWatch>> matching;
    for (const auto& [watch, installed] : m_notifications)
        if (std::get<spec::Watch::Notification>(watch.payload).name == text)
            matching.emplace_back(watch, installed);
    for (const auto& [watch, installed] : matching) {
        Values payload = data;
        payload.insert_or_assign("notification", JSONValue(text));
        set(installed.as, JSONValue(payload));
        if (installed.enrich)
            enrich(installed.as, payload, installed.folder / *installed.enrich, installed.folder);
        if (installed.refresh)
            run(*installed.refresh);
    }
}

void WatchSources::enrich(const std::string& key, Values payload, const std::filesystem::path& script, const std::filesystem::path& folder)
{
    const std::string cacheKey = JSONValue(payload).write().value_or("");
    if (const auto found = m_enrichedIndex.find(cacheKey); found != m_enrichedIndex.end()) {
        m_enriched.splice(m_enriched.end(), m_enriched, found->second);
        Values enriched = payload;
        for (const auto& [member, value] : found->second->second)
            enriched.insert_or_assign(member, value);
        set(key, JSONValue(std::move(enriched)));
        return;
    }
    runEnrichment(key, std::move(payload), cacheKey, script, folder);
}

QCoro::Task<> WatchSources::runEnrichment(std::string key, Values payload, std::string cacheKey, std::filesystem::path script,
                                          std::filesystem::path folder)
{
    QPointer<WatchSources> self(this);
    auto result = co_await m_runner->run(script, folder, ScriptRunner::environment(payload), nullptr);
    if (!self || result.status != 0)
        co_return;
    auto answer = ScriptRunner::jsonResult(result.stdout);
    if (!answer)
        co_return;
    if (!m_enrichedIndex.count(cacheKey)) {
        m_enriched.emplace_back(cacheKey, *answer);
        m_enrichedIndex[cacheKey] = std::prev(m_enriched.end());
        if (m_enriched.size() > enrichmentCacheSize) {
            m_enrichedIndex.erase(m_enriched.front().first);
            m_enriched.pop_front();
        }
    }
    // A newer notification replaced this one meanwhile: the answer is kept for later only.
    const auto current = m_values.find(key);
    if (current == m_values.end() || current->second != JSONValue(payload))
        co_return;
    for (auto& [member, value] : *answer)
        payload.insert_or_assign(member, std::move(value));
    set(key, JSONValue(std::move(payload)));
}

// Events ------------------------------------------------------------------------------------------

void WatchSources::pause(const std::string& reason, bool holds)
{
    const bool was = paused();
    if (holds)
        m_pauses.insert(reason);
    else
        m_pauses.erase(reason);
    if (paused() == was)
        return;
    if (!paused()) {
        const auto keys = m_needed;
        for (const auto& [key, onScreen] : keys)
            run(key);
    }
    schedule();
}

void WatchSources::runEvent(spec::Watch::Event::Kind kind)
{
    std::vector<std::string> keys;
    for (const auto& [key, onScreen] : m_needed) {
        const auto script = m_scripts.find(key);
        if (script == m_scripts.end())
            continue;
        if (std::any_of(script->second.events.begin(), script->second.events.end(),
                        [kind](const spec::Watch::Event& event) { return event.kind == kind; }))
            keys.push_back(key);
    }
    for (const auto& key : keys)
        run(key);
}

std::optional<bool> WatchSources::clipboardMayBeRead() const
{
    // Nothing judges the copies: none may be read.
    if (!m_facilities.clipboard || !m_facilities.clipboardMayBeRead)
        return false;
    return m_facilities.clipboardMayBeRead(m_facilities.clipboard->current().changeCount);
}

void WatchSources::clipboardJudged(std::uint64_t changeCount)
{
    if (m_facilities.clipboard && m_facilities.clipboard->current().changeCount == changeCount)
        settleClipboard();
}

void WatchSources::settleClipboard()
{
    const auto mayBeRead = clipboardMayBeRead();
    if (!mayBeRead)
        return;
    // A copy that may not be read runs no clipboard watch: it would only read it.
    if (std::exchange(m_clipboardEventWaits, false) && *mayBeRead && !paused())
        runEvent(spec::Watch::Event::Kind::clipboard);
    for (const auto& key : std::exchange(m_awaitingJudgement, {}))
        run(key);
    schedule();
}

std::filesystem::path WatchSources::resolve(const std::string& path, const std::filesystem::path& storage)
{
    std::string expanded = path;
    if (!expanded.empty() && expanded[0] == '~') {
        const char* home = std::getenv("HOME");
        expanded = std::string(home ? home : "") + expanded.substr(1);
    }
    if (!expanded.empty() && expanded[0] == '/')
        return std::filesystem::path(expanded);
    return storage / path;
}

void WatchSources::listen()
{
    bool clipboard = false;
    std::set<std::string> folders;
    for (const auto& [key, onScreen] : m_needed) {
        const auto script = m_scripts.find(key);
        if (script == m_scripts.end())
            continue;
        for (const auto& event : script->second.events) {
            if (event.kind == spec::Watch::Event::Kind::clipboard)
                clipboard = true;
            else if (event.kind == spec::Watch::Event::Kind::file)
                folders.insert(resolve(event.path, script->second.storage).parent_path().string());
        }
    }
    if (clipboard && !m_listensToClipboard && m_facilities.clipboard)
        m_clipboardCount = m_facilities.clipboard->current().changeCount;
    m_listensToClipboard = clipboard;

    QStringList list;
    for (const auto& folder : folders)
        list << QString::fromStdString(folder);
    if (m_fileWatch && list == m_fileFolders)
        return;
    m_fileFolders = list;
    if (list.isEmpty() || !m_facilities.makeFolderWatcher) {
        m_fileWatch.reset();
        return;
    }
    for (const auto& folder : folders) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    m_fileWatch = m_facilities.makeFolderWatcher();
    if (!m_fileWatch)
        return;
    connect(m_fileWatch.get(), &platform::FolderWatcher::changed, this, &WatchSources::filesChanged);
    m_fileWatch->watch(list);
}

void WatchSources::filesChanged(const QStringList& paths)
{
    if (paused())
        return;
    std::set<std::string> changed;
    for (const auto& path : paths)
        changed.insert(canonicalText(path.toStdString()));
    std::vector<std::string> keys;
    for (const auto& [key, onScreen] : m_needed) {
        const auto script = m_scripts.find(key);
        if (script == m_scripts.end())
            continue;
        for (const auto& event : script->second.events) {
            if (event.kind == spec::Watch::Event::Kind::file
                && changed.count(canonicalText(resolve(event.path, script->second.storage)))) {
                keys.push_back(key);
                break;
            }
        }
    }
    for (const auto& key : keys)
        run(key);
}

// Polling ------------------------------------------------------------------------------------------

std::optional<double> WatchSources::interval(const std::string& key) const
{
    const auto script = m_scripts.find(key);
    const auto needed = m_needed.find(key);
    if (script == m_scripts.end() || !script->second.every || needed == m_needed.end())
        return std::nullopt;
    const auto unchanged = m_unchangedRuns.find(key);
    const bool lowPower = m_facilities.power && m_facilities.power->lowPower();
    const bool onBattery = m_facilities.power && m_facilities.power->onBattery();
    double idle = 0;
    if (m_facilities.idle)
        idle = m_facilities.idle->secondsSinceLastInput().value_or(0);
    return spec::pollInterval(*script->second.every, needed->second, unchanged == m_unchangedRuns.end() ? 0 : unchanged->second,
                              lowPower, onBattery, idle);
}

std::optional<std::chrono::milliseconds> WatchSources::dueTime(const std::string& key) const
{
    const auto seconds = interval(key);
    if (!seconds)
        return std::nullopt;
    const auto last = m_lastRun.find(key);
    const auto step = std::chrono::milliseconds(static_cast<std::int64_t>(*seconds * 1000.0));
    if (last == m_lastRun.end())
        return std::chrono::milliseconds::min();
    return last->second + step;
}

void WatchSources::schedule()
{
    if (m_timer) {
        m_scheduler->cancel(m_timer);
        m_timer = 0;
    }
    if (paused() || m_stopped)
        return;
    std::optional<std::chrono::milliseconds> earliest;
    for (const auto& [key, onScreen] : m_needed) {
        // A running script is planned again when it ends, one waiting for the clipboard's
        // judgement once it comes; neither is polled for meanwhile.
        if (m_running.count(key) || m_awaitingJudgement.count(key))
            continue;
        if (const auto due = dueTime(key); due && (!earliest || *due < *earliest))
            earliest = due;
    }
    if (!earliest)
        return;
    const auto now = m_scheduler->now();
    const auto delay = std::max(*earliest == std::chrono::milliseconds::min() ? 0ms : *earliest - now, 50ms);
    QPointer<WatchSources> self(this);
    m_timer = m_scheduler->after(delay, [self] {
        if (!self)
            return;
        self->m_timer = 0;
        self->tick();
    });
}

void WatchSources::tick()
{
    // What falls due within a quarter of its interval runs now as well: the watches that share a
    // wake-up keep sharing it instead of each waking the application on its own.
    const auto now = m_scheduler->now();
    std::vector<std::string> due;
    for (const auto& [key, onScreen] : m_needed) {
        const auto time = dueTime(key);
        if (!time)
            continue;
        const auto step = std::chrono::milliseconds(static_cast<std::int64_t>(interval(key).value_or(0) * 1000.0));
        if (*time <= now + std::max(std::chrono::milliseconds(500), step / 4))
            due.push_back(key);
    }
    for (const auto& key : due)
        run(key);
    schedule();
}

void WatchSources::run(const std::string& key)
{
    const auto script = m_scripts.find(key);
    if (m_stopped || script == m_scripts.end())
        return;
    if (m_running.count(key)) {
        m_again.insert(key);
        return;
    }
    const auto& events = script->second.events;
    bool withoutDisplay = false;
    if (std::any_of(events.begin(), events.end(), [](const spec::Watch::Event& event) { return event.kind == spec::Watch::Event::Kind::clipboard; })) {
        const auto mayBeRead = clipboardMayBeRead();
        if (!mayBeRead) {
            m_awaitingJudgement.insert(key);
            return;
        }
        // It still shows what it kept (after a clear, say), without reaching the clipboard.
        withoutDisplay = !*mayBeRead;
    }
    m_running.insert(key);
    m_lastRun[key] = m_scheduler->now();
    runScript(key, script->second, withoutDisplay);
}

QCoro::Task<> WatchSources::runScript(std::string key, Script script, bool withoutDisplay)
{
    QPointer<WatchSources> self(this);
    std::map<std::string, std::string> environment;
    if (withoutDisplay)
        environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    auto result = co_await m_runner->run(script.file, script.dir, std::move(environment), nullptr);
    if (!self)
        co_return;
    m_running.erase(key);
    std::optional<JSONValue> value;
    if (result.status == 0)
        if (auto answer = ScriptRunner::jsonResult(result.stdout))
            value = JSONValue(std::move(*answer));
    const int before = m_unchangedRuns[key];
    const auto stored = m_values.find(key);
    const bool fresh = value && (stored == m_values.end() || stored->second != *value);
    m_unchangedRuns[key] = fresh ? 0 : before + 1;
    if (value)
        set(key, std::move(*value));
    // Paused meanwhile, it runs anyway once the pause ends.
    if (m_again.erase(key) && !paused())
        run(key);
    schedule();
}

} // namespace tessellon::widgets

#include "moc_WatchSources.cpp"
