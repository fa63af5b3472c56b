// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Watch.h"
#include "IslandSpec/WatchPlan.h"
#include "Tessellon/Widgets/Runtime/Scheduler.h"
#include "TessellonCore/JSONValue.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessellon::platform {
class Clipboard;
class FolderWatcher;
class IdleTime;
class Notifications;
class Power;
class Session;
class WindowTracker;
} // namespace tessellon::platform

namespace tessellon::widgets {

class ScriptRunner;

// What the watch sources follow; every member may be missing (that source then stays quiet).
struct WatchFacilities {
    platform::Notifications* notifications = nullptr;
    platform::Session* session = nullptr;
    platform::Power* power = nullptr;
    const platform::IdleTime* idle = nullptr;
    platform::Clipboard* clipboard = nullptr;
    platform::WindowTracker* windows = nullptr;
    // Whether widgets may read what the clipboard change with that count put there (a private
    // window's copy may not); none until it is judged. Without it no clipboard watch reads the
    // clipboard.
    std::function<std::optional<bool>(std::uint64_t changeCount)> clipboardMayBeRead;
    std::function<std::unique_ptr<platform::FolderWatcher>()> makeFolderWatcher;
    // A calendar source for one output key, calling back with the next meeting's object.
    std::function<std::shared_ptr<QObject>(std::function<void(core::JSONValue::Object)> onChange)> makeCalendar;
};


// The live values of the loaded widgets' watches, by output key, laid over every widget's data:
// notifications (optionally enriched by a script), scripts run on a schedule and on events
// (clipboard, application switches, files) while a widget needs them, and the next meeting.
// Scripts pause while the session sleeps, is locked or is not in front. Main thread only.
class WatchSources : public QObject {
    Q_OBJECT

public:
    using Values = core::JSONValue::Object;
    using Watches = std::unordered_map<spec::Watch, std::filesystem::path>;

    using Facilities = WatchFacilities;

    explicit WatchSources(Facilities facilities = {}, std::unique_ptr<Scheduler> scheduler = nullptr, QObject* parent = nullptr);
    ~WatchSources() override;

    // The watches of the switched-on widgets, each with the folder of a widget declaring it.
    void update(Watches watches);
    // The watches needed now, each with whether the widget that reads it is on screen.
    void setNeeded(const std::vector<spec::NeededScript>& needed);
    // Starts the script watch with that output key now, unless it is running. A clipboard watch
    // waits for the judgement of the clipboard's copy, and runs without the display while the
    // clipboard holds one that may not be read.
    void run(const std::string& key);
    // The clipboard change with that count was judged: what waited for it goes on.
    void clipboardJudged(std::uint64_t changeCount);
    // The runner of every widget script, the runtime's actions' too.
    ScriptRunner& scripts() { return *m_runner; }
    // Quitting: no script starts any more and none is scheduled; the scripts under way end
    // within the deadline (see ScriptRunner::stop).
    void stop(std::chrono::milliseconds deadline);

    const Values& values() const { return m_values; }
    // Stores a value; tells onChange when it differs from the stored one.
    void set(const std::string& key, core::JSONValue value);
    std::function<void()> onChange = [] {};

    // For the runtime's tests and the watch plan's callers.
    const Watches& watches() const { return m_watches; }
    const std::map<std::string, bool>& needed() const { return m_needed; }
    bool paused() const { return !m_pauses.empty(); }
    // The key's current polling interval in seconds; none without a period or when not needed.
    std::optional<double> interval(const std::string& key) const;
    // Whether a schedule timer is armed.
    bool isScheduled() const { return m_timer != 0; }
    const std::set<std::string>& running() const { return m_running; }

    // The file a file event names: "~" is the home folder, a relative path lies in the
    // widget's storage folder.
    static std::filesystem::path resolve(const std::string& path, const std::filesystem::path& storage);

    static constexpr std::size_t enrichmentCacheSize = 256;

private:
    struct Script {
        spec::Watch watch;
        std::filesystem::path file;
        std::filesystem::path dir;
        std::filesystem::path storage;
        std::optional<double> every;
        std::vector<spec::Watch::Event> events;
    };
    struct NotificationWatch {
        std::string as;
        std::optional<std::string> enrich;
        std::optional<std::string> refresh;
        std::filesystem::path folder;
    };

    void pause(const std::string& reason, bool holds);
    void listen();
    void schedule();
    void tick();
    void runEvent(spec::Watch::Event::Kind kind);
    // Whether the clipboard's copy may be read; none while it is not judged.
    std::optional<bool> clipboardMayBeRead() const;
    void settleClipboard();
    void filesChanged(const QStringList& paths);
    void notified(const QString& name, const Values& data);
    void enrich(const std::string& key, Values payload, const std::filesystem::path& script, const std::filesystem::path& folder);
    QCoro::Task<> runScript(std::string key, Script script, bool withoutDisplay);
    QCoro::Task<> runEnrichment(std::string key, Values payload, std::string cacheKey, std::filesystem::path script,
                                std::filesystem::path folder);
    std::optional<std::chrono::milliseconds> dueTime(const std::string& key) const;

    Facilities m_facilities;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ScriptRunner> m_runner;
    bool m_stopped = false;
    Values m_values;
    Watches m_watches;
    std::unordered_map<spec::Watch, NotificationWatch> m_notifications;
    std::set<QString> m_observed; // notification names asked of the channel
    std::map<std::string, std::shared_ptr<QObject>> m_calendars;
    std::map<std::string, Script> m_scripts;
    std::map<std::string, bool> m_needed;
    std::set<std::string> m_running;
    // Asked to run while they ran: each runs once more when its run ends, since that run may have
    // read what changed before the change.
    std::set<std::string> m_again;
    std::map<std::string, std::chrono::milliseconds> m_lastRun;
    std::map<std::string, int> m_unchangedRuns;
    Scheduler::Handle m_timer = 0;
    std::set<std::string> m_pauses; // the reasons that hold now
    bool m_listensToClipboard = false;
    std::uint64_t m_clipboardCount = 0;
    // A clipboard change whose clipboard watches run once it is judged to be readable.
    bool m_clipboardEventWaits = false;
    // Clipboard watches asked to run before the clipboard's copy was judged.
    std::set<std::string> m_awaitingJudgement;
    QString m_frontApplication;
    std::unique_ptr<platform::FolderWatcher> m_fileWatch;
    QStringList m_fileFolders;
    // Enrichment answers by payload text, least recently used first out.
    std::list<std::pair<std::string, Values>> m_enriched;
    std::map<std::string, std::list<std::pair<std::string, Values>>::iterator> m_enrichedIndex;
};

} // namespace tessellon::widgets
