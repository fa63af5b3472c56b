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
#include <map>
#include <set>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

constexpr std::uintmax_t maxCalendarBytes = 32 * 1024 * 1024;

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
    F(icalrecur_iterator_free) \
    F(icalrecur_iterator_new) \
    F(icalrecur_iterator_next) \
    F(icalrecur_iterator_set_start) \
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

// The parts of a rule that pick days: months, days of the year and the month, and weekdays. Each
// occurrence lies on a day they all let through, whatever the rule's frequency, so a day none of
// them rules out is all they say; weekdays' positions ("the second Monday") are not read here.
struct DayParts {
    std::vector<int> months;
    std::vector<int> yearDays;
    std::vector<int> monthDays;
    std::vector<int> weekdays; // 1 is Sunday
    bool positioned = false;   // a weekday with a position
    bool readable = true;      // months of another calendar scale, or a week number

    explicit DayParts(const icalrecurrencetype& rule)
        : months(listOf(rule.by_month))
        , yearDays(listOf(rule.by_year_day))
        , monthDays(listOf(rule.by_month_day))
    {
        for (const int day : listOf(rule.by_day)) {
            weekdays.push_back(std::abs(day) % 8);
            positioned = positioned || std::abs(day) >= 8;
        }
        readable = !std::any_of(months.begin(), months.end(), [](int month) { return month < 1 || month > 12; })
                   && (!rule.rscale || lower(rule.rscale) == "gregorian");
    }

    bool allows(std::int64_t days) const
    {
        const CivilDay date = civilFromDays(days);
        if (!months.empty() && !has(months, date.month))
            return false;
        if (!monthDays.empty()) {
            const int length = daysInMonth(date.year, date.month);
            if (!has(monthDays, date.day) && !has(monthDays, date.day - length - 1))
                return false;
        }
        if (!yearDays.empty()) {
            const int ofYear = static_cast<int>(days - daysFromCivil(date.year, 1, 1)) + 1;
            const int length = leapYear(date.year) ? 366 : 365;
            if (!has(yearDays, ofYear) && !has(yearDays, ofYear - length - 1))
                return false;
        }
        if (!weekdays.empty()) {
            const int weekday = static_cast<int>(((days % 7) + 7 + 4) % 7) + 1; // 1970-01-01 was a Thursday
            if (!has(weekdays, weekday))
                return false;
        }
        return true;
    }
};

// What one read has spent, against its limits.
struct Budget {
    const CalendarLimits& limits;
    const std::atomic<bool>* cancelled;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limits.time;
    std::size_t instances = 0;
    std::size_t steps = 0;

    bool spent() const
    {
        return instances >= limits.instances || steps >= limits.steps || (cancelled && cancelled->load(std::memory_order_relaxed))
               || std::chrono::steady_clock::now() >= deadline;
    }
};

time_t timeOf(icaltimetype when)
{
    return ical().icaltime_as_timet_with_zone(when, when.zone ? when.zone : ical().icaltimezone_get_utc_timezone());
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
             rule = ical().icalcomponent_get_next_property(m_event, ICAL_RRULE_PROPERTY))
            walk(ical().icalproperty_get_rrule(rule), windowStart, windowEnd);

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

    void walk(icalrecurrencetype rule, time_t windowStart, time_t windowEnd)
    {
        const DayParts days(rule);
        const time_t earliest = windowStart - m_duration;
        if (rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE) {
            // libical looks for the next such occurrence second by second, within one call, up to
            // the year 2582: a rule that never occurs (a 30 February) holds that call for hours.
            // These are walked here instead, day by day within the window. Week numbers and
            // positioned weekdays have no meaning at these frequencies.
            if (days.readable && !days.positioned && listOf(rule.by_week_no).empty())
                walkByTheClock(rule, days, windowStart, windowEnd);
            return;
        }
        // Longer steps are libical's; its search for one occurrence then takes at most some
        // hundred thousand steps, and none is made for a rule whose days all miss the window.
        if (days.readable && !anyDayBetween(days, earliest, windowEnd))
            return;
        icalrecur_iterator* iterator = ical().icalrecur_iterator_new(rule, m_start);
        if (!iterator)
            return;
        // A rule without a count may start where the window starts; one with a count must be
        // walked from its first occurrence, within the step limits.
        if (rule.count == 0 && earliest > timeOf(m_start)) {
            // In the start's own zone; a floating start (no zone) walks in floating time too.
            const icaltimetype from = ical().icaltime_from_timet_with_zone(earliest, m_start.is_date, m_start.zone);
            const bool ended = !ical().icaltime_is_null_time(rule.until) && ical().icaltime_compare(rule.until, from) < 0;
            if (ended || !ical().icalrecur_iterator_set_start(iterator, from)) {
                ical().icalrecur_iterator_free(iterator);
                if (ended)
                    return;
                iterator = ical().icalrecur_iterator_new(rule, m_start);
                if (!iterator)
                    return;
            }
        }
        for (std::size_t step = 0; step < m_budget.limits.stepsPerRule && !done(); ++step) {
            ++m_budget.steps;
            const icaltimetype when = ical().icalrecur_iterator_next(iterator);
            if (ical().icaltime_is_null_time(when))
                break;
            const time_t at = timeOf(when);
            if (at >= windowEnd)
                break;
            if (at + m_duration <= windowStart || ical().icaltime_compare(when, m_start) == 0)
                continue;
            add(when, at);
        }
        ical().icalrecur_iterator_free(iterator);
    }

    // The day of a time on the start's wall clock.
    std::int64_t wallDay(time_t at) const
    {
        return floorDiv(wallSeconds(ical().icaltime_from_timet_with_zone(at, 0, m_start.zone)), 86400);
    }

    // Whether any day of [from, to) (a day wider each way) is one the rule's day parts let through.
    bool anyDayBetween(const DayParts& days, time_t from, time_t to) const
    {
        const std::int64_t first = wallDay(from) - 1;
        const std::int64_t last = wallDay(to) + 1;
        if (last - first > 800) // an event of years: not worth the look
            return true;
        for (std::int64_t day = first; day <= last; ++day)
            if (days.allows(day))
                return true;
        return false;
    }

    // An hourly, minutely or secondly rule: the steps of each day its day parts let through, from
    // the window's first day (from the start's for a rule with a count), in the start's wall
    // clock as libical steps. Within the step limits, and the days and steps looked at within
    // their own.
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
        const bool counted = rule.count > 0;
        const bool ends = !ical().icaltime_is_null_time(rule.until);
        const time_t until = ends ? timeOf(rule.until) : 0;
        std::int64_t occurrences = 1; // the start is the first
        std::size_t walked = 0;
        std::size_t looked = 0;
        constexpr std::size_t mostLooked = 4'000'000;

        std::vector<std::int64_t> set;
        const std::int64_t lastDay = wallDay(windowEnd) + 1;
        for (std::int64_t day = counted ? floorDiv(first, 86400) : std::max(floorDiv(first, 86400), wallDay(windowStart - m_duration) - 1);
             day <= lastDay; ++day) {
            if (++looked > mostLooked || ((looked & 1023) == 0 && m_budget.spent()))
                return;
            if (!days.allows(day))
                continue;
            const std::int64_t dayStart = day * 86400;
            const std::int64_t skipped = dayStart > firstStep ? (dayStart - firstStep + step - 1) / step : 0;
            for (std::int64_t at = firstStep + skipped * step; at < dayStart + 86400; at += step) {
                if (++looked > mostLooked || ((looked & 1023) == 0 && m_budget.spent()))
                    return;
                const std::int64_t ofDay = at - dayStart;
                if (!hours.empty() && !has(hours, static_cast<int>(ofDay / 3600)))
                    continue;
                if (!hourly && !minutes.empty() && !has(minutes, static_cast<int>(ofDay / 60 % 60)))
                    continue;
                if (secondly && !seconds.empty() && !has(seconds, static_cast<int>(ofDay % 60)))
                    continue;
                set.clear();
                for (const int minute : stepMinutes)
                    for (const int second : stepSeconds)
                        set.push_back(at + minute * 60 + second);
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
                    const CivilDay date = civilFromDays(floorDiv(wall, 86400));
                    const std::int64_t clock = wall - floorDiv(wall, 86400) * 86400;
                    icaltimetype when = m_start;
                    when.year = static_cast<int>(date.year);
                    when.month = date.month;
                    when.day = date.day;
                    when.hour = static_cast<int>(clock / 3600);
                    when.minute = static_cast<int>(clock / 60 % 60);
                    when.second = static_cast<int>(clock % 60);
                    when.is_date = 0;
                    const time_t moment = timeOf(when);
                    if ((ends && moment > until) || moment >= windowEnd)
                        return;
                    const bool early = moment + m_duration <= windowStart;
                    // Steps before the window count only for a count's sake: the day's
                    // others are within what is looked at.
                    if (early && !counted)
                        continue;
                    if (++walked > m_budget.limits.stepsPerRule)
                        return;
                    ++m_budget.steps;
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
};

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
    icalcomponent* root = ical().icalparser_parse_string(bytes.c_str());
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
                                               const std::atomic<bool>* cancelled)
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
