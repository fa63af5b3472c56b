// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Session.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tessellon::platform {
class Applications;
class Clipboard;
class IdleTime;
class WindowTracker;
struct WindowInfo;
} // namespace tessellon::platform

namespace tessellon::recorder {

// A running application as the window list shows it.
struct RunningApp {
    std::string id;                  // application id; empty when its window names none
    std::int32_t pid = 0;            // 0 when the window does not say
    std::optional<std::string> name; // from its desktop entry
    bool privateBrowsing = false;    // a browser whose every window is private (see WindowInfo)

    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

// The application id and name of this program's own windows.
inline constexpr const char* ownApplicationId = "sh.tessellon.Tessellon";
inline constexpr const char* ownApplicationName = "Tessellon";

// The application id of a window: this program's own for its windows, whatever their class says.
QString applicationIdOf(const platform::WindowInfo& window);

// The application behind a window.
RunningApp applicationOf(const platform::WindowInfo& window, const platform::Applications* applications);

// The ends of processes of the session, each told once: through a pidfd per process where the
// kernel has them (Linux 5.3), else by a look every 5 s while one is watched. Main thread only.
class ProcessEnds : public QObject {
    Q_OBJECT

public:
    explicit ProcessEnds(std::function<void(std::int32_t pid)> onEnd, QObject* parent = nullptr);
    ~ProcessEnds() override;

    // Whether the process exists (a zombie still does, until it is watched).
    static bool isRunning(std::int32_t pid);
    // Tells the end of the process once; at once (queued) when it has already ended.
    void watch(std::int32_t pid);
    bool isWatched(std::int32_t pid) const { return m_watched.count(pid) > 0; }

private:
    void ended(std::int32_t pid);
    void look();

    std::function<void(std::int32_t)> m_onEnd;
    std::map<std::int32_t, int> m_watched; // pid to its pidfd, -1 when looked at by the timer
    std::map<int, QObject*> m_notifiers;    // pidfd to its notifier
    QTimer m_look;
};

// Application activations (the front window's application changed), deactivation (no window
// has the focus), launches (an application's first window opened) and quits (its last window
// closed and its processes ended: an application that closes its windows and runs on has not
// quit), lock and unlock, sleep and wake. Main thread only; the platform parts must outlive it.
class WorkspaceSource : public QObject {
    Q_OBJECT

public:
    struct Activated { RunningApp app; };
    struct Deactivated {};
    struct Launched { RunningApp app; };
    struct Quit { RunningApp app; };
    struct Lock { std::string reason; };   // "lock" (screen locked) or "session" (session left)
    struct Unlock { std::string reason; };
    struct Sleep {};
    struct Wake {};
    // The front application's process turned out to run privately, or not (a browser profile read
    // after its window came to the front).
    struct PrivacyKnown { RunningApp app; };
    using Signal = std::variant<Activated, Deactivated, Launched, Quit, Lock, Unlock, Sleep, Wake, PrivacyKnown>;

    // `applications` may be null (no names then). Observation starts at once.
    WorkspaceSource(platform::WindowTracker& windows, platform::Session& session, const platform::Applications* applications,
        std::function<void(const Signal&)> onSignal, QObject* parent = nullptr);

    // The application of the front window; none when no window is in front.
    std::optional<RunningApp> frontApplication() const;

private:
    void frontChanged();
    void windowsChanged();
    void processEnded(std::int32_t pid);
    void quit(const std::string& id);
    void sessionChanged(platform::Session::Reason reason, bool holds);

    platform::WindowTracker& m_windows;
    const platform::Applications* m_applications;
    std::function<void(const Signal&)> m_onSignal;
    std::optional<RunningApp> m_front;
    // Running applications by id, with the processes of their windows (0: a window that names
    // none); those without a window run on until their processes end.
    std::map<std::string, std::set<std::int32_t>> m_running;
    std::set<std::string> m_withWindows;
    ProcessEnds m_ends;
};

// The user's idleness: `start` once the time since the last input reaches the threshold, `end`
// with the whole idle stretch once input comes back. Polls only as often as it can matter: while
// active, when the threshold could next be reached; while idle, every interval.
class IdleSource : public QObject {
    Q_OBJECT

public:
    struct Change {
        bool start = true;     // false: the end of the stretch
        std::int64_t ms = 0;   // idle so far (start) or the whole stretch (end)
    };

    IdleSource(platform::IdleTime& idle, double thresholdSeconds, double intervalSeconds, std::function<void(const Change&)> onChange,
        QObject* parent = nullptr);

    // Forgets the current idle stretch without reporting its end (lock and sleep end it).
    void clearIdleSince() { m_idleSince.reset(); }
    // One poll now (the timer calls it; tests may too).
    void poll();

private:
    platform::IdleTime& m_idle;
    double m_threshold;
    double m_interval;
    std::function<void(const Change&)> m_onChange;
    std::optional<std::int64_t> m_idleSince; // ms since 1970
    QTimer m_timer;
};

// Every change of the clipboard after creation: its formats, size and text (cut to 2000
// characters), and the application that owns it. A concealed copy (a password manager's) is
// reported without its text.
class ClipboardSource : public QObject {
    Q_OBJECT

public:
    struct Copy {
        std::vector<std::string> types;
        std::optional<std::string> text;
        std::int64_t bytes = 0;
        bool concealed = false;
        std::string applicationId; // the owner's, when it can be told
        std::int32_t pid = 0;      // the owner application's process; 0 when unknown
        bool privateBrowsing = false; // its window is private by its process
        bool fromManager = false;     // a clipboard manager offers it again: not its source
    };

    static constexpr std::size_t maxTextCharacters = 2000;

    ClipboardSource(platform::Clipboard& clipboard, std::function<void(const Copy&)> onCopy, QObject* parent = nullptr);

    // The last change handed on.
    quint64 changeCount() const { return m_changeCount; }

private:
    void changed();

    platform::Clipboard& m_clipboard;
    std::function<void(const Copy&)> m_onCopy;
    quint64 m_changeCount = 0;
};

} // namespace tessellon::recorder
