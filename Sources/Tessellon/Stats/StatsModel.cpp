// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/StatsModel.h"

#include "Tessellon/Stats/SessionFigures.h"

#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/DataPaths.h"

#include <QDateTime>
#include <QPointer>

#include <unicode/calendar.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

namespace tessellon::stats {

namespace {

std::int64_t systemNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The calendar of the user's time zone and locale as they are now, so a change of zone is seen at
// the next reload.
std::unique_ptr<icu::Calendar> currentCalendar()
{
    return std::unique_ptr<icu::Calendar>(core::CalendarDays().calendar().clone());
}

// One for the process: the finished days of every model and page.
core::FinishedDays& finishedDays()
{
    static core::FinishedDays days;
    return days;
}

// The bundle identifiers of at most `count` applications with the most time, most first.
std::vector<std::string> topAppsOf(const core::Stats& stats, std::size_t count)
{
    std::vector<std::pair<std::string_view, std::int64_t>> apps(stats.timePerApp.begin(), stats.timePerApp.end());
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> result;
    for (std::size_t i = 0; i < apps.size() && i < count; ++i)
        result.emplace_back(apps[i].first);
    return result;
}

} // namespace

// Figures travel by pointer: a month's spans are never copied, and never freed on the main thread.
struct StatsModel::Outcome {
    std::variant<std::shared_ptr<core::RangeStats>, QString> result;
    std::shared_ptr<const SessionLayout> sessions;
};

StatsModel::StatsModel(Range range, QObject* parent)
    : StatsModel(range, storeLoader(core::DataPaths::database(), systemNow), systemNow, parent)
{
}

StatsModel::StatsModel(Range range, Loader loader, Clock now, QObject* parent)
    : QObject(parent)
    , m_loader(std::move(loader))
    , m_now(std::move(now))
    , m_range(range)
{
    m_day = core::CalendarDays().startOfDay(m_now());
    m_loads.setMaxThreadCount(1);
    m_loads.setObjectName(QStringLiteral("StatsModel loads"));
}

StatsModel::~StatsModel()
{
    // Supersedes the running load, which stops at its next check; its figures go nowhere.
    m_generation->store(UINT64_MAX);
    m_loads.clear();
    m_loads.waitForDone();
}

QString StatsModel::title(Range range)
{
    switch (range) {
    case Range::day: return QStringLiteral("Day");
    case Range::week: return QStringLiteral("Week");
    case Range::month: return QStringLiteral("Month");
    }
    return {};
}

std::optional<StatsModel::Range> StatsModel::rangeNamed(QStringView text)
{
    for (const Range range : {Range::day, Range::week, Range::month}) {
        if (text == title(range))
            return range;
    }
    return std::nullopt;
}

int StatsModel::daysBefore(Range range)
{
    switch (range) {
    case Range::day: return 0;
    case Range::week: return 6;
    case Range::month: return 29;
    }
    return 0;
}

void StatsModel::setRange(Range range)
{
    m_range = range;
    emit rangeChanged();
    reload();
}

void StatsModel::setDay(std::int64_t day)
{
    m_day = day;
    emit dayChanged();
    reload();
}

void StatsModel::setFlush(Flush flush)
{
    m_flush = std::move(flush);
}

void StatsModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void StatsModel::reload()
{
    setLoading(true);
    std::shared_ptr<icu::Calendar> calendar = currentCalendar();
    const core::CalendarDays days(*calendar);
    const std::int64_t to = days.addDays(m_day, 1);
    const std::int64_t from = days.addDays(m_day, -daysBefore(m_range));
    const std::uint64_t generation = m_generation->fetch_add(1) + 1;
    if (!m_flush) {
        start(generation, std::move(calendar), from, to);
        return;
    }
    // The load waits for the recorder's buffer to be stored, or it would miss the last moments.
    QPointer<StatsModel> self(this);
    m_flush([self, generation, calendar, from, to] {
        if (self)
            self->start(generation, calendar, from, to);
    });
}

void StatsModel::start(std::uint64_t generation, std::shared_ptr<icu::Calendar> calendar, std::int64_t from, std::int64_t to)
{
    // A newer reload took over while this one waited for its flush.
    if (generation != m_generation->load())
        return;
    // Runs on the load thread with copies of what it reads; the model waits for it before it goes,
    // and a result still queued then is dropped with the model.
    m_loads.start([this, loader = m_loader, latest = m_generation, generation, calendar, from, to, sessions = m_range == Range::day] {
        const std::function<bool()> cancelled = [&latest, generation] { return latest->load() != generation; };
        if (cancelled())
            return;
        Outcome outcome;
        try {
            outcome.result = std::make_shared<core::RangeStats>(loader(LoadRequest{from, to, *calendar, cancelled}));
        } catch (const core::LoadCancelled&) {
            return;
        } catch (const core::StoreError& error) {
            outcome.result = QString::fromStdString(error.description);
        } catch (const std::exception& error) {
            outcome.result = QString::fromUtf8(error.what());
        } catch (...) {
            outcome.result = QStringLiteral("load: failed");
        }
        if (cancelled())
            return;
        // Laid out here, so the main thread only swaps it in.
        if (const auto* figures = std::get_if<std::shared_ptr<core::RangeStats>>(&outcome.result); figures && sessions) {
            auto layout = std::make_shared<SessionLayout>();
            stats::layOutSessions(*layout, (*figures)->spans, topAppsOf((*figures)->stats, timelineChartLanes),
                (*figures)->stats.timePerApp.size(), core::CalendarDays(*calendar));
            outcome.sessions = std::move(layout);
            if (cancelled())
                return;
        }
        QMetaObject::invokeMethod(
            this, [this, generation, outcome = std::move(outcome)]() mutable { finish(generation, std::move(outcome)); },
            Qt::QueuedConnection);
    });
}

void StatsModel::finish(std::uint64_t generation, Outcome outcome)
{
    if (generation != m_generation->load())
        return;
    setLoading(false);
    if (auto* figures = std::get_if<std::shared_ptr<core::RangeStats>>(&outcome.result)) {
        // The figures before go to the load thread to be freed: a month of spans takes a while.
        auto old = std::make_shared<core::RangeStats>(std::exchange(m_figures, std::move(**figures)));
        figures->reset();
        m_loads.start([old = std::move(old), sessions = std::exchange(m_sessions, std::move(outcome.sessions))]() mutable {
            old.reset();
            sessions.reset();
        });
        m_hasFigures = true;
        emit figuresChanged();
        if (m_error) {
            m_error.reset();
            emit errorChanged();
        }
    } else {
        m_error = std::get<QString>(outcome.result);
        emit errorChanged();
    }
}

std::optional<QString> figuresPlaceholder(bool hasFigures, bool failed)
{
    if (hasFigures)
        return std::nullopt;
    return failed ? QStringLiteral("Couldn't read the activity") : QStringLiteral("Loading\u2026");
}

std::optional<QString> StatsModel::placeholder() const
{
    return figuresPlaceholder(m_hasFigures, m_error.has_value());
}

std::vector<std::string> StatsModel::topApps(std::size_t count) const
{
    return topAppsOf(m_figures.stats, count);
}

QString StatsModel::name(std::string_view bundle) const
{
    if (bundle == core::Stats::privateApp)
        return QStringLiteral("Private");
    const auto found = m_figures.names.find(bundle);
    const std::string_view text = found != m_figures.names.end() ? std::string_view(found->second) : bundle;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

core::RangeStats StatsModel::load(std::int64_t from, std::int64_t to, const icu::Calendar& calendar)
{
    core::EventStore store(core::DataPaths::database());
    return core::loadRange(store, from, to, systemNow(), calendar);
}

std::vector<StatsModel::DayTotal> StatsModel::dayTotals(std::int64_t from, std::int64_t to, const icu::Calendar& calendar)
{
    core::EventStore store(core::DataPaths::database());
    return core::dayTotals(store, from, to, systemNow(), calendar, finishedDays());
}

StatsModel::Loader StatsModel::storeLoader(std::filesystem::path database, Clock now)
{
    return [database = std::move(database), now = std::move(now)](const LoadRequest& request) {
        core::EventStore store(database);
        return core::loadRange(store, request.from, request.to, now(), request.calendar, request.cancelled);
    };
}

} // namespace tessellon::stats

#include "moc_StatsModel.cpp"
