// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/Calendar.h"

#include "IslandSpec/FileBytes.h"
#include "Platform/FolderWatcher.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include <pwd.h>
#include <unistd.h>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

constexpr std::uintmax_t maxCalendarBytes = 32 * 1024 * 1024;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> textOf(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    if (!property)
        return std::nullopt;
    const char* value = icalproperty_get_value_as_string(property);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Whether one of the user's own attendee entries declined.
bool declinedByMe(icalcomponent* event, const std::vector<std::string>& me)
{
    for (icalproperty* attendee = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); attendee;
         attendee = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        std::vector<std::string> names;
        if (const char* address = icalproperty_get_attendee(attendee))
            names.push_back(lower(address));
        if (icalparameter* cn = icalproperty_get_first_parameter(attendee, ICAL_CN_PARAMETER))
            if (const char* text = icalparameter_get_cn(cn))
                names.push_back(lower(text));
        const bool mine = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::any_of(me.begin(), me.end(), [&](const std::string& who) {
                const auto w = lower(who);
                return !w.empty() && (name == w || name == "mailto:" + w || name.rfind("mailto:" + w + "@", 0) == 0);
            });
        });
        if (!mine)
            continue;
        icalparameter* status = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
        return status && icalparameter_get_partstat(status) == ICAL_PARTSTAT_DECLINED;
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
    return uid + "@" + std::to_string(static_cast<long long>(icaltime_as_timet_with_zone(when, when.zone ? when.zone : icaltimezone_get_utc_timezone())));
}

struct Collector {
    std::vector<spec::CalendarEvent>* events;
    const std::set<std::string>* overridden;
    std::string uid;
    spec::CalendarEvent base;
    bool local = false;
    std::int64_t from = 0;
    std::int64_t to = 0;
};

void collect(icalcomponent* component, struct icaltime_span* span, void* data)
{
    auto* collector = static_cast<Collector*>(data);
    // A changed or cancelled instance has an entry of its own.
    if (collector->overridden->count(collector->uid + "@" + std::to_string(static_cast<long long>(span->start))))
        return;
    (void)component;
    spec::CalendarEvent event = collector->base;
    event.start = instant(span->start, collector->local);
    event.end = instant(span->end, collector->local);
    if (event.end <= collector->from || event.start >= collector->to)
        return;
    collector->events->push_back(std::move(event));
}

void readFile(const std::filesystem::path& file, std::int64_t from, std::int64_t to, const std::vector<std::string>& me,
              std::vector<spec::CalendarEvent>& events)
{
    std::string bytes;
    try {
        bytes = spec::readFileBytes(file, maxCalendarBytes);
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    icalcomponent* root = icalparser_parse_string(bytes.c_str());
    if (!root)
        return;
    std::vector<icalcomponent*> vevents;
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        vevents.push_back(root);
    } else {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
            if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT)
                vevents.push_back(c);
            else if (icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT)
                for (icalcomponent* e = icalcomponent_get_first_component(c, ICAL_VEVENT_COMPONENT); e;
                     e = icalcomponent_get_next_component(c, ICAL_VEVENT_COMPONENT))
                    vevents.push_back(e);
        }
    }

    // Instances that have an entry of their own (RECURRENCE-ID), by UID and original start.
    std::set<std::string> overridden;
    for (icalcomponent* event : vevents) {
        icalproperty* recurrence = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        const char* uid = icalcomponent_get_uid(event);
        if (recurrence && uid)
            overridden.insert(instanceKey(uid, icalcomponent_get_recurrenceid(event)));
    }

    const time_t windowStart = static_cast<time_t>(from / 1000) - 2 * 86400;
    const time_t windowEnd = static_cast<time_t>(to / 1000) + 2 * 86400;
    for (icalcomponent* event : vevents) {
        if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED)
            continue;
        const icaltimetype start = icalcomponent_get_dtstart(event);
        if (icaltime_is_null_time(start))
            continue;
        spec::CalendarEvent base;
        const char* summary = icalcomponent_get_summary(event);
        base.title = summary && *summary ? summary : "Untitled";
        base.isAllDay = icaltime_is_date(start);
        base.declined = declinedByMe(event, me);
        base.url = textOf(event, ICAL_URL_PROPERTY);
        base.location = textOf(event, ICAL_LOCATION_PROPERTY);
        base.notes = textOf(event, ICAL_DESCRIPTION_PROPERTY);
        if (const auto color = textOf(event, ICAL_COLOR_PROPERTY); color && color->size() == 7 && (*color)[0] == '#') {
            std::string upper = *color;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            base.color = upper;
        }
        const char* uid = icalcomponent_get_uid(event);
        Collector collector{&events, &overridden, uid ? uid : "", base, base.isAllDay || (!start.zone && !icaltime_is_utc(start)), from, to};
        icalproperty* recurrence = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        if (recurrence) {
            // A changed instance stands alone: its own times, no rule.
            const std::set<std::string> none;
            Collector single = collector;
            single.overridden = &none;
            icaltime_span span = icalcomponent_get_span(event);
            collect(event, &span, &single);
            continue;
        }
        icalcomponent_foreach_recurrence(event, icaltime_from_timet_with_zone(windowStart, 0, icaltimezone_get_utc_timezone()),
                                         icaltime_from_timet_with_zone(windowEnd, 0, icaltimezone_get_utc_timezone()), collect,
                                         &collector);
    }
    icalcomponent_free(root);
}

} // namespace

std::vector<spec::CalendarEvent> readCalendars(const std::vector<std::filesystem::path>& folders, std::int64_t from,
                                               std::int64_t to, const std::vector<std::string>& me)
{
    std::vector<spec::CalendarEvent> events;
    for (const auto& folder : folders) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error) && lower(it->path().extension().string()) == ".ics")
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            readFile(file, from, to, me, events);
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return events;
}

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
                               std::unique_ptr<platform::FolderWatcher> watcher, QObject* parent)
    : QObject(parent)
    , m_folders(std::move(folders))
    , m_onChange(std::move(onChange))
    , m_watcher(std::move(watcher))
{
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

CalendarSource::~CalendarSource() = default;

void CalendarSource::read()
{
    const bool anyFolder = std::any_of(m_folders.begin(), m_folders.end(), [](const auto& folder) {
        std::error_code error;
        return std::filesystem::is_directory(folder, error);
    });
    if (!anyFolder) {
        std::string where;
        for (const auto& folder : m_folders)
            where += (where.empty() ? "" : ", ") + folder.string();
        m_onChange({{"note", JSONValue("No calendars found: Tessellon reads .ics files in " + where
                                       + ". Add a folder in Tessellon Settings \xE2\x86\x92 Calendars.")}});
        return;
    }
    std::vector<std::string> me;
    if (const passwd* user = ::getpwuid(::getuid())) {
        me.emplace_back(user->pw_name);
        if (user->pw_gecos && *user->pw_gecos) {
            std::string gecos = user->pw_gecos;
            me.push_back(gecos.substr(0, gecos.find(',')));
        }
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto generation = ++m_generation;
    QPointer<CalendarSource> self(this);
    auto future = QtConcurrent::run([folders = m_folders, now, me] {
        return spec::nextMeeting(readCalendars(folders, now - 43'200'000, now + 86'400'000, me), now);
    });
    auto* watch = new QFutureWatcher<std::optional<JSONValue>>(this);
    connect(watch, &QFutureWatcher<std::optional<JSONValue>>::finished, this, [self, watch, generation] {
        watch->deleteLater();
        if (!self || generation != self->m_generation)
            return;
        const auto meeting = watch->result();
        self->m_onChange(meeting && meeting->object() ? *meeting->object() : core::JSONValue::Object{});
    });
    watch->setFuture(future);
}

} // namespace tessellon::widgets
