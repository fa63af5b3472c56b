// SPDX-License-Identifier: MIT
#include "TessellonCore/EventStore.h"

#include "TessellonCore/LargePages.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tessellon::core {

namespace {

constexpr const char* schemaScript =
    "CREATE TABLE events (\n"
    "  id          INTEGER PRIMARY KEY,\n"
    "  ts          INTEGER NOT NULL,\n"
    "  mono        INTEGER NOT NULL,\n"
    "  boot_id     TEXT NOT NULL,\n"
    "  kind        TEXT NOT NULL,\n"
    "  app_bundle  TEXT,\n"
    "  pid         INTEGER,\n"
    "  window      TEXT,\n"
    "  url         TEXT,\n"
    "  display     INTEGER,\n"
    "  payload     TEXT NOT NULL DEFAULT '{}'\n"
    ");\n"
    "CREATE INDEX events_ts   ON events(ts);\n"
    "CREATE INDEX events_kind ON events(kind, ts);\n"
    "CREATE INDEX events_app  ON events(app_bundle, ts);\n"
    "CREATE TABLE apps (bundle TEXT PRIMARY KEY, name TEXT, version TEXT, path TEXT);";

constexpr int schemaVersion = 1;
constexpr int busyTimeoutMs = 2000;
// How long a connection kept through an interruption waits for another's lock once it came: the
// last writes of a session that quits wait this long at most, not the whole busy time-out.
constexpr int busyAfterInterruptionMs = 250;
// How often a running statement looks whether its work was interrupted, in virtual machine steps.
constexpr int interruptCheckSteps = 1000;

// Counts the calls of interruptWork(): a connection whose ticket is below it was interrupted.
std::atomic<std::uint64_t> storeInterruptions = 0;

constexpr const char* insertEventSQL =
    "INSERT INTO events (ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* selectEventsSQL =
    "SELECT id, ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload\n"
    "FROM events WHERE ts >= ? AND ts < ? AND id > ? ORDER BY ts, id";
// The first and the last row of a time range: one seek of the time index each.
constexpr const char* firstEventInRangeSQL = "SELECT id FROM events WHERE ts >= ? AND ts < ? ORDER BY ts, id LIMIT 1";
constexpr const char* lastEventInRangeSQL =
    "SELECT id FROM events WHERE ts >= ? AND ts < ? ORDER BY ts DESC, id DESC LIMIT 1";

// Retention runs statement by statement so the cut-off is bound, never written into SQL text.
// Payloads of the trimmed kinds that are not JSON are emptied first: json_remove would fail on them
// and stop every later pass. Rows that hold nothing to remove are not rewritten, so the daily pass
// over already trimmed rows writes nothing.
constexpr const char* retentionSQL[] = {
    "UPDATE events SET payload = '{}' WHERE ts < ?1"
    " AND kind IN ('clipboard.copy', 'input.click', 'browser.url') AND NOT json_valid(payload)",
    "DELETE FROM events WHERE ts < ?1 AND kind = 'screenshot'",
    "UPDATE events SET payload = json_remove(payload, '$.text') WHERE ts < ?1 AND kind = 'clipboard.copy'"
    " AND json_valid(payload) AND json_type(payload, '$.text') IS NOT NULL",
    "UPDATE events SET payload = json_remove(payload, '$.target', '$.x', '$.y') WHERE ts < ?1"
    " AND kind = 'input.click' AND json_valid(payload) AND (json_type(payload, '$.target') IS NOT NULL"
    " OR json_type(payload, '$.x') IS NOT NULL OR json_type(payload, '$.y') IS NOT NULL)",
    "UPDATE events SET payload = json_remove(payload, '$.prev', '$.tab_title') WHERE ts < ?1"
    " AND kind = 'browser.url' AND json_valid(payload) AND (json_type(payload, '$.prev') IS NOT NULL"
    " OR json_type(payload, '$.tab_title') IS NOT NULL)",
    "UPDATE events SET url = substr(url, 1, instr(url, '://') + 2"
    " + instr(substr(url, instr(url, '://') + 3) || '/', '/') - 1)\n"
    "  WHERE ts < ?1 AND instr(url, '://') > 0 AND instr(substr(url, instr(url, '://') + 3), '/') > 0",
};

// Rows read and rewritten at a time, so memory stays bounded on a large database.
constexpr int rewriteChunk = 4096;

std::string message(sqlite3* connection)
{
    return sqlite3_errmsg(connection);
}

bool lockedElsewhere(sqlite3* connection)
{
    const int code = sqlite3_errcode(connection);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

[[noreturn]] void fail(std::string_view step, sqlite3* connection)
{
    throw StoreError(std::string(step) + ": " + message(connection), lockedElsewhere(connection));
}

// Binding reports its outcome only through its result code.
void check(int bindResult)
{
    if (bindResult != SQLITE_OK)
        throw StoreError(std::string("bind: ") + sqlite3_errstr(bindResult));
}

void rollback(sqlite3* connection) noexcept
{
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool isSpecialPath(const std::filesystem::path& path)
{
    return path.empty() || path == ":memory:";
}

// A new database file starts private; SQLite gives its -wal and -shm files the same mode.
void createPrivately(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

// Files made before modes were tightened, or by another tool, lose their group and other bits.
void tighten(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & (S_IRWXG | S_IRWXO)))
        ::chmod(path.c_str(), status.st_mode & S_IRWXU);
}

void bindOptionalText(EventStore::Statement& statement, int index, const std::optional<std::string>& text)
{
    if (text)
        statement.bindText(index, *text);
    else
        statement.bindNull(index);
}

// Non-finite numbers have no JSON form; one of them must not cost the whole batch.
JSONValue withFiniteNumbers(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Number:
        return std::isfinite(*value.number()) ? value : JSONValue();
    case JSONValue::Kind::Array: {
        JSONValue::Array elements;
        elements.reserve(value.array()->size());
        for (const auto& element : *value.array())
            elements.push_back(withFiniteNumbers(element));
        return JSONValue(std::move(elements));
    }
    case JSONValue::Kind::Object: {
        JSONValue::Object members;
        for (const auto& [key, member] : *value.object())
            members.emplace_hint(members.end(), key, withFiniteNumbers(member));
        return JSONValue(std::move(members));
    }
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::String:
    case JSONValue::Kind::Null:
        break;
    }
    return value;
}

std::string encodePayload(const Event::Payload& payload)
{
    if (payload.empty())
        return "{}";
    const JSONValue value(payload.members());
    if (auto text = value.write())
        return std::move(*text);
    return withFiniteNumbers(value).write().value_or("{}");
}

void bindOptionalText(EventStore::Statement& statement, int index, const std::optional<SharedText>& text)
{
    if (text)
        statement.bindText(index, *text);
    else
        statement.bindNull(index);
}

// Texts of a row into an event read before: its own storage is reused where nothing shares it.
struct ReuseStorage {
    void operator()(SharedText& field, std::string_view text, int /*column*/) { field.assign(text); }
    void payload(Event::Payload& payload, std::string_view text) { payload.assignText(text); }
};

// The texts of one read into new events: a text that a column repeats is stored once and shared by
// the read's events, and the payloads are laid out together.
class SharedTexts {
public:
    void operator()(SharedText& field, std::string_view text, int column)
    {
        field = m_columns[column == 3 ? 0 : column == 4 ? 1 : column == 5 ? 2 : column == 7 ? 3 : 4].text(text);
    }
    void payload(Event::Payload& payload, std::string_view text) { payload.assignText(text, m_payloads); }

private:
    SharedTextPool m_columns[5];
    Event::Payload::TextArena m_payloads;
};

template <typename Texts>
void assignText(std::optional<SharedText>& field, const EventStore::Statement& row, int column, Texts& texts)
{
    if (row.isNull(column)) {
        field.reset();
        return;
    }
    if (!field)
        field.emplace();
    texts(*field, row.text(column), column);
}

template <typename Texts>
void readRow(const EventStore::Statement& row, Event& event, const EventStore::Kinds* payloads, Texts& texts)
{
    event.id = row.integer(0);
    event.ts = row.integer(1);
    event.mono = static_cast<std::uint64_t>(row.integer(2));
    texts(event.bootID, row.text(3), 3);
    texts(event.kind.rawValue, row.text(4), 4);
    assignText(event.appBundle, row, 5, texts);
    // Values out of range never come from append; such a row reads as having none.
    event.pid.reset();
    if (!row.isNull(6)) {
        const std::int64_t pid = row.integer(6);
        if (pid >= std::numeric_limits<std::int32_t>::min() && pid <= std::numeric_limits<std::int32_t>::max())
            event.pid = static_cast<std::int32_t>(pid);
    }
    assignText(event.window, row, 7, texts);
    assignText(event.url, row, 8, texts);
    event.display.reset();
    if (!row.isNull(9)) {
        const std::int64_t display = row.integer(9);
        if (display >= 0 && display <= std::numeric_limits<std::uint32_t>::max())
            event.display = static_cast<std::uint32_t>(display);
    }
    // The payload stays text until someone reads it.
    if ((!payloads || payloads->contains(event.kind)) && !row.isNull(10))
        texts.payload(event.payload, row.text(10));
    else
        event.payload.clear();
}

} // namespace

EventStore::Statement::Statement(sqlite3* connection, sqlite3_stmt* statement) noexcept
    : m_connection(connection)
    , m_statement(statement)
{
}

EventStore::Statement::Statement(Statement&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

EventStore::Statement& EventStore::Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_connection = std::exchange(other.m_connection, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

EventStore::Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void EventStore::Statement::bindInteger(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
}

void EventStore::Statement::bindText(int index, std::string_view text)
{
    check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void EventStore::Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index));
}

bool EventStore::Statement::step()
{
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        fail("query", m_connection);
    }
}

void EventStore::Statement::reset()
{
    sqlite3_reset(m_statement);
}

bool EventStore::Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t EventStore::Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::string_view EventStore::Statement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
}

std::optional<std::string> EventStore::Statement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return std::string(text(column));
}

EventStore::EventStore(const std::filesystem::path& path)
{
    const bool onDisk = !isSpecialPath(path);
    if (onDisk)
        createPrivately(path);

    // A store is used by one thread at a time, so the connection needs no mutex of its own.
    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        const std::string reason = connection ? message(connection) : "out of memory";
        sqlite3_close(connection);
        throw StoreError("open " + path.string() + ": " + reason);
    }
    m_connection = connection;
    // SQLite falls back to reading a file it may not write; every write would then fail.
    if (sqlite3_db_readonly(m_connection, "main") == 1) {
        sqlite3_close_v2(m_connection);
        m_connection = nullptr;
        throw StoreError("open " + path.string() + ": the file is read-only, so nothing can be recorded into it");
    }

    if (onDisk) {
        tighten(path);
        tighten(path.string() + "-wal");
        tighten(path.string() + "-shm");
    }

    watchInterruptions();
    try {
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        // Deleted and rewritten text is overwritten with zeros instead of lingering in free space.
        exec("PRAGMA secure_delete=ON;");
        migrate();
    } catch (...) {
        sqlite3_close_v2(m_connection);
        m_connection = nullptr;
        throw;
    }
}

EventStore::EventStore(const std::filesystem::path& path, ReadOnly)
{
    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        const std::string reason = connection ? message(connection) : "out of memory";
        sqlite3_close(connection);
        throw StoreError("open " + path.string() + ": " + reason);
    }
    m_connection = connection;
    watchInterruptions();
}

EventStore::~EventStore()
{
    m_insert.reset();
    m_begin.reset();
    m_commit.reset();
    // close_v2 waits for a statement that a caller still holds instead of failing.
    sqlite3_close_v2(m_connection);
}

void EventStore::interruptWork() noexcept
{
    storeInterruptions.fetch_add(1);
}

std::uint64_t EventStore::workTicket() noexcept
{
    return storeInterruptions.load();
}

bool EventStore::interruptedSince(std::uint64_t ticket) noexcept
{
    return storeInterruptions.load(std::memory_order_relaxed) > ticket;
}

void EventStore::keepThroughInterruptions() noexcept
{
    m_kept = true;
}

bool EventStore::interrupted() const noexcept
{
    return !m_kept && interruptedSince(m_ticket);
}

void EventStore::watchInterruptions() noexcept
{
    m_ticket = workTicket();
    sqlite3_busy_handler(m_connection, &EventStore::waitWhileBusy, this);
    sqlite3_progress_handler(m_connection, interruptCheckSteps, [](void* store) {
        return static_cast<EventStore*>(store)->interrupted() ? 1 : 0;
    }, this);
}

int EventStore::waitWhileBusy(void* context, int tries) noexcept
{
    const auto* store = static_cast<const EventStore*>(context);
    if (!store->m_waitWhenBusy || store->interrupted() || (store->m_stopWaiting && *store->m_stopWaiting && (*store->m_stopWaiting)()))
        return 0;
    // The busy time-out as SQLite keeps it, in short naps, so an interruption is seen within 50 ms.
    constexpr int naps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    constexpr int count = int(std::size(naps));
    int waited = 0;
    for (int i = 0; i < std::min(tries, count); ++i)
        waited += naps[i];
    if (tries > count)
        waited += (tries - count) * naps[count - 1];
    const int limit = store->m_kept && interruptedSince(store->m_ticket) ? busyAfterInterruptionMs : busyTimeoutMs;
    if (waited >= limit)
        return 0;
    const int nap = std::min(naps[std::min(tries, count - 1)], limit - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(nap));
    return 1;
}

void EventStore::exec(const char* sql)
{
    if (sqlite3_exec(m_connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("exec", m_connection);
}

EventStore::Statement& EventStore::kept(std::optional<Statement>& slot, const char* sql)
{
    if (!slot) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            fail("prepare", m_connection);
        slot.emplace(Statement(m_connection, statement));
    }
    return *slot;
}

void EventStore::runKept(std::optional<Statement>& slot, const char* sql, std::string_view step)
{
    sqlite3_stmt* statement = kept(slot, sql).handle();
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    const std::string why = done ? std::string() : message(m_connection);
    const bool busy = !done && lockedElsewhere(m_connection);
    sqlite3_reset(statement);
    if (!done)
        throw StoreError(std::string(step) + ": " + why, busy);
}

void EventStore::inWriteTransaction(const std::function<void()>& body)
{
    // Written at every flush of the recorder: the transaction's statements are compiled once.
    runKept(m_begin, "BEGIN IMMEDIATE", "exec");
    try {
        body();
        runKept(m_commit, "COMMIT", "exec");
    } catch (...) {
        rollback(m_connection);
        throw;
    }
}

bool EventStore::fileHoldsEvents() const
{
    // A query of the file's own catalogue, not the connection's cached schema, so another
    // connection's new tables are seen at once.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_connection, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'events'", -1,
            &statement, nullptr)
        != SQLITE_OK)
        return false;
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

// A read-only connection cannot make the schema, so on a file that has none yet (a new, empty file)
// empty temporary tables of this connection stand in for it: such a store reads as one without
// activity. Once the file has its own tables, they replace the stand-ins.
bool EventStore::standInForSchema()
{
    if (m_standIn) {
        if (!fileHoldsEvents())
            return false;
        m_standIn = false;
        exec("DROP TABLE IF EXISTS temp.events; DROP TABLE IF EXISTS temp.apps;");
        return true;
    }
    if (sqlite3_db_readonly(m_connection, "main") != 1 || fileHoldsEvents())
        return false;
    exec((std::string("CREATE TEMP TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY, ts INTEGER NOT NULL, mono INTEGER NOT NULL,"
                      " boot_id TEXT NOT NULL, kind TEXT NOT NULL, app_bundle TEXT, pid INTEGER, window TEXT, url TEXT,"
                      " display INTEGER, payload TEXT NOT NULL DEFAULT '{}');"
                      " CREATE TEMP TABLE IF NOT EXISTS apps (bundle TEXT PRIMARY KEY, name TEXT, version TEXT, path TEXT);"))
             .c_str());
    m_standIn = true;
    return true;
}

EventStore::Statement EventStore::prepare(std::string_view sql)
{
    if (m_standIn)
        standInForSchema();
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(m_connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK && !m_standIn && standInForSchema())
        result = sqlite3_prepare_v2(m_connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (result != SQLITE_OK)
        fail("prepare", m_connection);
    if (!statement)
        throw StoreError("prepare: no statement in the SQL text");
    return Statement(m_connection, statement);
}

void EventStore::migrate()
{
    const auto readVersion = [this] {
        Statement statement = prepare("PRAGMA user_version");
        std::int64_t version = 0;
        while (statement.step())
            version = statement.integer(0);
        return version;
    };
    if (readVersion() >= schemaVersion)
        return;
    inWriteTransaction([&] {
        // Another connection may have made the schema while this one waited for the lock.
        if (readVersion() >= schemaVersion)
            return;
        exec((std::string(schemaScript) + "; PRAGMA user_version = " + std::to_string(schemaVersion) + ";").c_str());
    });
}

void EventStore::append(const std::vector<Event>& events)
{
    if (events.empty())
        return;
    inWriteTransaction([&] {
        std::optional<Statement> once;
        if (m_standIn)
            once.emplace(prepare(insertEventSQL));
        Statement& insert = once ? *once : kept(m_insert, insertEventSQL);
        // The kept statement holds no copy of the texts once done, nor a lock.
        struct Done {
            Statement& statement;
            ~Done()
            {
                statement.reset();
                sqlite3_clear_bindings(statement.handle());
            }
        } done{insert};
        for (const Event& event : events) {
            insert.reset();
            insert.bindInteger(1, event.ts);
            insert.bindInteger(2, static_cast<std::int64_t>(event.mono));
            insert.bindText(3, event.bootID);
            insert.bindText(4, event.kind.rawValue);
            bindOptionalText(insert, 5, event.appBundle);
            if (event.pid)
                insert.bindInteger(6, *event.pid);
            else
                insert.bindNull(6);
            bindOptionalText(insert, 7, event.window);
            bindOptionalText(insert, 8, event.url);
            if (event.display)
                insert.bindInteger(9, *event.display);
            else
                insert.bindNull(9);
            insert.bindText(10, encodePayload(event.payload));
            if (sqlite3_step(insert.handle()) != SQLITE_DONE)
                fail("insert event", m_connection);
        }
    });
}

Event EventStore::readEvent(const Statement& row, const Kinds* payloads)
{
    Event event;
    readEvent(row, event, payloads);
    return event;
}

void EventStore::readEvent(const Statement& row, Event& event, const Kinds* payloads)
{
    ReuseStorage texts;
    readRow(row, event, payloads, texts);
}

EventStore::Statement EventStore::selectEvents(std::int64_t from, std::int64_t to, std::int64_t after)
{
    Statement select = prepare(selectEventsSQL);
    select.bindInteger(1, from);
    select.bindInteger(2, to);
    select.bindInteger(3, after);
    return select;
}

std::size_t EventStore::expectedEventCount(std::int64_t from, std::int64_t to, std::int64_t after)
{
    const auto rangeEnd = [&](const char* sql) -> std::optional<std::int64_t> {
        Statement select = prepare(sql);
        select.bindInteger(1, from);
        select.bindInteger(2, to);
        if (!select.step())
            return std::nullopt;
        return select.integer(0);
    };
    const std::optional<std::int64_t> first = rangeEnd(firstEventInRangeSQL);
    if (!first)
        return 0;
    const std::int64_t last = *rangeEnd(lastEventInRangeSQL);
    const std::int64_t lowest = std::max(*first, after == std::numeric_limits<std::int64_t>::max() ? after : after + 1);
    std::int64_t span = 0;
    if (last < lowest || __builtin_sub_overflow(last, lowest, &span) || span >= std::numeric_limits<std::int64_t>::max())
        return 0;
    return static_cast<std::size_t>(std::min<std::int64_t>(span + 1, std::numeric_limits<std::int32_t>::max()));
}

std::vector<Event> EventStore::events(std::int64_t from, std::int64_t to, const std::optional<Kinds>& payloads,
    std::int64_t after)
{
    // Growing a vector of a million events moves them all several times, and counting them first
    // walks the whole time index. Row ids follow the order events are appended in, which is time
    // order but for a few late rows, so the ids at the two ends of the range tell its size for the
    // price of two seeks. Where rows are out of order that is only an estimate: the vector then
    // grows, or gives back room it does not need.
    std::vector<Event> result;
    try {
        result.reserve(expectedEventCount(from, to, after));
    } catch (const std::bad_alloc&) {
        // An estimate beyond the memory there is; growing stops at the real size.
    }
    adviseLargePages(result.data(), result.capacity() * sizeof(Event));

    Statement select = selectEvents(from, to, after);
    const Kinds* kinds = payloads ? &*payloads : nullptr;
    SharedTexts texts;
    while (select.step())
        readRow(select, result.emplace_back(), kinds, texts);
    if (result.capacity() / 2 > result.size())
        result.shrink_to_fit();
    return result;
}

void EventStore::forEachEvent(std::int64_t from, std::int64_t to, const std::optional<Kinds>& payloads,
    const std::function<void(const Event&)>& visit, std::int64_t after)
{
    Statement select = selectEvents(from, to, after);
    const Kinds* kinds = payloads ? &*payloads : nullptr;
    Event event;
    ReuseStorage texts;
    while (select.step()) {
        readRow(select, event, kinds, texts);
        visit(event);
    }
}

std::vector<EventStore::DayCount> EventStore::days()
{
    Statement select =
        prepare("SELECT date(ts / 1000, 'unixepoch', 'localtime') AS d, count(*) FROM events GROUP BY d ORDER BY d");
    std::vector<DayCount> result;
    while (select.step())
        result.push_back({std::string(select.text(0)), select.integer(1)});
    return result;
}

EventStore::AppNames EventStore::appNames()
{
    Statement select = prepare("SELECT bundle, name FROM apps");
    AppNames result;
    while (select.step()) {
        if (!select.isNull(0) && !select.isNull(1))
            result.insert_or_assign(std::string(select.text(0)), std::string(select.text(1)));
    }
    return result;
}

void EventStore::upsertApp(std::string_view bundle, const std::optional<std::string>& name,
    const std::optional<std::string>& version, const std::optional<std::string>& path)
{
    Statement upsert = prepare("INSERT OR REPLACE INTO apps (bundle, name, version, path) VALUES (?, ?, ?, ?)");
    upsert.bindText(1, bundle);
    bindOptionalText(upsert, 2, name);
    bindOptionalText(upsert, 3, version);
    bindOptionalText(upsert, 4, path);
    if (sqlite3_step(upsert.handle()) != SQLITE_DONE)
        fail("upsert app", m_connection);
}

bool EventStore::forgetDetail(std::int64_t before)
{
    inWriteTransaction([&] {
        for (const char* sql : retentionSQL) {
            Statement statement = prepare(sql);
            statement.bindInteger(1, before);
            if (sqlite3_step(statement.handle()) != SQLITE_DONE)
                fail("exec", m_connection);
        }
    });
    return checkpoint();
}

bool EventStore::checkpoint() noexcept
{
    // Copies the log into the database and empties it, so the old page images with the removed text
    // are gone too. It waits for readers of an older snapshot up to the busy time-out; the caller
    // tries again with emptyLog() when they read longer.
    return sqlite3_wal_checkpoint_v2(m_connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

bool EventStore::emptyLog() noexcept
{
    m_waitWhenBusy = false;
    const bool emptied = checkpoint();
    m_waitWhenBusy = true;
    return emptied;
}

namespace {

using Statement = EventStore::Statement;

struct RewriteRow {
    std::int64_t id = 0;
    std::optional<std::string> window;
    std::optional<std::string> url;
    std::string payload;
};

// What a chunk of rows came to: the last id passed (none when none was), and whether the chunk
// was the store's last.
struct ChunkDone {
    std::optional<std::int64_t> last;
    bool end = false;
};

// Passes the rows of the chunk after `last` through the transform and writes those that change.
ChunkDone rewriteChunkAfter(Statement& select, Statement& update, std::int64_t last, std::int64_t rows,
    const std::function<std::string(const std::string&)>& transform, std::vector<RewriteRow>& read)
{
    read.clear();
    select.reset();
    select.bindInteger(1, last);
    select.bindInteger(2, rows);
    while (select.step()) {
        read.push_back({select.integer(0), select.optionalText(1), select.optionalText(2),
            select.isNull(3) ? std::string("{}") : std::string(select.text(3))});
    }
    select.reset();
    ChunkDone done;
    done.end = read.size() < static_cast<std::size_t>(rows);
    for (const RewriteRow& row : read) {
        done.last = row.id;
        std::optional<std::string> window;
        if (row.window)
            window = transform(*row.window);
        std::optional<std::string> url;
        if (row.url)
            url = transform(*row.url);
        std::string payload = row.payload;
        if (auto decoded = JSONValue::parse(row.payload)) {
            const JSONValue mapped = decoded->mapStrings(transform);
            if (!(mapped == *decoded)) {
                if (auto encoded = mapped.write())
                    payload = std::move(*encoded);
            }
        }
        if (window == row.window && url == row.url && payload == row.payload)
            continue;

        update.reset();
        bindOptionalText(update, 1, window);
        bindOptionalText(update, 2, url);
        update.bindText(3, payload);
        update.bindInteger(4, row.id);
        if (sqlite3_step(update.handle()) != SQLITE_DONE)
            throw StoreError("rewrite: step failed");
    }
    return done;
}

// A screenshot event's payload with its screen text through `screenText` and every other string
// through `transform`.
JSONValue mapScreenshotStrings(const JSONValue& payload, const std::function<std::string(const std::string&)>& transform,
    const std::function<std::string(const std::string&)>& screenText)
{
    const JSONValue::Object* members = payload.object();
    if (!members)
        return payload.mapStrings(transform);
    JSONValue::Object mapped;
    for (const auto& [key, value] : *members) {
        const std::string* text = value.string();
        mapped.emplace(key, key == "ocr_text" && text ? JSONValue(screenText(*text)) : value.mapStrings(transform));
    }
    return JSONValue(std::move(mapped));
}

constexpr const char* rewriteSelectSQL = "SELECT id, window, url, payload FROM events WHERE id > ? ORDER BY id LIMIT ?";
constexpr const char* rewriteUpdateSQL = "UPDATE events SET window = ?, url = ?, payload = ? WHERE id = ?";

} // namespace

bool EventStore::rewriteText(const std::function<std::string(const std::string&)>& transform)
{
    // Rows are read inside the write transaction, so detail that retention removed meanwhile
    // is never written back.
    inWriteTransaction([&] {
        Statement select = prepare(rewriteSelectSQL);
        Statement update = prepare(rewriteUpdateSQL);
        std::vector<RewriteRow> rows;
        for (std::int64_t last = 0;;) {
            const auto chunk = rewriteChunkAfter(select, update, last, rewriteChunk, transform, rows);
            if (chunk.end)
                break;
            last = *chunk.last;
        }
    });
    return checkpoint();
}

EventStore::Pass EventStore::rewriteText(const std::function<std::string(const std::string&)>& transform, const Batches& batches)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::int64_t rowsPerRead = 256;
    struct Change {
        RewriteRow row;
        bool payloadNull = false;
        bool screenshot = false;
        std::optional<std::string> window;
        std::optional<std::string> url;
        std::string payload;
    };
    // The new texts of a row; false when nothing changes.
    const auto rewrite = [&](const RewriteRow& row, Change& change) {
        change.window = row.window ? std::optional(transform(*row.window)) : std::nullopt;
        change.url = row.url ? std::optional(transform(*row.url)) : std::nullopt;
        change.payload = row.payload;
        if (auto decoded = JSONValue::parse(row.payload)) {
            const JSONValue mapped = change.screenshot && batches.screenText ? mapScreenshotStrings(*decoded, transform, batches.screenText)
                                                                             : decoded->mapStrings(transform);
            if (!(mapped == *decoded)) {
                if (auto encoded = mapped.write())
                    change.payload = std::move(*encoded);
            }
        }
        return change.window != row.window || change.url != row.url || change.payload != row.payload;
    };
    const auto bindNew = [](Statement& update, const Change& change) {
        update.reset();
        bindOptionalText(update, 1, change.window);
        bindOptionalText(update, 2, change.url);
        update.bindText(3, change.payload);
        update.bindInteger(4, change.row.id);
    };
    // The texts are made outside the write lock, which is held only to write what changed, and
    // only where the row is still as it was read; a row changed meanwhile (detail that retention
    // removed) is read again under the lock and made anew, so nothing removed is written back.
    Statement select = prepare("SELECT id, window, url, payload, payload IS NULL, kind = 'screenshot' FROM events WHERE id > ? ORDER BY id LIMIT ?");
    Statement one = prepare("SELECT id, window, url, payload, payload IS NULL, kind = 'screenshot' FROM events WHERE id = ?");
    Statement unchanged = prepare("UPDATE events SET window = ?, url = ?, payload = ? WHERE id = ? AND window IS ? AND url IS ? AND payload IS ?");
    Statement update = prepare(rewriteUpdateSQL);
    const auto readRow = [](Statement& from) {
        Change change;
        change.row = {from.integer(0), from.optionalText(1), from.optionalText(2), from.isNull(3) ? std::string("{}") : std::string(from.text(3))};
        change.payloadNull = from.integer(4) != 0;
        change.screenshot = from.integer(5) != 0;
        return change;
    };
    const auto writeBatch = [&](std::vector<Change>& changes) {
        inWriteTransaction([&] {
            for (Change& change : changes) {
                bindNew(unchanged, change);
                bindOptionalText(unchanged, 5, change.row.window);
                bindOptionalText(unchanged, 6, change.row.url);
                if (change.payloadNull)
                    unchanged.bindNull(7);
                else
                    unchanged.bindText(7, change.row.payload);
                if (sqlite3_step(unchanged.handle()) != SQLITE_DONE)
                    throw StoreError("rewrite: step failed");
                if (sqlite3_changes(m_connection) > 0)
                    continue;
                one.reset();
                one.bindInteger(1, change.row.id);
                if (!one.step())
                    continue; // gone meanwhile
                Change again = readRow(one);
                one.reset();
                if (!rewrite(again.row, again))
                    continue;
                bindNew(update, again);
                if (sqlite3_step(update.handle()) != SQLITE_DONE)
                    throw StoreError("rewrite: step failed");
            }
            unchanged.reset();
            update.reset();
        });
    };
    const auto stopAsked = [&] { return batches.stop && batches.stop(); };
    // A wait for another connection's lock ends when the pass is asked to stop, too.
    struct StopWaiting {
        const std::function<bool()>*& slot;
        ~StopWaiting() { slot = nullptr; }
    } stopWaiting{m_stopWaiting};
    m_stopWaiting = &batches.stop;
    std::int64_t last = batches.after;
    std::vector<Change> read;
    std::vector<Change> changes;
    for (bool end = false, stopped = false; !end;) {
        if (stopAsked())
            return Pass::stopped;
        changes.clear();
        const auto until = Clock::now() + std::chrono::milliseconds(batches.batchMs);
        std::int64_t reached = last;
        do {
            read.clear();
            select.reset();
            select.bindInteger(1, reached);
            select.bindInteger(2, rowsPerRead);
            while (select.step())
                read.push_back(readRow(select));
            select.reset();
            end = read.size() < static_cast<std::size_t>(rowsPerRead);
            for (Change& change : read) {
                if (stopAsked()) {
                    stopped = true;
                    end = false;
                    break;
                }
                reached = change.row.id;
                if (rewrite(change.row, change))
                    changes.push_back(std::move(change));
            }
        } while (!end && !stopped && Clock::now() < until);
        // Another connection may hold the write lock past the busy time-out (a checkpoint that
        // waits for a long read, a burst of writes): the batch waits its turn and goes on.
        for (;;) {
            try {
                if (!changes.empty())
                    writeBatch(changes);
                break;
            } catch (const StoreError& failure) {
                if (!failure.busy || interrupted())
                    throw;
                if (stopAsked())
                    return Pass::stopped;
                if (batches.waiting)
                    batches.waiting(failure.description);
            }
        }
        last = reached;
        if (batches.committed)
            batches.committed(last);
        if (stopped)
            return Pass::stopped;
    }
    // The truncating checkpoint holds other connections' writes up for as long as it copies and
    // waits: the log is copied first without holding them, and the truncation, left only what
    // they wrote since, waits for nobody (the caller tries again later when it cannot be done).
    sqlite3_wal_checkpoint_v2(m_connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return emptyLog() ? Pass::done : Pass::doneLogKept;
}

} // namespace tessellon::core
