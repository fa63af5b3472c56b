// SPDX-License-Identifier: MIT
#pragma once

#include "Recorder/AccessibilityWorker.h"
#include "Recorder/BrowserSource.h"
#include "Recorder/CopiedTexts.h"
#include "Recorder/DesktopSources.h"
#include "Recorder/InputSource.h"
#include "Recorder/Recorder.h"
#include "Recorder/WindowSource.h"
#include "Platform/WindowTracker.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>

namespace tessellon::platform {
class ApplicationIds;
class Applications;
class Clipboard;
class Defaults;
class IdleTime;
class KeyTap;
class PointerWatch;
class Session;
class SyntheticMarker;
class WindowTracker;
} // namespace tessellon::platform

namespace tessellon::recorder {

// The platform parts the recording listens to; all must outlive the recording.
struct RecordingPlatform {
    platform::KeyTap& keys;
    platform::PointerWatch& pointer;
    platform::IdleTime& idle;
    platform::Clipboard& clipboard;
    platform::WindowTracker& windows;
    platform::Session& session;
    const platform::Applications* applications = nullptr; // names of launched and quit applications
    const platform::SyntheticMarker* marker = nullptr;    // our own synthetic input, not recorded
    // Makes the accessibility used for click targets and browser addresses, on a thread of the
    // recording's own (AT-SPI: [] { return std::make_unique<platform::AtspiAccessibility>(); }).
    AccessibilityWorker::Factory accessibility;
    // The installed applications, by which the private list names applications however a
    // window's id was resolved; without them the list is compared with ids only. With
    // `applications` too, they are read again whenever the application list changes.
    const platform::ApplicationIds* applicationIds = nullptr;
};

// How often the recording looks; the defaults are the application's, tests and tools shorten them.
struct RecordingTimes {
    double idleThresholdSeconds = 120;
    double idlePollSeconds = 5;
    int heartbeatMs = 3600 * 1000;
};

// The activity recording of the application: the recorder, its sources and the handlers that
// turn the sources' reports into events, with the front application's context. The composition
// root makes one, at launch, after the data folder is prepared:
//
//     recorder::ActivityRecording recording(
//         {keyTap, pointerWatch, idleTime, clipboard, windowTracker, session, &applications, &marker,
//          [] { return std::make_unique<platform::AtspiAccessibility>(); }},
//         defaults, core::DataPaths::database());   // throws core::StoreError: "can't open its database"
//     recording.start(version, accessibilityTrusted);   // records "recorder.start"
//     ...
//     recording.stop();                                 // at termination: "recorder.stop", written at once
//
// The settings "privateApps", "privateSites" and "recordsActivity" are read at start and
// followed when they change. The screen-text source plugs in through allowedContext(),
// recordShot() and onContextChanged. Main thread only.
class ActivityRecording : public QObject {
    Q_OBJECT

public:
    ActivityRecording(RecordingPlatform platform, platform::Defaults& defaults, const std::filesystem::path& database,
        QObject* parent = nullptr);
    // For tests and tools: over a writer of one's own (a failing one, say).
    ActivityRecording(RecordingPlatform platform, platform::Defaults& defaults, Recorder::Writer writer,
        const std::filesystem::path& database, QObject* parent = nullptr);
    ~ActivityRecording() override;

    // Before start().
    void setTimes(const RecordingTimes& times) { m_times = times; }
    // The launch: settings, sources, the front application, "recorder.start", the hourly
    // heartbeat, retention now and daily, the one-time redaction of stored secrets.
    void start(const std::string& version, bool accessibility);
    // Termination: closes open bursts, records "recorder.stop" and writes everything before it returns.
    void stop();
    // Before statistics read the activity: closes open bursts and writes everything now.
    void flush();

    Recorder& recorder() { return *m_recorder; }
    const Recorder& recorder() const { return *m_recorder; }
    InputSource& input() { return *m_input; }
    // The last change of the clipboard handed to the recording; 0 before the sources start.
    quint64 clipboardChangeHandled() const;
    // Whether others (the widgets) may read what that change of the clipboard put there: only a
    // copy whose source is known and not private, unmarked, whose text is not withheld (never the
    // one on the clipboard at start). None until the change is judged, or when it is no longer
    // the last one judged.
    std::optional<bool> copyMayBeRead(quint64 changeCount) const;
    bool isAway() const { return m_away; }

    // "ok", "no_permission" or "error" per source, for the heartbeat.
    std::map<std::string, std::string> sourceStatus() const;
    // Our island took the keyboard (`panel`, one of our own windows, which the window manager never
    // names as the front one): what is typed and copied from now on is the island's, until it gives
    // the keyboard back (none) and the window manager's front window counts again. Called the
    // moment the keyboard moves, before the keys typed next are heard.
    void setTypingInOwnPanel(std::optional<platform::WindowInfo> panel);

    // The permission check: restarts the input listeners when they stopped and records a
    // heartbeat when a source's state changed (never otherwise).
    void checkSources();
    // The accessibility was granted or withdrawn (the shell follows it): the front application is
    // adopted again, or window tracking stops; then a heartbeat is recorded. Before start() it only
    // sets what the window source's status says.
    void accessibilityChanged(bool granted);

    // Screen-text source: the context it may read now (none while off, private, away or while
    // the front window shows a secrets file or a browser whose state cannot be read), and its readings.
    std::optional<Context> allowedContext() const;
    // Records a reading taken in `context`, unless another context is in front by now.
    void recordShot(std::int64_t ts, const Context& context, const std::string& reason, const std::string& text);
    // Called with "switch" or "return" when the screen-text source should read the front window again.
    std::function<void(const std::string& reason)> onContextChanged;
    // The widget side: the front address and application (both none while private).
    std::function<void(const std::optional<std::string>& url, const std::optional<std::string>& app)> onWidgetContext;
    // The widget runtime's usage log.
    void logWidgetUsage(const std::string& widget, const std::string& name, const std::map<std::string, std::string>& fields);
    // For the widget controller: the front window described for the agent; none while private.
    std::optional<std::string> frontDescription() const;
    bool frontShowsSecrets() const;

signals:
    // A change of the clipboard was judged (see copyMayBeRead).
    void copyJudged(quint64 changeCount, bool mayBeRead);

private:
    void build(RecordingPlatform platform, Recorder::Writer writer, const std::filesystem::path& database);
    void readSettings();
    void handleInput(InputSource::Activity&& activity);
    // Tells the pointer listener whose elements a click may ask for now (none while private).
    void publishTargetPid();
    void handleWindow(const WindowSource::Change& change);
    void handleCopy(const ClipboardSource::Copy& copy);
    void handleSignal(const WorkspaceSource::Signal& signal);
    void handleIdle(const IdleSource::Change& change);
    void adopt(const RunningApp& app);
    void adoptFront();
    // The application the keys go to: our island's while it has them, else the front one.
    std::optional<RunningApp> typingFront() const;
    void activate(const RunningApp& app);
    void deactivate();
    // While our island has the keyboard: the context names its window.
    void followOwnPanel();
    void lookUpURL(std::function<void()> then = {});
    void updateWidgetContext();
    void contextChanged(const char* reason);
    // The desktop entries were read again: the front window is judged again when its application
    // is now another family of browser, or listed otherwise.
    void entriesChanged();
    bool isTerminal() const;

    RecordingPlatform m_platform;
    RecordingTimes m_times;
    platform::Defaults& m_defaults;
    std::filesystem::path m_database;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<AccessibilityWorker> m_accessibility;
    std::unique_ptr<InputSource> m_input;
    std::unique_ptr<WindowSource> m_windows;
    std::unique_ptr<BrowserSource> m_browser;
    std::unique_ptr<ClipboardSource> m_clipboard;
    std::unique_ptr<WorkspaceSource> m_workspace;
    std::unique_ptr<IdleSource> m_idle;
    std::optional<RunningApp> m_front;
    std::optional<platform::WindowInfo> m_ownPanel; // our island while it has the keyboard
    // How the front application was judged when it was adopted.
    int m_frontFamily = 0;
    bool m_frontListed = false;
    std::uint64_t m_entriesListener = 0;
    bool m_away = false;
    bool m_started = false;
    bool m_accessibilityGranted = true;
    std::optional<std::string> m_lastCopyApp;
    CopiedTexts m_copiedTexts; // for this session only
    // The last change of the clipboard judged, and whether others may read it.
    std::optional<std::pair<quint64, bool>> m_copyVerdict;
    std::set<std::string> m_upserted; // applications written to the applications table this run
    std::unordered_map<std::int32_t, std::size_t> m_processNames; // rows each process added to the applications table
    // The title last stored for the front window; none until one is (a new window).
    std::optional<std::optional<std::string>> m_titleStored;
    std::map<std::string, std::string> m_reportedStatus;
    // The click waiting for the element under it (at most one).
    // Read on the pointer listener's thread; 0: its clicks ask for no element.
    std::shared_ptr<std::atomic<qint64>> m_targetPid = std::make_shared<std::atomic<qint64>>(0);
    QTimer m_heartbeatTimer;
    QTimer m_dailyTimer;
    QTimer m_checkTimer;
    // The widgets hear of "nothing in front", and it is stored (from when it began), only when no
    // window follows it at once: a switch between windows passes through nothing on some window
    // managers.
    QTimer m_nothingInFront;
    std::int64_t m_nothingSince = 0;
};

} // namespace tessellon::recorder
