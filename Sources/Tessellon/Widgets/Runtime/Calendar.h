// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/NextMeeting.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "TessellonCore/JSONValue.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::platform {
class FolderWatcher;
}

namespace tessellon::widgets {

// What one read of the calendar files may cost. Files come from anywhere (a subscribed feed, a
// shared .ics), so a rule that recurs every second since 1970, one that never occurs or a
// description of megabytes must not cost minutes or gigabytes: recurrences are walked from the
// window's start where the rule allows it, every day and time a rule's walk looks at is a step,
// and every walk, every event's instances and every text is capped. A rule out of steps stops
// alone: the events after it are still read. The time is a backstop only.
struct CalendarLimits {
    std::size_t instancesPerEvent = 500;
    std::size_t instances = 20'000;      // in one read, over every file
    std::size_t stepsPerRule = 200'000;  // the walk of one rule (a rule with a count walks from its start)
    std::size_t steps = 10'000'000;      // every rule's walk in one read; events without a rule are still read
    std::chrono::milliseconds time{10'000}; // one read's time; the files and events after it go unread
    std::size_t titleBytes = 256;
    std::size_t locationBytes = 1024;
    std::size_t urlBytes = 2048;
    std::size_t notesBytes = 2048; // searched for a call's link only
};

// What one read's rules cost, in steps.
struct CalendarReadCost {
    std::size_t steps = 0;
    std::size_t mostByOneRule = 0;
};

// The colour of an event without a colour of its own, in a calendar without one.
inline constexpr const char* defaultCalendarColor = "#8E8E93";

// The events of iCalendar files that overlap [from, to) (ms since 1970 UTC), recurring events
// expanded, changed instances taken from their own entries and cancelled ones left out. Files are
// every regular ".ics" file below the folders. `me` names the user (login and full name) for
// telling declined invitations. An event's colour is its own, else its calendar's (the file's
// calendar, a vdir's "color" file, Evolution's source), else defaultCalendarColor. Within the
// limits; `cancelled`, when given, ends the read early; `cost`, when given, receives what the
// rules cost. Pure but for reading the files; any thread may call it.
std::vector<spec::CalendarEvent> readCalendars(const std::vector<std::filesystem::path>& folders, std::int64_t from,
                                               std::int64_t to, const std::vector<std::string>& me,
                                               const CalendarLimits& limits = {},
                                               const std::atomic<bool>* cancelled = nullptr, CalendarReadCost* cost = nullptr);

// The next meeting for one calendar watch: read from the calendar folders at once, when their
// files change and every 30 seconds, on a worker thread; a read never starts while
// one runs (a request meanwhile reads once more when it ends). The object goes to onChange on the
// main thread. Without a readable calendar folder the object is a note that says where calendars
// are read from. Destroying the source cancels a read under way
// without waiting for it (the reader must not need the source). Main thread.
class CalendarSource : public QObject {
    Q_OBJECT

public:
    using OnChange = std::function<void(core::JSONValue::Object)>;
    // Reads the next meeting's object for `now` (ms since 1970); runs on the worker thread.
    using Reader = std::function<core::JSONValue::Object(const std::vector<std::filesystem::path>& folders, std::int64_t now,
                                                         const std::atomic<bool>& cancelled)>;

    // `reader` may be empty for the calendar files as readCalendars reads them.
    CalendarSource(std::vector<std::filesystem::path> folders, OnChange onChange,
                   std::unique_ptr<platform::FolderWatcher> watcher, Reader reader = {}, QObject* parent = nullptr);
    ~CalendarSource() override;

    // Evolution's local calendars and the folder calendar tools such as vdirsyncer fill.
    static std::vector<std::filesystem::path> defaultFolders();
    // The setting that names other folders (a list of paths).
    static constexpr const char* foldersKey = "calendarFolders";

    void read();
    // Whether a read is under way on the worker.
    bool isReading() const { return m_reading; }

private:
    std::vector<std::filesystem::path> m_folders;
    OnChange m_onChange;
    std::unique_ptr<platform::FolderWatcher> m_watcher;
    Reader m_reader;
    QTimer m_timer;
    bool m_reading = false;
    bool m_readAgain = false;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace tessellon::widgets
