// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/TodayActivity.h"

#include "TessellonCore/ActivitySpan.h"
#include "TessellonCore/Duration.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Stats.h"

#include <QtConcurrent/QtConcurrentRun>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

std::int64_t wallClock()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<icu::Calendar> localCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::detectHostTimeZone(), status));
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::int64_t startOfDay(icu::Calendar& calendar, std::int64_t now)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(static_cast<UDate>(now), status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate start = calendar.getTime(status);
    return U_SUCCESS(status) ? static_cast<std::int64_t>(start) : now - now % 86'400'000;
}

} // namespace

TodayActivity::TodayActivity(std::filesystem::path database, Clock now)
    : m_database(std::move(database))
    , m_now(now ? std::move(now) : Clock(wallClock))
{
    m_thread.setMaxThreadCount(1);
    // Asked at least every 30 s: its one thread stays, rather than being made again for each answer.
    m_thread.setExpiryTimeout(-1);
}

TodayActivity::~TodayActivity()
{
    m_thread.waitForDone();
}

QFuture<std::optional<JSONValue::Object>> TodayActivity::activity()
{
    return QtConcurrent::run(&m_thread, [this] { return compute(); });
}

std::optional<JSONValue::Object> TodayActivity::compute()
{
    const std::int64_t now = m_now();
    auto calendar = localCalendar();
    if (!calendar)
        return std::nullopt;
    const std::int64_t midnight = startOfDay(*calendar, now);
    if (midnight != m_midnight) {
        m_midnight = midnight;
        m_events.clear();
        m_lastID = 0;
    }
    std::unique_ptr<core::EventStore> opened;
    core::EventStore* store = m_store.get();
    if (!store) {
        try {
            opened = std::make_unique<core::EventStore>(m_database, core::EventStore::ReadOnly{});
        } catch (const std::exception&) {
            return std::nullopt;
        }
        store = opened.get();
    }
    // The new rows go straight behind the ones held; a read that fails takes back what it added.
    const std::size_t held = m_events.size();
    const std::int64_t lastHeld = m_events.empty() ? std::numeric_limits<std::int64_t>::min() : m_events.back().ts;
    std::int64_t lastID = m_lastID;
    try {
        store->forEachEvent(m_midnight, std::numeric_limits<std::int64_t>::max(), core::Stats::payloadKinds,
            [&](const core::Event& event) {
                m_events.push_back(event);
                lastID = std::max(lastID, event.id.value_or(0));
            },
            m_lastID);
    } catch (const std::exception&) {
        m_events.resize(held);
        return std::nullopt;
    }
    if (opened)
        m_store = std::move(opened);
    m_lastID = lastID;

    const std::int64_t firstNew = m_events.size() == held ? std::numeric_limits<std::int64_t>::max() : m_events[held].ts;
    if (firstNew < lastHeld)
        std::stable_sort(m_events.begin(), m_events.end(), [](const core::Event& a, const core::Event& b) {
            return a.ts != b.ts ? a.ts < b.ts : a.id.value_or(0) < b.id.value_or(0);
        });

    // One walk over the events held, none of them copied.
    core::StatsBuilder statsBuilder(*calendar);
    core::SpanBuilder spanBuilder;
    for (const auto& event : m_events) {
        if (event.ts <= now) {
            statsBuilder.add(event);
            spanBuilder.add(event);
        }
    }
    const auto stats = std::move(statsBuilder).finish(now);
    core::EventStore::AppNames names;
    try {
        names = m_store->appNames();
    } catch (const std::exception&) {
    }
    auto nameOf = [&](const std::string& bundle) {
        const auto found = names.find(bundle);
        return found != names.end() ? found->second : bundle;
    };
    const auto spans = std::move(spanBuilder).finish(now);

    std::int64_t focus = 0;
    if (!spans.empty() && now - spans.back().end < focusGapMs) {
        std::int64_t start = spans.back().start;
        for (std::size_t i = spans.size() - 1; i > 0; --i) {
            const auto& earlier = spans[i - 1];
            if (earlier.appBundle != spans.back().appBundle || earlier.end != spans[i].start)
                break;
            start = earlier.start;
        }
        focus = now - start;
    }

    std::vector<std::pair<std::string, std::int64_t>> apps(stats.timePerApp.begin(), stats.timePerApp.end());
    // Equal times break by name, then by identifier, so the text never flickers.
    std::sort(apps.begin(), apps.end(), [&](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        const auto nameA = nameOf(a.first), nameB = nameOf(b.first);
        return nameA != nameB ? nameA < nameB : a.first < b.first;
    });
    std::string top;
    for (std::size_t i = 0; i < apps.size() && i < 3; ++i) {
        if (!top.empty())
            top += " \xC2\xB7 ";
        top += nameOf(apps[i].first) + " " + core::formatDuration(apps[i].second);
    }
    std::string front;
    if (!spans.empty() && spans.back().appBundle)
        front = nameOf(*spans.back().appBundle);

    return JSONValue::Object{
        {"today", JSONValue(core::formatDuration(stats.activeMs))},
        {"today_minutes", JSONValue(stats.activeMs / 60'000)},
        {"focus", JSONValue(core::formatDuration(focus))},
        {"focus_minutes", JSONValue(focus / 60'000)},
        {"app_name", JSONValue(front)},
        {"top", JSONValue(top)},
        {"switches", JSONValue(stats.switches)},
    };
}

} // namespace tessellon::widgets
