// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/NextMeeting.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "TessellonCore/JSONValue.h"

#include <QObject>
#include <QTimer>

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

// The events of iCalendar files that overlap [from, to) (ms since 1970 UTC), recurring events
// expanded, changed instances taken from their own entries and cancelled ones left out. Files are
// every regular ".ics" file below the folders. `me` names the user (login and full name) for
// telling declined invitations. Pure but for reading the files; any thread may call it.
std::vector<spec::CalendarEvent> readCalendars(const std::vector<std::filesystem::path>& folders, std::int64_t from,
                                               std::int64_t to, const std::vector<std::string>& me);

// The next meeting for one calendar watch: read from the calendar folders at once, when their
// files change and every 30 seconds, off the main thread; the object goes to onChange on the
// main thread. Without a readable calendar folder the object is a note that says where
// calendars are read from.
class CalendarSource : public QObject {
    Q_OBJECT

public:
    using OnChange = std::function<void(core::JSONValue::Object)>;

    CalendarSource(std::vector<std::filesystem::path> folders, OnChange onChange,
                   std::unique_ptr<platform::FolderWatcher> watcher, QObject* parent = nullptr);
    ~CalendarSource() override;

    // Evolution's local calendars and the folder calendar tools such as vdirsyncer fill.
    static std::vector<std::filesystem::path> defaultFolders();
    // The setting that names other folders (a list of paths).
    static constexpr const char* foldersKey = "calendarFolders";

    void read();

private:
    std::vector<std::filesystem::path> m_folders;
    OnChange m_onChange;
    std::unique_ptr<platform::FolderWatcher> m_watcher;
    QTimer m_timer;
    std::uint64_t m_generation = 0;
};

} // namespace tessellon::widgets
