// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/DayTimelineFigures.h"
#include "TessellonCore/RangeStats.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tessellon::stats {

// The days the overview reads, from one instant in one calendar.
struct OverviewRange {
    std::int64_t today = 0;    // the start of the calendar day holding the instant
    std::int64_t tomorrow = 0; // one calendar day later
    std::int64_t yearStart = 0; // the start of the week 52 weeks before the week holding today

    friend bool operator==(const OverviewRange&, const OverviewRange&) = default;
};

// The figures of the Activity page: today's statistics, spans and application names, and the active
// time of every day from the start of the week 52 weeks back until today. A reload first has the
// recorder write out its buffer and waits (without blocking) until that write is done, then runs
// both queries one after the other on a thread of its own, each on its own connection. A query that
// fails leaves its figures as they were and its text in error(). Only the latest reload publishes:
// one started before midnight never overwrites one started after it. Main thread only; the
// destructor waits for the running load.
class OverviewModel : public QObject {
    Q_OBJECT

public:
    using TodayLoader = std::function<core::RangeStats(std::int64_t from, std::int64_t to, const icu::Calendar&)>;
    using DaysLoader = std::function<std::vector<core::DayTotal>(std::int64_t from, std::int64_t to, const icu::Calendar&)>;
    using Clock = std::function<std::int64_t()>; // wall clock, ms since 1970
    // Writes out what the recorder holds and calls `done` on the main thread once it is stored
    // (or failed); `done` may come at once.
    using Flush = std::function<void(std::function<void()> done)>;

    // Over the activity database of the data folder and the system clock.
    explicit OverviewModel(QObject* parent = nullptr);
    // Throwing loaders are swallowed; they run on the model's load thread.
    OverviewModel(TodayLoader today, DaysLoader days, Clock now, QObject* parent = nullptr);
    ~OverviewModel() override;

    // Loaders over their own connection to `database` per call, counting up to `now()`, with a cache
    // of finished days of their own.
    static std::pair<TodayLoader, DaysLoader> storeLoaders(std::filesystem::path database, Clock now);

    static OverviewRange range(std::int64_t now, const icu::Calendar& calendar);

    const core::Stats& today() const { return m_today.stats; }
    const std::vector<core::ActivitySpan>& spans() const { return m_today.spans; }
    // Today's spans as the timeline's blocks, made with them on the load thread.
    const std::vector<DayBlock>& blocks() const { return m_blocks; }
    const std::vector<core::DayTotal>& days() const { return m_days; }
    const core::EventStore::AppNames& names() const { return m_today.names; }
    std::int64_t now() const { return m_now(); }
    // Today's figures, and the year's, have come in at least once: until then they are no figures.
    bool hasToday() const { return m_hasToday; }
    bool hasDays() const { return m_hasDays; }
    // The text of the last failed query, until a reload succeeds.
    const std::optional<QString>& error() const { return m_error; }
    // What a view shows in place of today's (or the year's) figures until they come in: that they
    // are loading, or that they could not be read. None once they are there.
    std::optional<QString> placeholder(bool days = false) const;

    // "Private" for the private bucket, else the stored name, else the key itself.
    QString name(std::string_view app) const;

    // Nothing happens at first; the shell sets the recorder's flush.
    void setFlush(Flush flush);

    // Flushes, then loads today and the year; returns at once.
    void reload();

signals:
    // today, spans, blocks and names were replaced together.
    void todayChanged();
    void daysChanged();
    void errorChanged();

private:
    struct Outcome;
    void start(std::uint64_t generation, OverviewRange range, std::shared_ptr<icu::Calendar> calendar);
    void finish(std::uint64_t generation, Outcome outcome);

    TodayLoader m_loadToday;
    DaysLoader m_loadDays;
    Clock m_now;
    Flush m_flush;
    core::RangeStats m_today;
    std::vector<DayBlock> m_blocks;
    std::vector<core::DayTotal> m_days;
    bool m_hasToday = false;
    bool m_hasDays = false;
    std::optional<QString> m_error;
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    QThreadPool m_loads; // one thread, idle threads end: nothing runs at rest
};

} // namespace tessellon::stats
