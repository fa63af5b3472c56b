// SPDX-License-Identifier: MIT
#pragma once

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
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::stats {

struct SessionLayout;

// What a view shows in place of figures that have not come in: that they are loading, or, after a
// failed load, that they could not be read. None once they are there.
std::optional<QString> figuresPlaceholder(bool hasFigures, bool failed);

// The statistics of one range of calendar days (one day, or the 7 or 30 days that end with `day`),
// loaded from the activity database off the main thread and published on it in one piece. Every
// change of `day` or `range` reloads, also to the same value. Loads run on a thread of the model's
// own, each on its own connection to the database; a reload supersedes the loads before it, which
// stop early or whose figures are dropped, so only the latest reload publishes and `loading` ends
// with it. Main thread only; the destructor stops the running load and waits for it.
class StatsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Range range READ range WRITE setRange NOTIFY rangeChanged)
    Q_PROPERTY(qint64 day READ day WRITE setDay NOTIFY dayChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum class Range { day, week, month };
    Q_ENUM(Range)

    using DayTotal = core::DayTotal;
    using Clock = std::function<std::int64_t()>; // wall clock, ms since 1970

    // What a load is asked for: the days from `from` until `to` (ms since 1970) in `calendar`.
    // `cancelled` tells whether a newer reload has made the load useless.
    struct LoadRequest {
        std::int64_t from = 0;
        std::int64_t to = 0;
        const icu::Calendar& calendar;
        const std::function<bool()>& cancelled;
    };
    // Reads one range; runs on the model's load thread. Throws StoreError (shown as the error) or
    // LoadCancelled.
    using Loader = std::function<core::RangeStats(const LoadRequest&)>;

    // A model over the activity database of the data folder and the system clock.
    explicit StatsModel(Range range, QObject* parent = nullptr);
    StatsModel(Range range, Loader loader, Clock now, QObject* parent = nullptr);
    ~StatsModel() override;

    // The range's title in the range menu ("Day", "Week", "Month"), and back from exactly that text.
    static QString title(Range range);
    static std::optional<Range> rangeNamed(QStringView title);
    // Days of the range before `day`: 0, 6 or 29.
    static int daysBefore(Range range);

    Range range() const { return m_range; }
    void setRange(Range range);
    // The start of the range's last day, ms since 1970; the start of today at first.
    std::int64_t day() const { return m_day; }
    void setDay(std::int64_t day);

    const core::Stats& stats() const { return m_figures.stats; }
    const std::vector<core::ActivitySpan>& spans() const { return m_figures.spans; }
    const std::vector<DayTotal>& days() const { return m_figures.days; }
    const core::EventStore::AppNames& names() const { return m_figures.names; }
    bool loading() const { return m_loading; }
    // The day's sessions, laid out with the figures on the load thread when the range is one day;
    // none for longer ranges and until figures come in. Replaced with the figures.
    const SessionLayout* sessions() const { return m_sessions.get(); }
    // The model's clock: what "today" is for the pages that show it.
    std::int64_t now() const { return m_now(); }
    // The text of the last failed load, until a load succeeds.
    const std::optional<QString>& error() const { return m_error; }
    // A load has published figures: until then the model holds no figures, not an empty range.
    bool hasFigures() const { return m_hasFigures; }
    // What a view shows in place of a figure until the first figures come in: that they are
    // loading, or that they could not be read. None once they are there.
    std::optional<QString> placeholder() const;

    // Called at the start of every reload, so the load sees the activity up to now: the owner
    // writes out what the recorder holds and then calls `done` on the main thread; the load starts
    // only then. Does nothing at first.
    using Flush = std::function<void(std::function<void()> done)>;
    void setFlush(Flush flush);

    // Flushes, then loads the current range; returns at once.
    void reload();

    // The bundle identifiers of at most `count` applications with the most time, most first; equal
    // times keep the order of the statistics' map.
    std::vector<std::string> topApps(std::size_t count) const;
    // The name to show for an application: "Private" for the private bucket, else the stored name,
    // else the bundle identifier itself.
    QString name(std::string_view bundle) const;

    // The figures of the days from `from` until `to` from the activity database, counted up to now.
    // Any thread. Throws StoreError.
    static core::RangeStats load(std::int64_t from, std::int64_t to, const icu::Calendar& calendar);
    // The active time of each day from `from` until `to`; days that have ended are read once per
    // process. Any thread. Throws StoreError.
    static std::vector<DayTotal> dayTotals(std::int64_t from, std::int64_t to, const icu::Calendar& calendar);
    // Loads over its own connection to the database at `database` per call, counting up to `now()`.
    static Loader storeLoader(std::filesystem::path database, Clock now);

signals:
    void rangeChanged();
    void dayChanged();
    // stats, spans, days and names were replaced together.
    void figuresChanged();
    void loadingChanged();
    void errorChanged();

private:
    struct Outcome;
    void start(std::uint64_t generation, std::shared_ptr<icu::Calendar> calendar, std::int64_t from, std::int64_t to);
    void finish(std::uint64_t generation, Outcome outcome);
    void setLoading(bool loading);

    Loader m_loader;
    Clock m_now;
    Flush m_flush;
    Range m_range;
    std::int64_t m_day = 0;
    core::RangeStats m_figures;
    std::shared_ptr<const SessionLayout> m_sessions;
    bool m_loading = false;
    bool m_hasFigures = false;
    std::optional<QString> m_error;
    // The newest reload; loads compare theirs with it to learn they are superseded.
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    QThreadPool m_loads; // one thread, idle threads end: nothing runs at rest
};

} // namespace tessellon::stats
