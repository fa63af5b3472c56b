// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/Calendar.h"

#include "IslandSpec/FileBytes.h"
#include "Platform/FolderWatcher.h"
#include "TessellonCore/LazyLibrary.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

constexpr std::uintmax_t maxCalendarBytes = 32 * 1024 * 1024;
// Room for the longest text kept, escaped, with its property's name and parameters.
constexpr std::size_t maxLineBytes = 16 * 1024;

// libical is opened when a calendar is first read, not at launch.
#define TESSELLON_LIBICAL_FUNCTIONS(F) \
    F(icalcomponent_free) \
    F(icalcomponent_get_dtstart) \
    F(icalcomponent_get_first_component) \
    F(icalcomponent_get_first_property) \
    F(icalcomponent_get_next_component) \
    F(icalcomponent_get_next_property) \
    F(icalcomponent_get_parent) \
    F(icalcomponent_get_recurrenceid) \
    F(icalcomponent_get_span) \
    F(icalcomponent_get_status) \
    F(icalcomponent_get_timezone) \
    F(icalcomponent_get_uid) \
    F(icalcomponent_isa) \
    F(icalparameter_get_cn) \
    F(icalparameter_get_partstat) \
    F(icalparameter_get_tzid) \
    F(icalparser_parse_string) \
    F(icalproperty_get_attendee) \
    F(icalproperty_get_first_parameter) \
    F(icalproperty_get_rdate) \
    F(icalproperty_get_rrule) \
    F(icalproperty_get_value) \
    F(icalproperty_get_value_as_string) \
    F(icalproperty_get_x_name) \
    F(icalproperty_isa) \
    F(icalproperty_recurrence_is_excluded) \
    F(icaltime_as_timet_with_zone) \
    F(icaltime_compare) \
    F(icaltime_from_timet_with_zone) \
    F(icaltime_is_date) \
    F(icaltime_is_null_time) \
    F(icaltime_is_utc) \
    F(icaltime_set_timezone) \
    F(icaltimezone_get_utc_timezone) \
    F(icalvalue_get_text) \
    F(icalvalue_isa)

struct IcalFunctions {
    TESSELLON_LIBICAL_FUNCTIONS(TESSELLON_LAZY_MEMBER)
};

// Throws core::LazyLibrary::Missing when libical cannot be opened.
const IcalFunctions& ical()
{
    static const IcalFunctions resolved = [] {
        static const core::LazyLibrary library(TESSELLON_LIBICAL_SONAME);
        IcalFunctions functions;
        TESSELLON_LIBICAL_FUNCTIONS(TESSELLON_LAZY_RESOLVE)
        return functions;
    }();
    return resolved;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A text with iCalendar's escapes taken off: backslashes, semicolons, commas and line ends. An
// address is not text and is written as it stands, but programs escape it as text too; a backslash
// is never part of one.
std::string unescaped(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] != '\\' || !(next == '\\' || next == ';' || next == ',' || next == 'n' || next == 'N')) {
            plain += text[i];
            continue;
        }
        plain += next == 'n' || next == 'N' ? '\n' : next;
        ++i;
    }
    return plain;
}

// The value of an event's property as the user reads it: the reader has already taken a text's
// escapes off (what it writes back out has them again); any other value is unescaped here.
std::optional<std::string> textOf(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = ical().icalcomponent_get_first_property(event, kind);
    if (!property)
        return std::nullopt;
    icalvalue* value = ical().icalproperty_get_value(property);
    std::string text;
    if (value && ical().icalvalue_isa(value) == ICAL_TEXT_VALUE) {
        const char* plain = ical().icalvalue_get_text(value);
        text = plain ? plain : "";
    } else {
        const char* written = ical().icalproperty_get_value_as_string(property);
        text = written ? unescaped(written) : "";
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

// Whether one of the user's own attendee entries declined.
bool declinedByMe(icalcomponent* event, const std::vector<std::string>& me)
{
    for (icalproperty* attendee = ical().icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); attendee;
         attendee = ical().icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        std::vector<std::string> names;
        if (const char* address = ical().icalproperty_get_attendee(attendee))
            names.push_back(lower(address));
        if (icalparameter* cn = ical().icalproperty_get_first_parameter(attendee, ICAL_CN_PARAMETER))
            if (const char* text = ical().icalparameter_get_cn(cn))
                names.push_back(lower(text));
        const bool mine = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::any_of(me.begin(), me.end(), [&](const std::string& who) {
                const auto w = lower(who);
                return !w.empty() && (name == w || name == "mailto:" + w || name.rfind("mailto:" + w + "@", 0) == 0);
            });
        });
        if (!mine)
            continue;
        icalparameter* status = ical().icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
        return status && ical().icalparameter_get_partstat(status) == ICAL_PARTSTAT_DECLINED;
    }
    return false;
}

// A UTC instant from libical's span, which reads dates and floating times as UTC: those are the
// user's local wall-clock times instead.
std::int64_t instant(time_t utc, bool local)
{
    if (!local)
        return static_cast<std::int64_t>(utc) * 1000;
    std::tm fields{};
    ::gmtime_r(&utc, &fields);
    fields.tm_isdst = -1;
    return static_cast<std::int64_t>(::mktime(&fields)) * 1000;
}

std::string instanceKey(const std::string& uid, icaltimetype when)
{
    return uid + "@" + std::to_string(static_cast<long long>(ical().icaltime_as_timet_with_zone(when, when.zone ? when.zone : ical().icaltimezone_get_utc_timezone())));
}

// The first bytes of a text, cut at a character's start.
std::optional<std::string> capped(std::optional<std::string> text, std::size_t bytes)
{
    if (!text || text->size() <= bytes)
        return text;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80)
        --cut;
    text->resize(cut);
    return text;
}

// "#RRGGBB" in upper case from "#RRGGBB" or "#RRGGBBAA"; none for anything else.
std::optional<std::string> hexColor(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return std::nullopt;
    if (!std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    text.resize(7);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::optional<std::string> smallFile(const std::filesystem::path& file)
{
    try {
        return spec::readFileBytes(file, 4096);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Evolution keeps a local calendar in calendar/<source>/calendar.ics and its colour in the
// source's key file; its own calendar's source is "system-calendar".
std::optional<std::string> evolutionColor(const std::filesystem::path& file)
{
    const auto folder = file.parent_path();
    if (folder.parent_path().filename() != "calendar" || folder.parent_path().parent_path().filename() != "evolution")
        return std::nullopt;
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"))
        config = std::filesystem::path(home) / ".config";
    else
        return std::nullopt;
    std::string source = folder.filename().string();
    if (source == "system")
        source = "system-calendar";
    const auto text = smallFile(config / "evolution/sources" / (source + ".source"));
    if (!text)
        return std::nullopt;
    bool inCalendar = false;
    std::size_t at = 0;
    while (at < text->size()) {
        auto end = text->find('\n', at);
        if (end == std::string::npos)
            end = text->size();
        const std::string line = text->substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == '[')
            inCalendar = line.rfind("[Calendar]", 0) == 0;
        else if (inCalendar && line.rfind("Color=", 0) == 0)
            return hexColor(line.substr(6));
    }
    return std::nullopt;
}

// The calendar's own colour: the file's calendar properties, a vdir's "color" file beside it,
// or Evolution's source.
std::optional<std::string> calendarColor(icalcomponent* calendar, const std::filesystem::path& file)
{
    if (calendar) {
        for (icalproperty* property = ical().icalcomponent_get_first_property(calendar, ICAL_ANY_PROPERTY); property;
             property = ical().icalcomponent_get_next_property(calendar, ICAL_ANY_PROPERTY)) {
            const icalproperty_kind kind = ical().icalproperty_isa(property);
            const char* name = kind == ICAL_X_PROPERTY ? ical().icalproperty_get_x_name(property) : nullptr;
            if (kind != ICAL_COLOR_PROPERTY && !(name && lower(name) == "x-apple-calendar-color"))
                continue;
            if (const char* value = ical().icalproperty_get_value_as_string(property))
                if (auto color = hexColor(value))
                    return color;
        }
    }
    if (const auto text = smallFile(file.parent_path() / "color"))
        if (auto color = hexColor(*text))
            return color;
    return evolutionColor(file);
}

// Civil dates as days since 1970-01-01 (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t ofEra = year - era * 400;
    const std::int64_t ofYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t ofCycle = ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear;
    return era * 146097 + ofCycle - 719468;
}

struct CivilDay {
    std::int64_t year;
    int month;
    int day;
};

CivilDay civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t ofCycle = days - era * 146097;
    const std::int64_t ofEra = (ofCycle - ofCycle / 1460 + ofCycle / 36524 - ofCycle / 146096) / 365;
    const std::int64_t ofYear = ofCycle - (365 * ofEra + ofEra / 4 - ofEra / 100);
    const std::int64_t shifted = (5 * ofYear + 2) / 153;
    const int day = static_cast<int>(ofYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {ofEra + era * 400 + (month <= 2), month, day};
}

bool leapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : lengths[month - 1];
}

// A wall-clock time as seconds since 1970 read as UTC: what a rule's steps add to.
std::int64_t wallSeconds(const icaltimetype& when)
{
    return daysFromCivil(when.year, when.month, when.day) * 86400 + when.hour * 3600 + when.minute * 60 + when.second;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

template <std::size_t N>
std::vector<int> listOf(const short (&values)[N])
{
    std::vector<int> list;
    for (const short value : values) {
        if (value == ICAL_RECURRENCE_ARRAY_MAX)
            break;
        list.push_back(value);
    }
    return list;
}

bool has(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// 1 is Sunday, as libical numbers weekdays; 1970-01-01 was a Thursday.
int weekdayOf(std::int64_t days)
{
    return static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
}

// The first day of week 1 of a year: the first week, starting on weekStart, with four of its days
// in the year.
std::int64_t firstWeekOf(std::int64_t year, int weekStart)
{
    const std::int64_t first = daysFromCivil(year, 1, 1);
    const int into = (weekdayOf(first) - weekStart + 7) % 7;
    return into >= 4 ? first - into + 7 : first - into;
}

// The parts of a rule that pick days: months, week numbers, days of the year and the month, and
// weekdays with their positions, with the start's day where a rule of a week or longer names
// none. Each occurrence lies on a day they pick, whatever the rule's frequency.
struct DayParts {
    icalrecurrencetype_frequency frequency;
    std::vector<int> months;
    std::vector<int> weekNumbers;
    std::vector<int> yearDays;
    std::vector<int> monthDays;
    std::vector<std::pair<int, int>> weekdays; // the weekday, 1 is Sunday; its position, 0 for every one
    int weekStart;
    bool positioned = false; // a weekday with a position
    bool readable = true;    // false for months of another calendar scale

    DayParts(const icalrecurrencetype& rule, const icaltimetype& start)
        : frequency(rule.freq)
        , months(listOf(rule.by_month))
        , weekNumbers(listOf(rule.by_week_no))
        , yearDays(listOf(rule.by_year_day))
        , monthDays(listOf(rule.by_month_day))
        , weekStart(rule.week_start >= ICAL_SUNDAY_WEEKDAY && rule.week_start <= ICAL_SATURDAY_WEEKDAY ? rule.week_start
                                                                                                    : ICAL_MONDAY_WEEKDAY)
    {
        for (const int day : listOf(rule.by_day)) {
            weekdays.emplace_back(std::abs(day) % 8, day / 8);
            positioned = positioned || day / 8 != 0;
        }
        readable = !std::any_of(months.begin(), months.end(), [](int month) { return month < 1 || month > 12; })
                   && (!rule.rscale || lower(rule.rscale) == "gregorian");
        if (weekNumbers.empty() && yearDays.empty() && monthDays.empty() && weekdays.empty()) {
            if (frequency == ICAL_YEARLY_RECURRENCE) {
                if (months.empty())
                    months.push_back(start.month);
                monthDays.push_back(start.day);
            } else if (frequency == ICAL_MONTHLY_RECURRENCE) {
                monthDays.push_back(start.day);
            } else if (frequency == ICAL_WEEKLY_RECURRENCE) {
                weekdays.emplace_back(weekdayOf(daysFromCivil(start.year, start.month, start.day)), 0);
            }
        }
    }

    bool picks(std::int64_t days) const
    {
        const CivilDay date = civilFromDays(days);
        if (!months.empty() && !has(months, date.month))
            return false;
        const int monthLength = daysInMonth(date.year, date.month);
        if (!monthDays.empty() && !has(monthDays, date.day) && !has(monthDays, date.day - monthLength - 1))
            return false;
        const int yearDay = static_cast<int>(days - daysFromCivil(date.year, 1, 1)) + 1;
        const int yearLength = leapYear(date.year) ? 366 : 365;
        if (!yearDays.empty() && !has(yearDays, yearDay) && !has(yearDays, yearDay - yearLength - 1))
            return false;
        if (!weekNumbers.empty() && !inWeeks(days, date.year))
            return false;
        if (weekdays.empty())
            return true;
        // A weekday's position counts within the month, or within the year for a yearly rule
        // without months; shorter rules have none.
        const bool inMonth = frequency == ICAL_MONTHLY_RECURRENCE || (frequency == ICAL_YEARLY_RECURRENCE && !months.empty());
        const bool inYear = frequency == ICAL_YEARLY_RECURRENCE && months.empty();
        const int at = inMonth ? date.day : yearDay;
        const int length = inMonth ? monthLength : yearLength;
        const int weekday = weekdayOf(days);
        return std::any_of(weekdays.begin(), weekdays.end(), [&](const std::pair<int, int>& entry) {
            if (entry.first != weekday)
                return false;
            if (entry.second == 0 || !(inMonth || inYear))
                return true;
            return entry.second == (at - 1) / 7 + 1 || entry.second == -((length - at) / 7 + 1);
        });
    }

    // Whether the day's week, counted in the year it belongs to, is one of the rule's.
    bool inWeeks(std::int64_t days, std::int64_t year) const
    {
        if (days < firstWeekOf(year, weekStart))
            --year;
        else if (days >= firstWeekOf(year + 1, weekStart))
            ++year;
        const std::int64_t first = firstWeekOf(year, weekStart);
        const int weeks = static_cast<int>((firstWeekOf(year + 1, weekStart) - first) / 7);
        const int number = static_cast<int>((days - first) / 7) + 1;
        return has(weekNumbers, number) || has(weekNumbers, number - weeks - 1);
    }
};

// What one read has spent, against its limits.
struct Budget {
    const CalendarLimits& limits;
    const std::atomic<bool>* cancelled;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limits.time;
    std::size_t instances = 0;
    std::size_t steps = 0;
    std::size_t mostByOneRule = 0;

    // Whether the read ends here: its instances are all taken, it was cancelled, or its time ran
    // out. Spent steps stop rules only: events without one are still read.
    bool spent() const
    {
        return instances >= limits.instances || (cancelled && cancelled->load(std::memory_order_relaxed))
               || std::chrono::steady_clock::now() >= deadline;
    }
};

time_t timeOf(icaltimetype when)
{
    return ical().icaltime_as_timet_with_zone(when, when.zone ? when.zone : ical().icaltimezone_get_utc_timezone());
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}

// The first value of a sorted list above `value`.
std::optional<int> nextAbove(const std::vector<int>& list, int value)
{
    const auto it = std::upper_bound(list.begin(), list.end(), value);
    return it == list.end() ? std::nullopt : std::optional<int>(*it);
}

// The instances of one event that overlap [windowStart, windowEnd) (times as libical reads them:
// dates and floating times as UTC), from its start, its rules and its extra dates.
class Expansion {
public:
    Expansion(icalcomponent* event, const std::set<std::string>& overridden, std::string uid, spec::CalendarEvent base, bool local,
              std::int64_t from, std::int64_t to, Budget& budget, std::vector<spec::CalendarEvent>& events)
        : m_event(event)
        , m_overridden(overridden)
        , m_uid(std::move(uid))
        , m_base(std::move(base))
        , m_local(local)
        , m_from(from)
        , m_to(to)
        , m_budget(budget)
        , m_events(events)
    {
    }

    void run(time_t windowStart, time_t windowEnd)
    {
        m_start = ical().icalcomponent_get_dtstart(m_event);
        const icaltime_span first = ical().icalcomponent_get_span(m_event);
        m_duration = std::max<time_t>(0, first.end - first.start);
        add(m_start, timeOf(m_start));

        for (icalproperty* rule = ical().icalcomponent_get_first_property(m_event, ICAL_RRULE_PROPERTY); rule && !done();
             rule = ical().icalcomponent_get_next_property(m_event, ICAL_RRULE_PROPERTY)) {
            m_ruleSteps = 0;
            walk(ical().icalproperty_get_rrule(rule), windowStart, windowEnd);
            m_budget.mostByOneRule = std::max(m_budget.mostByOneRule, m_ruleSteps);
        }

        for (icalproperty* extra = ical().icalcomponent_get_first_property(m_event, ICAL_RDATE_PROPERTY); extra && !done();
             extra = ical().icalcomponent_get_next_property(m_event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype date = ical().icalproperty_get_rdate(extra);
            icaltimetype when = ical().icaltime_is_null_time(date.time) ? date.period.start : date.time;
            if (ical().icaltime_is_null_time(when))
                continue;
            if (!when.zone && !ical().icaltime_is_utc(when))
                if (icalparameter* tzid = ical().icalproperty_get_first_parameter(extra, ICAL_TZID_PARAMETER))
                    if (icaltimezone* zone = ical().icalcomponent_get_timezone(ical().icalcomponent_get_parent(m_event), ical().icalparameter_get_tzid(tzid)))
                        ical().icaltime_set_timezone(&when, zone);
            const time_t at = timeOf(when);
            if (at < windowEnd && at + m_duration > windowStart && ical().icaltime_compare(when, m_start) != 0)
                add(when, at);
        }
    }

private:
    bool done() const { return m_kept >= m_budget.limits.instancesPerEvent || m_budget.spent(); }

    // Counts `work` steps of the rule being walked; false once the rule or the read has none left
    // (or the read has ended), and the rule's walk then stops where it is.
    bool spend(std::size_t work = 1)
    {
        m_ruleSteps += work;
        m_budget.steps += work;
        if ((m_ruleSteps & 1023) < work && m_budget.spent())
            return false;
        return m_ruleSteps <= m_budget.limits.stepsPerRule && m_budget.steps <= m_budget.limits.steps;
    }

    // Rules are walked here, not with libical's iterator: its search for one occurrence of a rule
    // that never occurs (a 30 February) runs to the year 2582 within one call, which no limit of
    // ours can stop. Here every day and time looked at is a step.
    void walk(const icalrecurrencetype& rule, time_t windowStart, time_t windowEnd)
    {
        const DayParts days(rule, m_start);
        if (!days.readable)
            return;
        if (rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE) {
            // Week numbers and positioned weekdays have no meaning at these frequencies.
            if (!days.positioned && days.weekNumbers.empty())
                walkByTheClock(rule, days, windowStart, windowEnd);
            return;
        }
        if (rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE || rule.freq == ICAL_MONTHLY_RECURRENCE
            || rule.freq == ICAL_YEARLY_RECURRENCE)
            walkByTheDay(rule, days, windowStart, windowEnd);
    }

    // The day of a time on the start's wall clock.
    std::int64_t wallDay(time_t at) const
    {
        return floorDiv(wallSeconds(ical().icaltime_from_timet_with_zone(at, 0, m_start.zone)), 86400);
    }

    // The start's wall-clock time `wall` (seconds since 1970 read as UTC), in its zone.
    icaltimetype wallTime(std::int64_t wall) const
    {
        const CivilDay date = civilFromDays(floorDiv(wall, 86400));
        const std::int64_t clock = wall - floorDiv(wall, 86400) * 86400;
        icaltimetype when = m_start;
        when.year = static_cast<int>(date.year);
        when.month = date.month;
        when.day = date.day;
        when.hour = static_cast<int>(clock / 3600);
        when.minute = static_cast<int>(clock / 60 % 60);
        when.second = static_cast<int>(clock % 60);
        when.is_date = m_start.is_date && clock == 0;
        return when;
    }

    // A rule of a day or longer: its periods (days, weeks from the week's start, months, years)
    // that the interval keeps, from the window's (from the start's for a rule with a count), the
    // days of each that the day parts pick, and the times of each day; a set's positions pick
    // from each period's times in order.
    void walkByTheDay(const icalrecurrencetype& rule, const DayParts& days, time_t windowStart, time_t windowEnd)
    {
        const auto timesOf = [](std::vector<int> given, int start, int most) -> std::optional<std::vector<int>> {
            if (given.empty())
                return std::vector<int>{start};
            if (std::any_of(given.begin(), given.end(), [most](int value) { return value < 0 || value > most; }))
                return std::nullopt; // an hour, minute or second no clock shows
            std::sort(given.begin(), given.end());
            given.erase(std::unique(given.begin(), given.end()), given.end());
            return given;
        };
        const auto hours = timesOf(listOf(rule.by_hour), m_start.hour, 23);
        const auto minutes = timesOf(listOf(rule.by_minute), m_start.minute, 59);
        const auto seconds = timesOf(listOf(rule.by_second), m_start.second, 59);
        if (!hours || !minutes || !seconds)
            return;
        // A day's times in order, by their index.
        const auto perHour = static_cast<std::int64_t>(minutes->size() * seconds->size());
        const auto timesPerDay = static_cast<std::int64_t>(hours->size()) * perHour;
        const auto clockAt = [&](std::int64_t index) {
            return (*hours)[static_cast<std::size_t>(index / perHour)] * 3600
                   + (*minutes)[static_cast<std::size_t>(index / static_cast<std::int64_t>(seconds->size()) % static_cast<std::int64_t>(minutes->size()))] * 60
                   + (*seconds)[static_cast<std::size_t>(index % static_cast<std::int64_t>(seconds->size()))];
        };

        std::vector<int> positions = listOf(rule.by_set_pos);
        std::erase(positions, 0);
        const std::int64_t first = wallSeconds(m_start);
        const std::int64_t startDay = floorDiv(first, 86400);
        const std::int64_t interval = std::max<std::int64_t>(1, rule.interval);
        const bool counted = rule.count > 0;
        const bool ends = !ical().icaltime_is_null_time(rule.until);
        const time_t until = ends ? timeOf(rule.until) : 0;
        // Days a day wider each way than the window and the end, as a wall clock may lie that far
        // from what libical reads.
        const std::int64_t firstDay = wallDay(windowStart - m_duration) - 1;
        const std::int64_t lastDay = std::min(wallDay(windowEnd) + 1, ends ? wallDay(until) + 1 : std::numeric_limits<std::int64_t>::max());
        std::int64_t occurrences = 1; // the start is the first

        // Periods by number: days, weeks, months and years since 1970 (or the year 0).
        const int weekShift = days.weekStart - 5; // a week starting on weekStart begins on such days
        const auto periodOf = [&](std::int64_t day) -> std::int64_t {
            switch (rule.freq) {
            case ICAL_WEEKLY_RECURRENCE:
                return floorDiv(day - weekShift, 7);
            case ICAL_MONTHLY_RECURRENCE: {
                const CivilDay date = civilFromDays(day);
                return date.year * 12 + date.month - 1;
            }
            case ICAL_YEARLY_RECURRENCE:
                return civilFromDays(day).year;
            default:
                return day;
            }
        };
        const auto periodStart = [&](std::int64_t period) -> std::int64_t {
            switch (rule.freq) {
            case ICAL_WEEKLY_RECURRENCE:
                return period * 7 + weekShift;
            case ICAL_MONTHLY_RECURRENCE:
                return daysFromCivil(floorDiv(period, 12), static_cast<int>(period - floorDiv(period, 12) * 12) + 1, 1);
            case ICAL_YEARLY_RECURRENCE:
                return daysFromCivil(period, 1, 1);
            default:
                return period;
            }
        };
        // The moment of one of a day's times, and the first of the day's times from `index` on
        // that ends after the window's start.
        const auto momentOf = [&](std::int64_t day, std::int64_t index) { return timeOf(wallTime(day * 86400 + clockAt(index))); };
        // The first of a day's times from `low` on that passes a test the later times pass too.
        const auto firstWhere = [&](std::int64_t low, const auto& passes) {
            std::int64_t high = timesPerDay;
            while (low < high) {
                const std::int64_t middle = low + (high - low) / 2;
                if (passes(middle))
                    high = middle;
                else
                    low = middle + 1;
                if (!spend())
                    return timesPerDay;
            }
            return low;
        };
        const auto firstInWindow = [&](std::int64_t day, std::int64_t low) {
            return firstWhere(low, [&](std::int64_t index) { return momentOf(day, index) + m_duration > windowStart; });
        };
        // One occurrence in order; false when the rule has no more within the window.
        const auto occur = [&](std::int64_t day, std::int64_t index) {
            if (counted && ++occurrences > rule.count)
                return false;
            const std::int64_t wall = day * 86400 + clockAt(index);
            const time_t moment = timeOf(wallTime(wall));
            if ((ends && moment > until) || moment >= windowEnd)
                return false;
            if (moment + m_duration > windowStart)
                add(wallTime(wall), moment);
            return !done();
        };

        const std::int64_t firstPeriod = periodOf(startDay);
        std::int64_t period = firstPeriod;
        if (!counted && firstDay > startDay)
            period += ceilDiv(periodOf(firstDay) - firstPeriod, interval) * interval;
        std::vector<std::int64_t> picked;
        for (;; period += interval) {
            if (!spend())
                return;
            const std::int64_t begin = periodStart(period);
            const std::int64_t end = periodStart(period + 1);
            if (begin > lastDay)
                return;
            // The days looked at: a set's positions need its whole period; otherwise from the
            // start, and from the window unless a count needs the days before it.
            std::int64_t day = begin;
            if (positions.empty())
                day = std::max(day, counted ? startDay : std::max(startDay, firstDay));
            picked.clear();
            while (day < end && (!positions.empty() || day <= lastDay)) {
                if (!spend())
                    return;
                const CivilDay date = civilFromDays(day);
                if (!days.months.empty() && !has(days.months, date.month)) {
                    day = daysFromCivil(date.year, date.month, 1) + daysInMonth(date.year, date.month); // the next month
                    continue;
                }
                if (days.picks(day))
                    picked.push_back(day);
                ++day;
            }
            if (!positions.empty()) {
                const auto size = static_cast<std::int64_t>(picked.size()) * timesPerDay;
                std::vector<std::int64_t> indices;
                for (const int position : positions) {
                    const std::int64_t index = position > 0 ? position - 1 : size + position;
                    if (index >= 0 && index < size)
                        indices.push_back(index);
                }
                std::sort(indices.begin(), indices.end());
                indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
                if (!spend(indices.size() + 1))
                    return;
                for (const std::int64_t index : indices) {
                    const std::int64_t pickedDay = picked[static_cast<std::size_t>(index / timesPerDay)];
                    if (pickedDay * 86400 + clockAt(index % timesPerDay) <= first)
                        continue;
                    if (pickedDay < firstDay) {
                        if (counted && ++occurrences > rule.count)
                            return;
                        continue;
                    }
                    if (!occur(pickedDay, index % timesPerDay))
                        return;
                }
                continue;
            }
            for (const std::int64_t pickedDay : picked) {
                // The start's day has only the times after the start.
                std::int64_t index = 0;
                if (pickedDay == startDay)
                    index = firstWhere(0, [&](std::int64_t at) { return startDay * 86400 + clockAt(at) > first; });
                if (pickedDay < firstDay) {
                    // Before the window a day's times only count.
                    occurrences += timesPerDay - index;
                    if (counted && occurrences >= rule.count)
                        return;
                    continue;
                }
                const std::int64_t inWindow = firstInWindow(pickedDay, index);
                occurrences += inWindow - index;
                if (counted && occurrences >= rule.count)
                    return;
                for (index = inWindow; index < timesPerDay; ++index)
                    if (!spend() || !occur(pickedDay, index))
                        return;
            }
        }
    }

    // An hourly, minutely or secondly rule: the steps of each day its day parts pick, from the
    // window's first day (from the start's for a rule with a count), in the start's wall clock as
    // libical steps. A step outside the rule's hours, minutes or seconds moves on to the next
    // step within them, and a day before the window without such parts is only counted.
    void walkByTheClock(const icalrecurrencetype& rule, const DayParts& days, time_t windowStart, time_t windowEnd)
    {
        const auto within = [](std::vector<int> list, int most) {
            std::erase_if(list, [most](int value) { return value < 0 || value > most; });
            std::sort(list.begin(), list.end());
            return list;
        };
        const std::vector<int> givenHours = listOf(rule.by_hour), givenMinutes = listOf(rule.by_minute), givenSeconds = listOf(rule.by_second);
        const std::vector<int> hours = within(givenHours, 23), minutes = within(givenMinutes, 59), seconds = within(givenSeconds, 59);
        if (hours.size() < givenHours.size() || minutes.size() < givenMinutes.size() || seconds.size() < givenSeconds.size())
            return; // an hour, minute or second no clock shows
        const bool hourly = rule.freq == ICAL_HOURLY_RECURRENCE;
        const bool secondly = rule.freq == ICAL_SECONDLY_RECURRENCE;
        const std::int64_t unit = secondly ? 1 : hourly ? 3600 : 60;
        const std::int64_t step = unit * std::max<std::int64_t>(1, rule.interval);
        // Finer parts than the rule's frequency give the times within each of its steps.
        const std::vector<int> stepMinutes = hourly ? (minutes.empty() ? std::vector<int>{m_start.minute} : minutes) : std::vector<int>{0};
        const std::vector<int> stepSeconds = secondly ? std::vector<int>{0} : seconds.empty() ? std::vector<int>{m_start.second} : seconds;
        const std::vector<int> positions = listOf(rule.by_set_pos);
        const std::int64_t first = wallSeconds(m_start);
        const std::int64_t firstStep = first - (first % unit + unit) % unit;
        const auto stepFrom = [&](std::int64_t wall) { return firstStep + std::max<std::int64_t>(0, ceilDiv(wall - firstStep, step)) * step; };
        const bool counted = rule.count > 0;
        const bool ends = !ical().icaltime_is_null_time(rule.until);
        const time_t until = ends ? timeOf(rule.until) : 0;
        const bool everyStep = hours.empty() && (hourly || minutes.empty()) && (!secondly || seconds.empty()) && positions.empty();
        const std::int64_t firstDay = wallDay(windowStart - m_duration) - 1;
        std::int64_t occurrences = 1; // the start is the first

        std::vector<std::int64_t> set;
        const std::int64_t lastDay = wallDay(windowEnd) + 1;
        for (std::int64_t day = counted ? floorDiv(first, 86400) : std::max(floorDiv(first, 86400), firstDay); day <= lastDay; ++day) {
            if (!spend())
                return;
            if (!days.picks(day))
                continue;
            const std::int64_t dayStart = day * 86400;
            if (everyStep && day < firstDay && dayStart > first) {
                // Every step of a day before the window is an occurrence, counted at once.
                occurrences += (stepFrom(dayStart + 86400) - stepFrom(dayStart)) / step
                               * static_cast<std::int64_t>(stepMinutes.size() * stepSeconds.size());
                if (counted && occurrences >= rule.count)
                    return;
                continue;
            }
            for (std::int64_t at = stepFrom(dayStart); at < dayStart + 86400;) {
                if (!spend())
                    return;
                const std::int64_t ofDay = at - dayStart;
                const int hour = static_cast<int>(ofDay / 3600), minute = static_cast<int>(ofDay / 60 % 60), second = static_cast<int>(ofDay % 60);
                if (!hours.empty() && !has(hours, hour)) {
                    const auto next = nextAbove(hours, hour);
                    at = stepFrom(next ? dayStart + *next * 3600 : dayStart + 86400);
                    continue;
                }
                if (!hourly && !minutes.empty() && !has(minutes, minute)) {
                    const auto next = nextAbove(minutes, minute);
                    at = stepFrom(dayStart + hour * 3600 + (next ? *next * 60 : 3600));
                    continue;
                }
                if (secondly && !seconds.empty() && !has(seconds, second)) {
                    const auto next = nextAbove(seconds, second);
                    at = stepFrom(at - second + (next ? *next : 60));
                    continue;
                }
                set.clear();
                for (const int minuteOfStep : stepMinutes)
                    for (const int secondOfStep : stepSeconds)
                        set.push_back(at + minuteOfStep * 60 + secondOfStep);
                at += step;
                if (!positions.empty()) {
                    std::vector<std::int64_t> picked;
                    const auto size = static_cast<int>(set.size());
                    for (const int position : positions) {
                        const int index = position > 0 ? position - 1 : size + position;
                        if (position != 0 && index >= 0 && index < size)
                            picked.push_back(set[static_cast<std::size_t>(index)]);
                    }
                    std::sort(picked.begin(), picked.end());
                    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
                    set.swap(picked);
                }
                for (const std::int64_t wall : set) {
                    if (wall <= first)
                        continue;
                    if (done() || (counted && ++occurrences > rule.count))
                        return;
                    const icaltimetype when = wallTime(wall);
                    const time_t moment = timeOf(when);
                    if ((ends && moment > until) || moment >= windowEnd)
                        return;
                    const bool early = moment + m_duration <= windowStart;
                    // Steps before the window count only for a count's sake: the day's
                    // others are within what is looked at.
                    if (early && !counted)
                        continue;
                    if (!spend())
                        return;
                    if (!early)
                        add(when, moment);
                }
            }
        }
    }

    void add(icaltimetype when, time_t at)
    {
        if (done())
            return;
        icaltimetype start = m_start;
        if (ical().icalproperty_recurrence_is_excluded(m_event, &start, &when))
            return;
        // A changed or cancelled instance has an entry of its own.
        if (m_overridden.count(m_uid + "@" + std::to_string(static_cast<long long>(at))))
            return;
        spec::CalendarEvent event = m_base;
        event.start = instant(at, m_local);
        event.end = instant(at + m_duration, m_local);
        if (event.end <= m_from || event.start >= m_to)
            return;
        m_events.push_back(std::move(event));
        ++m_kept;
        ++m_budget.instances;
    }

    icalcomponent* m_event;
    const std::set<std::string>& m_overridden;
    std::string m_uid;
    spec::CalendarEvent m_base;
    bool m_local;
    std::int64_t m_from;
    std::int64_t m_to;
    Budget& m_budget;
    std::vector<spec::CalendarEvent>& m_events;
    icaltimetype m_start{};
    time_t m_duration = 0;
    std::size_t m_kept = 0;
    std::size_t m_ruleSteps = 0; // of the rule being walked
};

// The calendar with each line, folded lines taken as one, cut after `most` bytes. libical's parser
// takes time that grows with the square of a line's length (most of a second for a line of a
// megabyte, minutes for a file of one line); what is cut is more than any text kept.
std::string withLinesCut(const std::string& bytes, std::size_t most)
{
    std::string cut;
    cut.reserve(bytes.size());
    std::size_t line = 0; // bytes of the unfolded line so far
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t next = bytes.find('\n', at);
        const std::size_t end = next == std::string::npos ? bytes.size() : next + 1;
        std::size_t body = end;
        while (body > at && (bytes[body - 1] == '\n' || bytes[body - 1] == '\r'))
            --body;
        const bool folded = bytes[at] == ' ' || bytes[at] == '\t';
        if (!folded)
            line = 0;
        const std::size_t keep = std::min(body - at, most > line ? most - line : 0);
        if (keep > 0 || !folded) {
            cut.append(bytes, at, keep);
            cut.append(bytes, body, end - body);
        }
        line += body - at;
        at = end;
    }
    return cut;
}

void readFile(const std::filesystem::path& file, std::int64_t from, std::int64_t to, const std::vector<std::string>& me,
              Budget& budget, std::vector<spec::CalendarEvent>& events)
{
    std::string bytes;
    try {
        bytes = spec::readFileBytes(file, maxCalendarBytes);
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    // Without libical no calendar can be read: like a file that cannot be.
    try {
        ical();
    } catch (const core::LazyLibrary::Missing&) {
        return;
    }
    icalcomponent* root = ical().icalparser_parse_string(withLinesCut(bytes, maxLineBytes).c_str());
    if (!root)
        return;
    std::vector<std::pair<icalcomponent*, icalcomponent*>> vevents; // with the calendar holding each
    if (ical().icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        vevents.emplace_back(root, nullptr);
    } else {
        for (icalcomponent* c = ical().icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
             c = ical().icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
            if (ical().icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT)
                vevents.emplace_back(c, root);
            else if (ical().icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT)
                for (icalcomponent* e = ical().icalcomponent_get_first_component(c, ICAL_VEVENT_COMPONENT); e;
                     e = ical().icalcomponent_get_next_component(c, ICAL_VEVENT_COMPONENT))
                    vevents.emplace_back(e, c);
        }
    }

    // Instances that have an entry of their own (RECURRENCE-ID), by UID and original start.
    std::set<std::string> overridden;
    for (const auto& [event, calendar] : vevents) {
        icalproperty* recurrence = ical().icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        const char* uid = ical().icalcomponent_get_uid(event);
        if (recurrence && uid)
            overridden.insert(instanceKey(uid, ical().icalcomponent_get_recurrenceid(event)));
    }

    std::optional<std::optional<std::string>> fileColor; // read when an event first needs it
    for (const auto& [event, calendar] : vevents) {
        if (budget.spent())
            break;
        if (ical().icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED)
            continue;
        const icaltimetype start = ical().icalcomponent_get_dtstart(event);
        if (ical().icaltime_is_null_time(start))
            continue;
        spec::CalendarEvent base;
        base.title = *capped(textOf(event, ICAL_SUMMARY_PROPERTY).value_or("Untitled"), budget.limits.titleBytes);
        base.isAllDay = ical().icaltime_is_date(start);
        base.declined = declinedByMe(event, me);
        base.url = capped(textOf(event, ICAL_URL_PROPERTY), budget.limits.urlBytes);
        base.location = capped(textOf(event, ICAL_LOCATION_PROPERTY), budget.limits.locationBytes);
        base.notes = capped(textOf(event, ICAL_DESCRIPTION_PROPERTY), budget.limits.notesBytes);
        if (const auto own = textOf(event, ICAL_COLOR_PROPERTY))
            base.color = hexColor(*own);
        if (!base.color) {
            if (!fileColor)
                fileColor = calendarColor(calendar, file);
            base.color = fileColor->value_or(defaultCalendarColor);
        }
        const char* uid = ical().icalcomponent_get_uid(event);
        const bool local = base.isAllDay || (!start.zone && !ical().icaltime_is_utc(start));
        // libical reads dates and floating times as UTC: those are walked a day wider, as the
        // user's wall clock may be that far from UTC.
        const time_t pad = local ? 86400 : 0;
        const time_t windowStart = static_cast<time_t>(from / 1000) - pad;
        const time_t windowEnd = static_cast<time_t>(to / 1000) + pad;
        if (ical().icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
            // A changed instance stands alone: its own times, no rule.
            const icaltime_span span = ical().icalcomponent_get_span(event);
            if (span.end > windowStart && span.start < windowEnd) {
                spec::CalendarEvent instance = base;
                instance.start = instant(span.start, local);
                instance.end = instant(span.end, local);
                if (instance.end > from && instance.start < to) {
                    events.push_back(std::move(instance));
                    ++budget.instances;
                }
            }
            continue;
        }
        Expansion(event, overridden, uid ? uid : "", base, local, from, to, budget, events).run(windowStart, windowEnd);
    }
    ical().icalcomponent_free(root);
}

} // namespace

std::vector<spec::CalendarEvent> readCalendars(const std::vector<std::filesystem::path>& folders, std::int64_t from,
                                               std::int64_t to, const std::vector<std::string>& me, const CalendarLimits& limits,
                                               const std::atomic<bool>* cancelled, CalendarReadCost* cost)
{
    std::vector<spec::CalendarEvent> events;
    Budget budget{limits, cancelled};
    for (const auto& folder : folders) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error) && lower(it->path().extension().string()) == ".ics")
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            if (budget.spent())
                break;
            readFile(file, from, to, me, budget, events);
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    if (cost)
        *cost = {budget.steps, budget.mostByOneRule};
    return events;
}

namespace {

// The reads' threads, never waited for: neither a source that goes nor the quit waits for a read.
QThreadPool* calendarReads()
{
    static auto* const pool = new QThreadPool;
    return pool;
}

} // namespace

std::vector<std::filesystem::path> CalendarSource::defaultFolders()
{
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"))
        data = std::filesystem::path(home) / ".local/share";
    return {data / "evolution/calendar", data / "calendars"};
}

CalendarSource::CalendarSource(std::vector<std::filesystem::path> folders, OnChange onChange,
                               std::unique_ptr<platform::FolderWatcher> watcher, Reader reader, QObject* parent)
    : QObject(parent)
    , m_folders(std::move(folders))
    , m_onChange(std::move(onChange))
    , m_watcher(std::move(watcher))
    , m_reader(std::move(reader))
    , m_cancelled(std::make_shared<std::atomic<bool>>(false))
{
    if (!m_reader) {
        std::vector<std::string> me;
        if (const passwd* user = ::getpwuid(::getuid())) {
            me.emplace_back(user->pw_name);
            if (user->pw_gecos && *user->pw_gecos) {
                std::string gecos = user->pw_gecos;
                me.push_back(gecos.substr(0, gecos.find(',')));
            }
        }
        m_reader = [me](const std::vector<std::filesystem::path>& read, std::int64_t now, const std::atomic<bool>& cancelled) {
            const auto meeting = spec::nextMeeting(readCalendars(read, now - 43'200'000, now + 86'400'000, me, {}, &cancelled), now);
            return meeting && meeting->object() ? *meeting->object() : core::JSONValue::Object{};
        };
    }
    if (m_watcher) {
        QStringList list;
        for (const auto& folder : m_folders)
            list << QString::fromStdString(folder.string());
        connect(m_watcher.get(), &platform::FolderWatcher::changed, this, &CalendarSource::read);
        m_watcher->watch(list);
    }
    m_timer.setInterval(std::chrono::seconds(30));
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CalendarSource::read);
    m_timer.start();
    read();
}

CalendarSource::~CalendarSource()
{
    // A read under way is told to end and left to do so: its result goes with the watcher.
    m_cancelled->store(true);
}

void CalendarSource::read()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    const bool anyFolder = std::any_of(m_folders.begin(), m_folders.end(), [](const auto& folder) {
        std::error_code error;
        return std::filesystem::is_directory(folder, error);
    });
    if (!anyFolder) {
        std::string where;
        for (const auto& folder : m_folders)
            where += (where.empty() ? "" : ", ") + folder.string();
        m_onChange({{"note", JSONValue("No calendars found: Tessellon reads .ics files in " + where + ". To read others, list "
                                       "their folders under \"" + foldersKey + "\" in ~/.config/tessellon/settings.json.")}});
        return;
    }
    m_reading = true;
    m_readAgain = false;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The watcher is ours: it goes with the source, and with it any result still on its way.
    auto* watch = new QFutureWatcher<core::JSONValue::Object>(this);
    QPointer<CalendarSource> self(this);
    connect(watch, &QFutureWatcher<core::JSONValue::Object>::finished, this, [self, watch] {
        watch->deleteLater();
        if (!self)
            return;
        self->m_reading = false;
        self->m_onChange(watch->result());
        if (self && self->m_readAgain)
            self->read();
    });
    watch->setFuture(QtConcurrent::run(calendarReads(), [reader = m_reader, folders = m_folders, now, cancelled = m_cancelled] {
        return reader(folders, now, *cancelled);
    }));
}

} // namespace tessellon::widgets

#include "moc_Calendar.cpp"
