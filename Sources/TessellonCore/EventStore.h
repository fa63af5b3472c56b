// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tessellon::core {

// A failure of the activity database: the failing step, ": " and the database's own message.
struct StoreError : std::runtime_error {
    explicit StoreError(const std::string& text, bool lockedElsewhere = false)
        : std::runtime_error(text)
        , description(text)
        , busy(lockedElsewhere)
    {
    }

    std::string description;
    // Another connection held the database for longer than the busy time-out: trying again later can succeed.
    bool busy = false;
};

// One connection to the activity database. Every user opens its own store on the same file;
// write-ahead logging and a busy time-out of 2000 ms keep the connections apart, and every
// write of several statements is one immediate transaction. An instance is used by one thread
// at a time. Every operation throws StoreError; a failed write leaves the database as it was.
class EventStore final {
public:
    using Kinds = std::unordered_set<Event::Kind>;
    using AppNames = std::map<std::string, std::string, std::less<>>;

    struct DayCount {
        std::string day; // YYYY-MM-DD in the process's time zone
        std::int64_t events = 0;

        friend bool operator==(const DayCount&, const DayCount&) = default;
    };

    // A compiled statement of the store's connection, finalised when it goes away.
    // It must not outlive the store that prepared it.
    class Statement {
    public:
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&& other) noexcept;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();

        // Parameters count from 1. Texts are copied at binding time, whole (NUL characters included).
        // A parameter the statement does not have throws StoreError "bind: ...".
        void bindInteger(int index, std::int64_t value);
        void bindText(int index, std::string_view text);
        void bindNull(int index);

        // One step: true when a row is ready to read, false at the end. Any other outcome throws
        // StoreError "query: " and the database's message.
        bool step();
        // Rewinds to the first row; bindings stay.
        void reset();

        // Columns of the current row count from 0. Texts stay valid until the next step or reset;
        // a NULL reads as 0 or the empty text.
        bool isNull(int column) const;
        std::int64_t integer(int column) const;
        std::string_view text(int column) const;
        std::optional<std::string> optionalText(int column) const;

        sqlite3_stmt* handle() const noexcept { return m_statement; }

    private:
        friend class EventStore;
        Statement(sqlite3* connection, sqlite3_stmt* statement) noexcept;

        sqlite3* m_connection = nullptr;
        sqlite3_stmt* m_statement = nullptr;
    };

    // Opens the database file (0600), creating it and the schema when missing, and tightens the
    // modes of an existing file and its -wal and -shm companions. Throws when the file can only be read.
    explicit EventStore(const std::filesystem::path& path);
    // Opens an existing database only to read it: nothing is created, tightened or migrated. A file
    // without the schema (an empty one) reads as a store without activity until the file gets it.
    struct ReadOnly {};
    EventStore(const std::filesystem::path& path, ReadOnly);
    ~EventStore();
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    // Stores the events in one transaction: all of them or none. Non-finite payload numbers are
    // stored as null. The events do not learn their row ids; read them back with events().
    void append(const std::vector<Event>& events);

    // Events with from <= ts < to and id > after, by ts then id. Payloads are kept only for the
    // kinds in `payloads` (all kinds when absent), as their stored text until first read; the
    // others come back empty.
    std::vector<Event> events(std::int64_t from, std::int64_t to, const std::optional<Kinds>& payloads = std::nullopt,
        std::int64_t after = 0);

    // The same events one at a time, for callers that only scan: the event passed to `visit` is
    // reused for the next row, so only one is held however long the range.
    void forEachEvent(std::int64_t from, std::int64_t to, const std::optional<Kinds>& payloads,
        const std::function<void(const Event&)>& visit, std::int64_t after = 0);

    // One entry per local calendar day that has events, oldest first.
    std::vector<DayCount> days();

    // Bundle id to display name, for the applications stored with a name.
    AppNames appNames();

    // Inserts or replaces the whole row of one application.
    void upsertApp(std::string_view bundle, const std::optional<std::string>& name,
        const std::optional<std::string>& version, const std::optional<std::string>& path);

    // Removes the detail kept only for a while from events before the cut-off (ms since 1970):
    // screenshot events, copied text, click targets and positions, previous addresses and tab
    // titles, and addresses beyond scheme and host. A payload of those kinds that is not JSON is
    // emptied. Running it again with the same cut-off changes nothing. The removed text is
    // overwritten in the file and the write-ahead log is emptied afterwards, so no byte of it stays;
    // false when the log could not be emptied yet (see emptyLog()).
    bool forgetDetail(std::int64_t before);

    // Passes every window title, address and payload string through the transform and writes back
    // the rows that change, in one transaction. Unchanged payloads keep their stored text byte for
    // byte; a payload that is not JSON is left alone. An exception from the transform rolls back.
    // The old texts are overwritten and the write-ahead log emptied, as after forgetDetail().
    bool rewriteText(const std::function<std::string(const std::string&)>& transform);

    // The same pass in batches: each batch's texts are made without the write lock, which is
    // taken only to write what changed (where the row is still as read; one changed meanwhile is
    // made anew under it), so other connections' writes wait for a moment at most; each batch is
    // committed, so a pass stopped midway keeps what it did.
    struct Batches {
        std::int64_t after = 0;          // rows with a greater id are rewritten, in id order
        std::int64_t batchMs = 50;       // a batch is written once its texts took this long
        std::function<bool()> stop;      // asked between rows: true ends the pass after committing
        std::function<void(std::int64_t)> committed; // after each batch: the last id it covered
        // A batch found the store held by another connection past the busy time-out, and waits
        // again (until the lock is free, or it is asked to stop); with the store's message.
        std::function<void(const std::string&)> waiting;
        // For the text read from the screen (a screenshot event's "ocr_text"), which another
        // transform made: given, that member goes through it instead of the transform.
        std::function<std::string(const std::string&)> screenText;
    };
    enum class Pass { stopped, done, doneLogKept };
    // `stopped` when asked to stop first; else the whole pass is done and the old texts are
    // overwritten, with the write-ahead log emptied (`done`) or not yet because another connection
    // was reading or writing (`doneLogKept`, see emptyLog()); emptying it never holds their writes
    // up for longer than the truncation of what they wrote meanwhile. A batch that finds the store
    // held by another connection waits its turn and goes on. A failure throws StoreError; batches
    // committed before it stay.
    Pass rewriteText(const std::function<std::string(const std::string&)>& transform, const Batches& batches);

    // Copies the write-ahead log into the database and empties it, without waiting: false while
    // another connection reads an older snapshot or writes, and the log keeps old page images.
    bool emptyLog() noexcept;

    // Ends the work of every connection opened before this call (or given an earlier ticket), for
    // quitting: its statement in progress, and any wait for another connection's lock, fail with
    // StoreError at their next step. Connections opened later are not touched. Any thread.
    static void interruptWork() noexcept;
    // What a connection opened now is interrupted after: work asked for on one thread and begun on
    // another passes it on, so a quit between the two ends it too.
    static std::uint64_t workTicket() noexcept;
    void belongTo(std::uint64_t ticket) noexcept { m_ticket = ticket; }
    // Whether interruptWork() was called since `ticket` was taken.
    static bool interruptedSince(std::uint64_t ticket) noexcept;
    // For the connection of the last writes of a session: its statements go on through an
    // interruption, and its waits for another connection's lock are cut short (250 ms).
    void keepThroughInterruptions() noexcept;

    // Compiles one SQL statement of this connection; throws StoreError "prepare: ...".
    Statement prepare(std::string_view sql);

    // Makes an event of the current row of a statement whose columns are, in this order:
    // id, ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload.
    // Payloads are kept only for the kinds in `payloads` (all kinds when null), as their stored text
    // until first read; a payload that is not a JSON object reads as empty.
    static Event readEvent(const Statement& row, const Kinds* payloads = nullptr);
    // The same into an event read before, whose strings and payload text keep their storage.
    static void readEvent(const Statement& row, Event& event, const Kinds* payloads = nullptr);

private:
    static int waitWhileBusy(void* store, int tries) noexcept;
    void watchInterruptions() noexcept;
    bool interrupted() const noexcept;
    void exec(const char* sql);
    void migrate();
    bool checkpoint() noexcept;
    bool fileHoldsEvents() const;
    bool standInForSchema();
    void inWriteTransaction(const std::function<void()>& body);
    // A statement compiled at its first use and kept for the connection's life.
    Statement& kept(std::optional<Statement>& slot, const char* sql);
    // Runs a kept statement that returns no rows; throws StoreError "<step>: ..." on failure.
    void runKept(std::optional<Statement>& slot, const char* sql, std::string_view step);
    Statement selectEvents(std::int64_t from, std::int64_t to, std::int64_t after);
    std::size_t expectedEventCount(std::int64_t from, std::int64_t to, std::int64_t after);

    sqlite3* m_connection = nullptr;
    bool m_standIn = false; // empty temporary tables stand in for the schema a read-only file lacks
    std::uint64_t m_ticket = 0;
    bool m_kept = false;                         // kept through interruptions
    bool m_waitWhenBusy = true;                  // false: a lock held elsewhere fails at once
    const std::function<bool()>* m_stopWaiting = nullptr; // also ends waits for a lock while set
    std::optional<Statement> m_insert;
    std::optional<Statement> m_begin;
    std::optional<Statement> m_commit;
};

} // namespace tessellon::core
