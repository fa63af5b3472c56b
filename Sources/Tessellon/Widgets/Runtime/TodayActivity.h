// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"
#include "TessellonCore/JSONValue.h"

#include <QFuture>
#include <QThreadPool>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessellon::core {
class EventStore;
}

namespace tessellon::widgets {

// How the user's day is going, for widgets: time active today, the current focus stretch, the
// front application, the top three applications and the switches. Reads the activity database
// on a thread of its own, fetching only rows newer than the last one it holds, and starts over
// at local midnight. Calls are served one at a time.
class TodayActivity {
public:
    using Clock = std::function<std::int64_t()>; // wall clock, ms since 1970

    explicit TodayActivity(std::filesystem::path database, Clock now = {});
    ~TodayActivity();

    // The seven figures, or none when the database cannot be opened or read.
    QFuture<std::optional<core::JSONValue::Object>> activity();

    // The work of activity() on the calling thread.
    std::optional<core::JSONValue::Object> compute();

    static constexpr std::int64_t focusGapMs = 5000;

private:
    std::filesystem::path m_database;
    Clock m_now;
    QThreadPool m_thread; // one thread: calls run in order
    std::unique_ptr<core::EventStore> m_store;
    std::int64_t m_midnight = 0;
    std::vector<core::Event> m_events;
    std::int64_t m_lastID = 0;
};

} // namespace tessellon::widgets
