// SPDX-License-Identifier: MIT
#include "TessellonCore/EventStore.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <thread>

using tessellon::core::Event;
using tessellon::core::EventStore;
using tessellon::core::JSONValue;
using tessellon::core::StoreError;
using tessellon::testing::makeEvent;
using tessellon::testing::RawDatabase;
using tessellon::testing::StoreTest;
using tessellon::testing::TemporaryFolder;

namespace {

constexpr const char* expectedSchema =
    "CREATE TABLE events (\n  id          INTEGER PRIMARY KEY,\n  ts          INTEGER NOT NULL,\n"
    "  mono        INTEGER NOT NULL,\n  boot_id     TEXT NOT NULL,\n  kind        TEXT NOT NULL,\n"
    "  app_bundle  TEXT,\n  pid         INTEGER,\n  window      TEXT,\n  url         TEXT,\n"
    "  display     INTEGER,\n  payload     TEXT NOT NULL DEFAULT '{}'\n);\n"
    "CREATE INDEX events_ts   ON events(ts);\nCREATE INDEX events_kind ON events(kind, ts);\n"
    "CREATE INDEX events_app  ON events(app_bundle, ts);\n"
    "CREATE TABLE apps (bundle TEXT PRIMARY KEY, name TEXT, version TEXT, path TEXT);";

// The schema as the database holds it, in creation order, in the form of the creating script.
std::string storedSchema(RawDatabase& db)
{
    return db.text("SELECT group_concat(sql, ';' || char(10)) || ';' FROM "
                   "(SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid)")
        .value_or("");
}

unsigned fileModeOf(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

std::string describe(const std::function<void()>& action)
{
    try {
        action();
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description, error.what());
        return error.description;
    }
    return "no error";
}

TEST_F(StoreTest, CreatesTheSchemaOnceAtVersionOne)
{
    RawDatabase db(path);
    EXPECT_EQ(storedSchema(db), expectedSchema);
    EXPECT_EQ(db.integer("PRAGMA user_version"), 1);
    EXPECT_EQ(db.text("PRAGMA journal_mode"), "wal");

    EventStore again(path);
    EXPECT_EQ(storedSchema(db), expectedSchema);
    EXPECT_EQ(db.integer("SELECT count(*) FROM sqlite_master"), 6);
}

TEST(EventStoreOpening, FailsWithTheDatabaseMessage)
{
    TemporaryFolder folder;
    const auto missing = folder / "absent" / "tessellon.sqlite";
    EXPECT_EQ(describe([&] { EventStore store(missing); }),
        "open " + missing.string() + ": unable to open database file");
}

TEST(EventStoreOpening, RefusesATableMadeWithoutTheVersion)
{
    TemporaryFolder folder;
    const auto path = folder / "old.sqlite";
    {
        RawDatabase db(path);
        db.exec("CREATE TABLE events (x)");
    }
    EXPECT_EQ(describe([&] { EventStore store(path); }), "exec: table events already exists");
    RawDatabase db(path);
    EXPECT_EQ(db.integer("PRAGMA user_version"), 0);
    EXPECT_EQ(db.integer("SELECT count(*) FROM sqlite_master"), 1);
}

TEST(EventStoreOpening, WaitsForASchemaAnotherConnectionIsMaking)
{
    TemporaryFolder folder;
    const auto path = folder / "race.sqlite";
    RawDatabase other(path);
    other.exec("PRAGMA journal_mode=WAL");
    other.exec("BEGIN IMMEDIATE");
    other.exec(std::string(expectedSchema) + " PRAGMA user_version = 1;");
    // The store reads version 0, then waits for the write lock that the other connection holds.
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    EXPECT_EQ(describe([&] { EventStore store(path); }), "no error");
    committer.join();
}

TEST(EventStoreOpening, KeepsTheFilesPrivate)
{
    TemporaryFolder folder;
    const auto path = folder / "modes.sqlite";
    {
        EventStore store(path);
        store.append({makeEvent(1, Event::Kind::appActivate)});
        EXPECT_EQ(fileModeOf(path), 0600u);
        EXPECT_EQ(fileModeOf(path.string() + "-wal"), 0600u);
        EXPECT_EQ(fileModeOf(path.string() + "-shm"), 0600u);
    }

    const auto old = folder / "old.sqlite";
    {
        RawDatabase db(old);
        db.exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);");
        for (const auto& file : {old.string(), old.string() + "-wal", old.string() + "-shm"})
            std::filesystem::permissions(file, std::filesystem::perms(0644));
        EventStore store(old);
        EXPECT_EQ(fileModeOf(old), 0600u);
        EXPECT_EQ(fileModeOf(old.string() + "-wal"), 0600u);
        EXPECT_EQ(fileModeOf(old.string() + "-shm"), 0600u);
    }
}

TEST(EventStoreOpening, ReadOnlyStoreOnAnEmptyFileReadsAsHavingNoActivity)
{
    TemporaryFolder folder;
    const auto path = folder.write("empty.sqlite", "");
    EventStore reader(path, EventStore::ReadOnly{});
    const auto all = [&] { return reader.events(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()); };
    int visited = 0;
    EXPECT_TRUE(all().empty());
    reader.forEachEvent(0, 100, std::nullopt, [&](const Event&) { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_TRUE(reader.days().empty());
    EXPECT_TRUE(reader.appNames().empty());
    {
        auto select = reader.prepare("SELECT count(*) FROM events");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.integer(0), 0);
    }
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << "reading must not write the file";
    // A statement that is wrong for other reasons still fails.
    EXPECT_EQ(describe([&] { reader.prepare("SELECT missing FROM events"); }), "prepare: no such column: missing");

    // Once the application has made the schema and recorded, the same reader sees it.
    EventStore writer(path);
    writer.append({makeEvent(5, Event::Kind::appActivate)});
    writer.upsertApp("org.editor", std::string("Editor"), std::nullopt, std::nullopt);
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(reader.appNames().size(), 1u);
}

TEST_F(StoreTest, ReadsBackEveryFieldWithItsRowId)
{
    Event full = makeEvent(1'700'000'000'123, Event::Kind::inputTyping,
        {{"keystrokes", JSONValue(42)}, {"detail", JSONValue::object({{"deep", JSONValue::array({1, "two", nullptr})}})}});
    full.mono = std::numeric_limits<std::uint64_t>::max();
    full.appBundle = "org.gnome.TextEditor";
    full.pid = std::numeric_limits<std::int32_t>::min();
    full.window = std::string("tab\0name \xe2\x80\x94 café", 17);
    full.url = "https://example.com/a?b=c";
    full.display = std::numeric_limits<std::uint32_t>::max();
    const Event bare = makeEvent(1'700'000'000'124, Event::Kind("widget.opened"));

    store.append({full, bare});
    const auto events = store.events(0, std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[0].id && events[1].id);
    EXPECT_LT(*events[0].id, *events[1].id);
    Event expected = full;
    expected.id = events[0].id;
    EXPECT_EQ(events[0], expected);
    expected = bare;
    expected.id = events[1].id;
    EXPECT_EQ(events[1], expected);
}

TEST_F(StoreTest, StoresPayloadsAsCompactSortedObjects)
{
    store.append({makeEvent(1, Event::Kind::appActivate),
        makeEvent(2, Event::Kind::inputClick, {{"b", JSONValue(1)}, {"a", JSONValue("x")}})});
    RawDatabase db(path);
    EXPECT_EQ(db.text("SELECT payload FROM events WHERE ts = 1"), "{}");
    EXPECT_EQ(db.text("SELECT payload FROM events WHERE ts = 2"), R"({"a":"x","b":1})");
}

TEST_F(StoreTest, StoresNonFiniteNumbersAsNullWithoutLosingTheBatch)
{
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    store.append({makeEvent(1, Event::Kind::inputScroll),
        makeEvent(2, Event::Kind::inputTyping,
            {{"x", JSONValue(nan)}, {"list", JSONValue::array({1, -infinity})}, {"keep", JSONValue("text")}}),
        makeEvent(3, Event::Kind::inputScroll)});
    RawDatabase db(path);
    EXPECT_EQ(db.integer("SELECT count(*) FROM events"), 3);
    EXPECT_EQ(db.text("SELECT payload FROM events WHERE ts = 2"), R"({"keep":"text","list":[1,null],"x":null})");
}

TEST_F(StoreTest, FailedBatchStoresNothing)
{
    RawDatabase db(path);
    db.exec("CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.kind = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(describe([&] {
        store.append({makeEvent(1, Event::Kind::appActivate), makeEvent(2, "bad"), makeEvent(3, Event::Kind::appQuit)});
    }),
        "insert event: refused");
    EXPECT_EQ(db.integer("SELECT count(*) FROM events"), 0);
    // The connection is usable again after the rollback.
    store.append({makeEvent(4, Event::Kind::appActivate)});
    EXPECT_EQ(db.integer("SELECT count(*) FROM events"), 1);
}

TEST_F(StoreTest, EmptyBatchTakesNoLock)
{
    RawDatabase other(path);
    other.exec("BEGIN IMMEDIATE");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(describe([&] { store.append({}); }), "no error");
    // Taking the lock would wait out the 2 s busy timeout; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    other.exec("ROLLBACK");
}

TEST_F(StoreTest, WaitsForALockedDatabaseThenFails)
{
    RawDatabase other(path);
    other.exec("BEGIN IMMEDIATE");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(describe([&] { store.append({makeEvent(1, Event::Kind::appActivate)}); }),
        "exec: database is locked");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    other.exec("ROLLBACK");
    // Once the lock is free the same connection writes again, and its log can be emptied.
    store.append({makeEvent(2, Event::Kind::appActivate)});
    EXPECT_EQ(RawDatabase(path).integer("SELECT count(*) FROM events"), 1);
    EXPECT_TRUE(store.emptyLog());
}

struct RangeCase {
    const char* name;
    std::int64_t from;
    std::int64_t to;
    std::int64_t after;
    std::vector<std::int64_t> expectedIds;
};

class RangeTable : public StoreTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTable, ReturnsTheHalfOpenRangeInTimeThenIdOrder)
{
    // Row ids 1..4 at times 10, 20, 20, 30; id 5 at time 15 was added last.
    store.append({makeEvent(10, Event::Kind::appActivate), makeEvent(20, Event::Kind::appActivate),
        makeEvent(20, Event::Kind::windowTitle), makeEvent(30, Event::Kind::appQuit)});
    store.append({makeEvent(15, Event::Kind::idleStart)});

    const auto& c = GetParam();
    std::vector<std::int64_t> ids;
    for (const Event& event : store.events(c.from, c.to, std::nullopt, c.after))
        ids.push_back(*event.id);
    EXPECT_EQ(ids, c.expectedIds);

    std::vector<std::int64_t> streamed;
    store.forEachEvent(c.from, c.to, std::nullopt, [&](const Event& event) { streamed.push_back(*event.id); }, c.after);
    EXPECT_EQ(streamed, c.expectedIds);
}

INSTANTIATE_TEST_SUITE_P(EventStore, RangeTable,
    ::testing::Values(RangeCase{"Everything", 0, 100, 0, {1, 5, 2, 3, 4}},
        RangeCase{"EmptyRange", 20, 20, 0, {}},
        RangeCase{"FromIncludedToExcluded", 20, 30, 0, {2, 3}},
        RangeCase{"AfterALastSeenRow", 0, std::numeric_limits<std::int64_t>::max(), 3, {5, 4}},
        RangeCase{"NegativeTimes", std::numeric_limits<std::int64_t>::min(), 10, 0, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Rows appended out of time order, so that the ids at the two ends of a range say little about how
// many rows lie between them. Times are given in append order, so row ids count from 1 along them.
struct OutOfOrderCase {
    const char* name;
    std::vector<std::int64_t> times;
    std::int64_t from;
    std::int64_t to;
    std::vector<std::int64_t> expectedIds;
};

std::vector<std::int64_t> idsFrom(std::int64_t first, std::int64_t last, std::int64_t step = 1)
{
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; step > 0 ? id <= last : id >= last; id += step)
        ids.push_back(id);
    return ids;
}

std::vector<std::int64_t> joined(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class OutOfOrderTable : public StoreTest, public ::testing::WithParamInterface<OutOfOrderCase> {};

TEST_P(OutOfOrderTable, ReadsEveryRowAndHoldsNoMoreThanTwiceTheRoomTheyNeed)
{
    const auto& c = GetParam();
    std::vector<Event> written;
    for (std::int64_t ts : c.times)
        written.push_back(makeEvent(ts, Event::Kind::appActivate));
    store.append(written);

    const std::vector<Event> read = store.events(c.from, c.to);
    std::vector<std::int64_t> ids;
    for (const Event& event : read)
        ids.push_back(*event.id);
    EXPECT_EQ(ids, c.expectedIds);
    EXPECT_LE(read.capacity(), 2 * std::max<std::size_t>(read.size(), 1));
}

std::vector<std::int64_t> timesFrom(std::int64_t first, std::int64_t count, std::int64_t step)
{
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < count; ++i)
        times.push_back(first + i * step);
    return times;
}

INSTANTIATE_TEST_SUITE_P(EventStore, OutOfOrderTable,
    ::testing::Values(
        // The ends are ids 1 and 1001: a thousand rows apart, two rows in the range.
        OutOfOrderCase{"TwoRowsAroundAThousandLaterOnes", joined(joined({10}, timesFrom(100, 999, 1)), {20}), 0, 50,
            {1, 1001}},
        // The ends are ids 1 and 500; a late row in the middle makes it 501 rows.
        OutOfOrderCase{"LateRowInsideTheRange", joined(timesFrom(100, 500, 1), {300}), 0, 1000,
            joined(joined(idsFrom(1, 201), {501}), idsFrom(202, 500))},
        // The first row in time has the highest id.
        OutOfOrderCase{"RowsInReverseTimeOrder", timesFrom(1000, 300, -1), 0, 2000, idsFrom(300, 1, -1)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(StoreTest, ParsesPayloadsOnlyForTheKindsAsked)
{
    store.append({makeEvent(1, Event::Kind::inputTyping, {{"keystrokes", JSONValue(5)}}),
        makeEvent(2, Event::Kind::clipboardCopy, {{"text", JSONValue("hello")}})});
    const auto events = store.events(0, 10, EventStore::Kinds{Event::Kind::inputTyping});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, (Event::Payload{{"keystrokes", JSONValue(5)}}));
    EXPECT_TRUE(events[1].payload.empty());
    EXPECT_EQ(store.events(0, 10, EventStore::Kinds{})[0].payload, Event::Payload{});
}

TEST_F(StoreTest, ReadsPayloadsThatAreNoObjectAsEmpty)
{
    RawDatabase db(path);
    for (const char* payload : {"[]", "not json", "42", "{\"a\":", ""})
        db.exec(std::string("INSERT INTO events (ts, mono, boot_id, kind, payload) VALUES (1, 0, 'b', 'k', '") + payload
            + "')");
    db.exec("INSERT INTO events (ts, mono, boot_id, kind, pid, display) VALUES (2, 0, 'b', 'k', 4294967296, -1)");
    const auto events = store.events(0, 10);
    ASSERT_EQ(events.size(), 6u);
    for (const Event& event : events)
        EXPECT_TRUE(event.payload.empty());
    EXPECT_FALSE(events[5].pid);
    EXPECT_FALSE(events[5].display);
}

TEST_F(StoreTest, StreamingReadsEachRowAfreshIntoTheReusedEvent)
{
    Event full = makeEvent(1, Event::Kind::clipboardCopy, {{"text", JSONValue("a long copied text, past any short-string buffer")}});
    full.appBundle = "org.gnome.TextEditor";
    full.pid = 42;
    full.window = "Notes \u2014 Text Editor";
    full.url = "https://example.org/a/long/address";
    full.display = 1;
    Event bare = makeEvent(2, Event::Kind::idleEnd);
    Event unparsed = full;
    unparsed.ts = 3;
    unparsed.kind = Event::Kind::inputTyping;
    unparsed.payload = {{"keystrokes", JSONValue(5)}};
    store.append({full, bare, unparsed, bare});

    const EventStore::Kinds kinds{Event::Kind::clipboardCopy};
    std::vector<Event> streamed;
    store.forEachEvent(0, 10, kinds, [&](const Event& event) { streamed.push_back(event); });
    EXPECT_EQ(streamed, store.events(0, 10, kinds));
    ASSERT_EQ(streamed.size(), 4u);
    EXPECT_EQ(streamed[1].window, std::nullopt);
    EXPECT_TRUE(streamed[2].payload.empty());
}

// A visitor that reads each payload leaves the reused event parsed; the next row must still read its own.
TEST_F(StoreTest, StreamingVisitorsThatReadPayloadsSeeEachRowsOwn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Event::Payload::Members> stored = {
        {{"keystrokes", JSONValue(5)}},
        {{"text", JSONValue("a copied text, past any short-string buffer")}},
        {},
        {{"keystrokes", JSONValue(7)}, {"ratio", JSONValue(nan)}},
    };
    std::vector<Event> events;
    for (std::size_t i = 0; i < stored.size(); ++i)
        events.push_back(makeEvent(static_cast<std::int64_t>(i) + 1, Event::Kind::inputTyping, stored[i]));
    store.append(events);

    std::vector<Event::Payload::Members> read;
    store.forEachEvent(0, 10, std::nullopt, [&](const Event& event) { read.push_back(event.payload.members()); });
    const std::vector<Event::Payload::Members> expected = {stored[0], stored[1], stored[2],
        {{"keystrokes", JSONValue(7)}, {"ratio", JSONValue()}}};
    EXPECT_EQ(read, expected);
    const auto all = store.events(0, 10);
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].payload, expected[i]) << i;
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return text;
}

// Events of one read share the texts they repeat; an event copied out keeps its texts whole after
// the read and every other copy are gone, whichever way it was read. Titles of the same length
// follow each other, so storage that a streaming read reused while shared would show in the copies.
TEST_F(StoreTest, CopiedEventsOutliveTheirReadByteForByte)
{
    const std::string titles[] = {
        std::string("tab\0one \xe2\x80\x94 caf\xc3\xa9", 17),
        std::string("tab\0two \xe2\x80\x94 caf\xc3\xa9", 17),
        "\u65e5\u672c\u8a9e\u306e\u30e1\u30e2 \u2014 \u30a8\u30c7\u30a3\u30bf",
        "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440 \U0001F44B",
        "",
    };
    std::vector<Event> written;
    for (std::size_t i = 0; i < 12; ++i) {
        Event event = makeEvent(static_cast<std::int64_t>(i) + 1, Event::Kind::windowTitle);
        event.bootID = i < 6 ? "2f0c5e1a-8d3b-4c7e-9a61-5b2d7e4f9c10" : std::string("9a61\0-second-boot", 17);
        event.appBundle = i % 2 ? "org.gnome.TextEditor" : "\u30a2\u30d7\u30ea";
        event.window = titles[i % std::size(titles)];
        if (i % 3 == 0)
            event.url = "https://example.org/\u00fcber/" + std::string(i % 2 ? "a\0b" : "ab", 3);
        written.push_back(event);
    }
    store.append(written);

    std::vector<Event> streamed;
    store.forEachEvent(0, 100, std::nullopt, [&](const Event& event) { streamed.push_back(event); });
    Event kept;
    {
        const auto read = store.events(0, 100);
        ASSERT_EQ(read.size(), written.size());
        EXPECT_TRUE(read[0].bootID.sharesWith(read[5].bootID));
        EXPECT_TRUE(read[1].window->sharesWith(read[6].window.value()));
        EXPECT_TRUE(read[0].kind.rawValue.sharesWith(read[11].kind.rawValue));
        kept = read[7];
    }
    written[7].id = kept.id;
    EXPECT_EQ(kept, written[7]);
    EXPECT_EQ(kept.window->view(), std::string_view(titles[2]));
    ASSERT_EQ(streamed.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i].id = streamed[i].id;
        EXPECT_EQ(streamed[i], written[i]) << i;
        EXPECT_EQ(hex(streamed[i].window.value()), hex(titles[i % std::size(titles)])) << i;
    }
}


// Stored payloads read as the full JSON parser reads them, whichever way the store takes: plain
// ones, ones it leaves to the parser, and ones that are no JSON object at all.
TEST_F(StoreTest, ReadsEveryStoredPayloadAsTheJSONParserDoes)
{
    const std::string deep = std::string(20, '[') + "1" + std::string(20, ']');
    const std::string payloads[] = {
        R"({"keystrokes":42,"deletes":3,"duration_ms":5120})",
        R"( { "a" : [1, -2.5, {"c": null}, []], "t": true, "f": false, "o": {} } )",
        R"({"a":1,"a":"later"})",
        R"({"s":"line
break é "quoted" \/ \"})",
        "{\"s\":\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\"}",
        "{\"s\":\"\xC0\xAF\"}",
        "{\"s\":\"\xED\xA0\x80\"}",
        "{\"s\":\"\xE2\x82\"}",
        "{\"s\":\"\xF4\x90\x80\x80\"}",
        "{\"s\":\"tab\tinside\"}",
        R"({"n":-0,"m":1e2,"k":0.1,"e":-1.5E-3})",
        R"({"n":12345678901234567890})",
        R"({"n":-9223372036854775809})",
        R"({"n":1e400})",
        R"({"n":01})",
        R"({"n":1.})",
        R"({"n":.5})",
        R"({"n":-})",
        R"({"n":tru})",
        R"({"a":1}x)",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({"a":1)",
        "{\"d\":" + deep + "}",
        "[1]",
        "",
    };
    RawDatabase db(path);
    for (const std::string& payload : payloads)
        db.exec("INSERT INTO events (ts, mono, boot_id, kind, payload) VALUES (1, 0, 'b', 'k', CAST(X'" + hex(payload)
            + "' AS TEXT))");

    const auto events = store.events(0, 10);
    ASSERT_EQ(events.size(), std::size(payloads));
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto parsed = JSONValue::parse(payloads[i]);
        const Event::Payload expected = parsed && parsed->isObject() ? *parsed->object() : Event::Payload{};
        EXPECT_EQ(events[i].payload, expected) << payloads[i];
    }
    EXPECT_EQ(events[0].payload.size(), 3u);
    EXPECT_EQ(events[2].payload, (Event::Payload{{"a", JSONValue("later")}}));
    EXPECT_TRUE(events[5].payload.empty());
}

std::int64_t localMidnight(int year, int month, int day)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&time)) * 1000;
}

TEST_F(StoreTest, CountsEventsPerLocalDay)
{
    EXPECT_TRUE(store.days().empty());
    const std::int64_t midnight = localMidnight(2024, 5, 15);
    store.append({makeEvent(midnight - 1, Event::Kind::appActivate), makeEvent(midnight, Event::Kind::appActivate),
        makeEvent(midnight + 3'600'000, Event::Kind::appQuit)});
    EXPECT_EQ(store.days(), (std::vector<EventStore::DayCount>{{"2024-05-14", 1}, {"2024-05-15", 2}}));
}

TEST_F(StoreTest, KeepsOneRowPerApplication)
{
    store.upsertApp("org.gnome.Nautilus", "Files", "43.0", "/usr/bin/nautilus");
    store.upsertApp("org.gnome.Nautilus", "Files 2", std::nullopt, std::nullopt);
    store.upsertApp("nameless.app", std::nullopt, "1", std::nullopt);
    EXPECT_EQ(store.appNames(), (EventStore::AppNames{{"org.gnome.Nautilus", "Files 2"}}));
    RawDatabase db(path);
    EXPECT_EQ(db.integer("SELECT count(*) FROM apps"), 2);
    EXPECT_EQ(db.text("SELECT version FROM apps WHERE bundle = 'org.gnome.Nautilus'"), std::nullopt);
}

TEST_F(StoreTest, ExposesStatementsAndTheRowReader)
{
    store.append({makeEvent(5, Event::Kind::browserURL, {{"prev", JSONValue("a")}})});
    auto select = store.prepare("SELECT id, ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload\n"
                                "FROM events WHERE ts >= ? AND ts < ? AND id > ? ORDER BY ts, id");
    select.bindInteger(1, 0);
    select.bindInteger(2, 10);
    select.bindInteger(3, 0);
    ASSERT_TRUE(select.step());
    EXPECT_EQ(EventStore::readEvent(select).payload, (Event::Payload{{"prev", JSONValue("a")}}));
    EXPECT_FALSE(select.step());

    EXPECT_EQ(describe([&] { store.prepare("SELEC 1"); }), "prepare: near \"SELEC\": syntax error");
    select.reset();
    EXPECT_EQ(describe([&] { select.bindInteger(4, 1); }), "bind: column index out of range");
}

} // namespace
