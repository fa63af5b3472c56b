// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/OverviewModel.h"

#include "Tessellon/Stats/StatsModel.h"
#include "TessellonCore/CalendarDays.h"

#include <QDateTime>
#include <QPointer>

#include <unicode/calendar.h>

#include <exception>
#include <optional>
#include <utility>

namespace tessellon::stats {

namespace {

std::int64_t systemNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

struct OverviewModel::Outcome {
    std::shared_ptr<core::RangeStats> today; // none when its query failed
    std::vector<DayBlock> blocks; // today's
    std::optional<std::vector<core::DayTotal>> days;
    std::optional<QString> error; // the first failure's text
};

namespace {

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const core::StoreError& error) {
        return QString::fromStdString(error.description);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("load: failed");
}

} // namespace

OverviewModel::OverviewModel(QObject* parent)
    : OverviewModel(&StatsModel::load, &StatsModel::dayTotals, systemNow, parent)
{
}

OverviewModel::OverviewModel(TodayLoader today, DaysLoader days, Clock now, QObject* parent)
    : QObject(parent)
    , m_loadToday(std::move(today))
    , m_loadDays(std::move(days))
    , m_now(std::move(now))
{
    m_loads.setMaxThreadCount(1);
    m_loads.setObjectName(QStringLiteral("OverviewModel loads"));
}

OverviewModel::~OverviewModel()
{
    m_generation->store(UINT64_MAX);
    m_loads.clear();
    m_loads.waitForDone();
}

std::pair<OverviewModel::TodayLoader, OverviewModel::DaysLoader> OverviewModel::storeLoaders(std::filesystem::path database, Clock now)
{
    auto finished = std::make_shared<core::FinishedDays>();
    TodayLoader today = [database, now](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
        core::EventStore store(database);
        return core::loadRange(store, from, to, now(), calendar);
    };
    DaysLoader days = [database, now, finished](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
        core::EventStore store(database);
        return core::dayTotals(store, from, to, now(), calendar, *finished);
    };
    return {std::move(today), std::move(days)};
}

OverviewRange OverviewModel::range(std::int64_t now, const icu::Calendar& calendar)
{
    const core::CalendarDays days(calendar);
    OverviewRange range;
    range.today = days.startOfDay(now);
    range.tomorrow = days.addDays(range.today, 1);
    // The week's first day is counted back from today in whole calendar days, so a change of the
    // clocks in between keeps the start of a day.
    std::unique_ptr<icu::Calendar> working(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    working->setTime(UDate(range.today), status);
    const int weekday = working->get(UCAL_DAY_OF_WEEK, status);
    const int back = (weekday - int(working->getFirstDayOfWeek()) + 7) % 7;
    const std::int64_t weekStart = days.addDays(range.today, -back);
    range.yearStart = U_SUCCESS(status) ? days.addDays(weekStart, -52 * 7) : days.addDays(range.today, -364);
    return range;
}

QString OverviewModel::name(std::string_view app) const
{
    if (app == core::Stats::privateApp)
        return QStringLiteral("Private");
    const auto found = m_today.names.find(app);
    const std::string_view text = found != m_today.names.end() ? std::string_view(found->second) : app;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void OverviewModel::setFlush(Flush flush)
{
    m_flush = std::move(flush);
}

void OverviewModel::reload()
{
    const std::uint64_t generation = m_generation->fetch_add(1) + 1;
    // The calendar of the user's zone and locale as they are now, so a change of zone is seen.
    std::shared_ptr<icu::Calendar> calendar(core::CalendarDays().calendar().clone());
    const OverviewRange range = OverviewModel::range(m_now(), *calendar);
    if (!m_flush) {
        start(generation, range, std::move(calendar));
        return;
    }
    QPointer<OverviewModel> self(this);
    m_flush([self, generation, range, calendar] {
        if (self)
            self->start(generation, range, calendar);
    });
}

void OverviewModel::start(std::uint64_t generation, OverviewRange range, std::shared_ptr<icu::Calendar> calendar)
{
    if (generation != m_generation->load())
        return;
    m_loads.start([this, today = m_loadToday, days = m_loadDays, latest = m_generation, generation, range, calendar] {
        if (latest->load() != generation)
            return;
        Outcome outcome;
        // A failed query keeps what the page shows, and says why.
        try {
            outcome.today = std::make_shared<core::RangeStats>(today(range.today, range.tomorrow, *calendar));
            outcome.blocks = dayBlocks(outcome.today->spans);
        } catch (...) {
            outcome.error = failureText(std::current_exception());
        }
        if (latest->load() != generation)
            return;
        try {
            outcome.days = days(range.yearStart, range.tomorrow, *calendar);
        } catch (...) {
            if (!outcome.error)
                outcome.error = failureText(std::current_exception());
        }
        if (latest->load() != generation)
            return;
        QMetaObject::invokeMethod(
            this, [this, generation, outcome = std::move(outcome)]() mutable { finish(generation, std::move(outcome)); },
            Qt::QueuedConnection);
    });
}

void OverviewModel::finish(std::uint64_t generation, Outcome outcome)
{
    if (generation != m_generation->load())
        return;
    const bool errorChanges = outcome.error != m_error;
    m_error = std::move(outcome.error);
    // The figures before go to the load thread to be freed: a busy day has thousands of spans.
    struct Before {
        core::RangeStats today;
        std::vector<DayBlock> blocks;
        std::vector<core::DayTotal> days;
    };
    auto before = std::make_shared<Before>();
    const bool today = outcome.today != nullptr;
    const bool days = outcome.days.has_value();
    if (today) {
        before->today = std::exchange(m_today, std::move(*outcome.today));
        before->blocks = std::exchange(m_blocks, std::move(outcome.blocks));
        outcome.today.reset();
    }
    if (days)
        before->days = std::exchange(m_days, std::move(*outcome.days));
    m_loads.start([before = std::move(before)]() mutable { before.reset(); });
    if (today) {
        m_hasToday = true;
        emit todayChanged();
    }
    if (days) {
        m_hasDays = true;
        emit daysChanged();
    }
    if (errorChanges)
        emit errorChanged();
}

std::optional<QString> OverviewModel::placeholder(bool days) const
{
    return figuresPlaceholder(days ? m_hasDays : m_hasToday, m_error.has_value());
}

} // namespace tessellon::stats

#include "moc_OverviewModel.cpp"
