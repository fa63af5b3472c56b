// SPDX-License-Identifier: MIT
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Secrets.h"

#include "StoreTestSupport.h"
#include "Support/TestSeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <functional>
#include <future>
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

constexpr std::int64_t cutOff = 1'000'000;

// Every row as text, to compare whole databases before and after.
std::string dump(RawDatabase& db)
{
    return db.text("SELECT group_concat(id || '|' || ts || '|' || kind || '|' || ifnull(window, '-') || '|' || "
                   "ifnull(url, '-') || '|' || payload, char(10)) FROM (SELECT * FROM events ORDER BY id)")
        .value_or("");
}

class RetentionTest : public StoreTest {
protected:
    RawDatabase db{path};

    std::optional<std::string> payloadAt(std::int64_t ts, const char* kind)
    {
        return db.text("SELECT payload FROM events WHERE ts = " + std::to_string(ts) + " AND kind = '" + kind + "'");
    }
    std::optional<std::string> urlAt(std::int64_t ts, const char* kind)
    {
        return db.text("SELECT url FROM events WHERE ts = " + std::to_string(ts) + " AND kind = '" + kind + "'");
    }
    void insertRaw(std::int64_t ts, const char* kind, const char* payload, const char* url = nullptr)
    {
        db.exec("INSERT INTO events (ts, mono, boot_id, kind, url, payload) VALUES (" + std::to_string(ts) + ", 0, 'b', '"
            + kind + "', " + (url ? "'" + std::string(url) + "'" : "NULL") + ", '" + payload + "')");
    }
};

struct DetailCase {
    const char* name;
    Event::Kind kind;
    Event::Payload payload;
    std::optional<std::string> url;
    // What remains of an event one millisecond before the cut-off; absent when it is deleted.
    std::optional<std::string> payloadBefore;
    std::optional<std::string> urlBefore;
};

class DetailTable : public RetentionTest, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(DetailTable, RemovesDetailBeforeTheCutOffOnly)
{
    const auto& c = GetParam();
    for (const std::int64_t ts : {cutOff - 1, cutOff}) {
        Event event = makeEvent(ts, c.kind, c.payload);
        event.url = c.url;
        store.append({event});
    }
    const std::string kind = c.kind.rawValue.str();
    const auto atCutOff = db.text("SELECT payload || ifnull(url, '') FROM events WHERE ts = " + std::to_string(cutOff));

    store.forgetDetail(cutOff);

    EXPECT_EQ(payloadAt(cutOff - 1, kind.c_str()), c.payloadBefore);
    EXPECT_EQ(urlAt(cutOff - 1, kind.c_str()), c.urlBefore);
    EXPECT_EQ(db.text("SELECT payload || ifnull(url, '') FROM events WHERE ts = " + std::to_string(cutOff)), atCutOff);
}

INSTANTIATE_TEST_SUITE_P(EventStore, DetailTable,
    ::testing::Values(
        DetailCase{"ScreenshotDeleted", Event::Kind::screenshot, {{"ocr_text", JSONValue("words")}}, std::nullopt,
            std::nullopt, std::nullopt},
        DetailCase{"CopiedTextRemoved", Event::Kind::clipboardCopy,
            {{"text", JSONValue("pw")}, {"chars", JSONValue(2)}}, std::nullopt, R"({"chars":2})", std::nullopt},
        DetailCase{"ClickTargetRemoved", Event::Kind::inputClick,
            {{"target", JSONValue("OK")}, {"x", JSONValue(1)}, {"y", JSONValue(2)}, {"button", JSONValue("left")}},
            std::nullopt, R"({"button":"left"})", std::nullopt},
        DetailCase{"PreviousAddressRemovedAndAddressCut", Event::Kind::browserURL,
            {{"prev", JSONValue("https://a.org/x")}, {"tab_title", JSONValue("A")}, {"browser", JSONValue("b")}},
            "https://example.com/path/page?q=1", R"({"browser":"b"})", "https://example.com"},
        DetailCase{"AddressKeepsPortAndUserInformation", Event::Kind::windowTitle, {},
            "http://user@example.com:8080/a/b", "{}", "http://user@example.com:8080"},
        DetailCase{"AddressWithoutPathStays", Event::Kind::windowTitle, {}, "https://example.com?q=1", "{}",
            "https://example.com?q=1"},
        DetailCase{"AddressWithoutSchemeStays", Event::Kind::windowTitle, {}, "example.com/path", "{}",
            "example.com/path"},
        DetailCase{"OtherKindsKeepTheirPayload", Event::Kind::inputTyping, {{"keystrokes", JSONValue(3)}},
            std::nullopt, R"({"keystrokes":3})", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(RetentionTest, SecondPassAndNegativeCutOffChangeNothing)
{
    Event visit = makeEvent(10, Event::Kind::browserURL, {{"prev", JSONValue("p")}});
    visit.url = "https://example.com/a";
    store.append({visit, makeEvent(11, Event::Kind::screenshot), makeEvent(12, Event::Kind::clipboardCopy, {{"text", JSONValue("t")}})});

    const std::string untouched = dump(db);
    store.forgetDetail(-5);
    EXPECT_EQ(dump(db), untouched);

    store.forgetDetail(cutOff);
    const std::string once = dump(db);
    EXPECT_NE(once, untouched);
    store.forgetDetail(cutOff);
    EXPECT_EQ(dump(db), once);
    EXPECT_EQ(db.integer("SELECT count(*) FROM events"), 2);
}

TEST_F(RetentionTest, PayloadThatIsNotJSONDoesNotStopThePass)
{
    insertRaw(10, "input.click", "not json");
    insertRaw(11, "clipboard.copy", "{\"text\":");
    insertRaw(12, "window.title", "not json either", "https://example.com/secret/path");
    insertRaw(13, "clipboard.copy", R"({"text":"old","n":1})");
    insertRaw(cutOff, "input.click", "not json");

    EXPECT_NO_THROW(store.forgetDetail(cutOff));

    EXPECT_EQ(payloadAt(10, "input.click"), "{}");
    EXPECT_EQ(payloadAt(11, "clipboard.copy"), "{}");
    EXPECT_EQ(payloadAt(12, "window.title"), "not json either");
    EXPECT_EQ(urlAt(12, "window.title"), "https://example.com");
    EXPECT_EQ(payloadAt(13, "clipboard.copy"), R"({"n":1})");
    EXPECT_EQ(payloadAt(cutOff, "input.click"), "not json");
}

TEST_F(RetentionTest, LockedDatabaseFailsWithoutChanges)
{
    store.append({makeEvent(10, Event::Kind::screenshot)});
    db.exec("BEGIN IMMEDIATE");
    try {
        store.forgetDetail(cutOff);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description, "exec: database is locked");
    }
    db.exec("ROLLBACK");
    EXPECT_EQ(db.integer("SELECT count(*) FROM events"), 1);
}

// The whole file and its write-ahead log as bytes, as anyone who copies them would read them.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ByteCase {
    const char* name;
    std::function<void(EventStore&)> pass;
    Event removed;
    const char* removedText; // gone from every byte after the pass
    Event kept;
    const char* keptText; // still stored, so the bytes read are the right ones
};

Event withURL(Event event, std::string url)
{
    event.url = std::move(url);
    return event;
}

TEST_F(RetentionTest, RemovedTextLeavesNoBytesInTheDatabaseOrItsLog)
{
    const auto retention = [](EventStore& s) { s.forgetDetail(cutOff); };
    const ByteCase cases[] = {
        {"screen text", retention,
            makeEvent(10, Event::Kind::screenshot, {{"ocr_text", JSONValue(std::string(6000, '.') + "gone-screen-words")}}),
            "gone-screen-words", makeEvent(cutOff, Event::Kind::screenshot, {{"ocr_text", JSONValue("kept-screen-words")}}),
            "kept-screen-words"},
        {"copied text", retention,
            makeEvent(11, Event::Kind::clipboardCopy, {{"text", JSONValue("gone-copied-words")}, {"chars", JSONValue(17)}}),
            "gone-copied-words", makeEvent(cutOff, Event::Kind::clipboardCopy, {{"text", JSONValue("kept-copied-words")}}),
            "kept-copied-words"},
        {"click target", retention,
            makeEvent(12, Event::Kind::inputClick, {{"target", JSONValue("gone-click-target")}, {"button", JSONValue("left")}}),
            "gone-click-target", makeEvent(cutOff, Event::Kind::inputClick, {{"target", JSONValue("kept-click-target")}}),
            "kept-click-target"},
        {"address path", retention,
            withURL(makeEvent(13, Event::Kind::browserURL), "https://example.com/gone-address-path"), "gone-address-path",
            withURL(makeEvent(cutOff, Event::Kind::browserURL), "https://example.com/kept-address-path"), "kept-address-path"},
        {"redacted secret", [](EventStore& s) { s.rewriteText([](const std::string& text) { return tessellon::core::redactSecrets(text); }); },
            makeEvent(14, Event::Kind::clipboardCopy, {{"text", JSONValue("API_KEY=gone-secret-value")}}), "gone-secret-value",
            makeEvent(15, Event::Kind::clipboardCopy, {{"text", JSONValue("kept-plain-words")}}), "kept-plain-words"},
    };
    for (const ByteCase& c : cases) {
        TemporaryFolder own;
        const auto file = own / "tessellon.sqlite";
        // The recorder's connection stays open, as in the application (closing the last connection
        // would checkpoint the log by itself); the pass runs on a connection of its own.
        EventStore writer(file);
        writer.append({c.removed, c.kept});
        {
            EventStore maintenance(file);
            c.pass(maintenance);
        }
        const std::string bytes = fileBytes(file) + fileBytes(file.string() + "-wal");
        EXPECT_EQ(bytes.find(c.removedText), std::string::npos) << c.name;
        EXPECT_NE(bytes.find(c.keptText), std::string::npos) << c.name;
    }
}

std::string upper(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

TEST_F(RetentionTest, RewriteWritesOnlyRowsThatChange)
{
    insertRaw(1, "a", R"({ "b" : 1, "a" : "x" })", "https://e.org");
    store.append({makeEvent(2, Event::Kind::windowTitle)});
    const auto changes = [this] {
        auto count = store.prepare("SELECT total_changes()");
        count.step();
        return count.integer(0);
    };
    const std::int64_t before = changes();
    const std::string rows = dump(db);

    store.rewriteText([](const std::string& text) { return text; });

    EXPECT_EQ(changes(), before) << "the identity transform wrote rows";
    EXPECT_EQ(dump(db), rows);
}

TEST_F(RetentionTest, RewriteTransformsTitlesAddressesAndPayloadStrings)
{
    insertRaw(1, "a", R"({ "b" : "keep", "a" : ["swap", 2.50] })");
    db.exec("UPDATE events SET window = 'title', url = 'https://e.org/swap' WHERE ts = 1");
    insertRaw(2, "b", "not json swap", "https://e.org/swap");
    insertRaw(3, "c", R"({ "untouched" : 1 })");
    const auto swap = [](const std::string& text) {
        std::string result = text;
        if (const auto at = result.find("swap"); at != std::string::npos)
            result.replace(at, 4, "[x]");
        return result;
    };

    store.rewriteText(swap);

    EXPECT_EQ(db.text("SELECT payload FROM events WHERE ts = 1"), R"({"a":["[x]",2.5],"b":"keep"})");
    EXPECT_EQ(db.text("SELECT window FROM events WHERE ts = 1"), "title");
    EXPECT_EQ(db.text("SELECT url FROM events WHERE ts = 1"), "https://e.org/[x]");
    EXPECT_EQ(db.text("SELECT payload FROM events WHERE ts = 2"), "not json swap");
    EXPECT_EQ(db.text("SELECT url FROM events WHERE ts = 2"), "https://e.org/[x]");
    EXPECT_EQ(db.text("SELECT payload FROM events WHERE ts = 3"), R"({ "untouched" : 1 })");
}

TEST_F(RetentionTest, RewriteRedactsSecretsAcrossManyRows)
{
    std::vector<Event> events;
    for (int i = 0; i < 9000; ++i) {
        Event event = makeEvent(i, Event::Kind::windowTitle, {{"text", JSONValue("API_KEY=abc" + std::to_string(i))}});
        event.window = "row " + std::to_string(i);
        events.push_back(std::move(event));
    }
    store.append(events);

    store.rewriteText([](const std::string& text) { return tessellon::core::redactSecrets(text); });

    EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE payload = '{\"text\":\"API_KEY=[secret]\"}'"), 9000);
    EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE window LIKE 'row %'"), 9000);
}

TEST_F(RetentionTest, RewriteFailureLeavesEveryRow)
{
    for (int i = 0; i < 5; ++i) {
        Event event = makeEvent(i, Event::Kind::windowTitle);
        event.window = i == 3 ? "boom" : "quiet";
        store.append({event});
    }
    const std::string before = dump(db);
    EXPECT_THROW(store.rewriteText([](const std::string& text) {
        if (text == "boom")
            throw std::runtime_error("transform failed");
        return upper(text);
    }),
        std::runtime_error);
    EXPECT_EQ(dump(db), before);

    db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON events BEGIN SELECT RAISE(ABORT, 'refused'); END");
    try {
        store.rewriteText(upper);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description, "rewrite: step failed");
    }
    EXPECT_EQ(dump(db), before);
}

TEST_F(RetentionTest, RewriteNeverWritesBackDetailRemovedMeanwhile)
{
    Event copy = makeEvent(10, Event::Kind::clipboardCopy, {{"text", JSONValue("copied")}});
    copy.window = "editor";
    store.append({copy});

    // Another connection is in the middle of a retention pass when the rewrite starts.
    db.exec("BEGIN IMMEDIATE");
    db.exec("UPDATE events SET payload = json_remove(payload, '$.text')");
    std::thread retention([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        db.exec("COMMIT");
    });
    store.rewriteText(upper);
    retention.join();

    EXPECT_EQ(db.text("SELECT window FROM events"), "EDITOR");
    EXPECT_EQ(db.text("SELECT payload FROM events"), "{}");
}


// The pass in batches, stopped at a point drawn per run: what the stopped pass committed is
// rewritten, the rest is as it was, and a pass that goes on from the last id it reported
// rewrites the rest, no row twice.
TEST_F(RetentionTest, RewriteInBatchesStopsBetweenRowsAndGoesOnWhereItStopped)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    constexpr int rows = 3000;
    std::vector<Event> events;
    for (int i = 0; i < rows; ++i) {
        Event event = makeEvent(i, Event::Kind::windowTitle, {{"text", JSONValue("API_KEY=abc" + std::to_string(i))}});
        event.window = "row " + std::to_string(i);
        events.push_back(std::move(event));
    }
    store.append(events);

    std::map<std::string, int> seen;
    const auto redact = [&](const std::string& text) {
        if (text.starts_with("row "))
            ++seen[text];
        return tessellon::core::redactSecrets(text);
    };
    const int stopAfter = std::uniform_int_distribution<int>(1, rows - 1)(random);
    EventStore::Batches batches;
    batches.batchMs = std::uniform_int_distribution<int>(0, 20)(random);
    batches.stop = [&] { return int(seen.size()) >= stopAfter; };
    std::int64_t reported = -1;
    batches.committed = [&](std::int64_t last) {
        EXPECT_GE(last, reported) << "the batches go in id order";
        reported = last;
    };
    EXPECT_EQ(store.rewriteText(redact, batches), EventStore::Pass::stopped);
    ASSERT_GT(reported, 0);
    EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE payload = '{\"text\":\"API_KEY=[secret]\"}' AND id <= "
                  + std::to_string(reported)),
        db.integer("SELECT count(*) FROM events WHERE id <= " + std::to_string(reported)));
    EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE payload LIKE '%abc%' AND id > " + std::to_string(reported)),
        db.integer("SELECT count(*) FROM events WHERE id > " + std::to_string(reported)));

    // A new connection, as at the next launch.
    EventStore next(path);
    seen.clear();
    EventStore::Batches rest;
    rest.after = reported;
    EXPECT_EQ(next.rewriteText(redact, rest), EventStore::Pass::done);
    EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE payload = '{\"text\":\"API_KEY=[secret]\"}'"), rows);
    EXPECT_EQ(int(seen.size()), db.integer("SELECT count(*) FROM events WHERE id > " + std::to_string(reported)));
    for (const auto& [title, times] : seen)
        EXPECT_EQ(times, 1) << title;
}

// Another connection's writes (the recorder's) wait at most about one batch while a long pass
// runs, never the whole pass.
TEST_F(RetentionTest, WritesOfAnotherConnectionWaitForOneBatchAtMost)
{
    std::vector<Event> events;
    for (int i = 0; i < 2000; ++i) {
        Event event = makeEvent(i, Event::Kind::windowTitle);
        event.window = "row " + std::to_string(i);
        events.push_back(std::move(event));
    }
    store.append(events);
    std::atomic<bool> done = false;
    auto pass = std::async(std::launch::async, [&] {
        EventStore own(path);
        EventStore::Batches batches;
        batches.batchMs = 20;
        const auto outcome = own.rewriteText([](const std::string& text) {
            // A slow transform: the pass takes seconds.
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
            return upper(text);
        }, batches);
        done = true;
        return outcome;
    });
    EventStore recorder(path);
    std::chrono::steady_clock::duration longest{};
    int writes = 0;
    while (!done) {
        const auto begun = std::chrono::steady_clock::now();
        recorder.append({makeEvent(100000 + writes, Event::Kind::recorderHeartbeat)});
        longest = std::max(longest, std::chrono::steady_clock::now() - begun);
        ++writes;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The log is emptied only when no write of the recorder's is under way at the pass's end.
    EXPECT_NE(pass.get(), EventStore::Pass::stopped);
    EXPECT_GT(writes, 10);
    EXPECT_LT(longest, std::chrono::milliseconds(500)) << "a write waited for the pass";
    EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE window LIKE 'ROW %'"), 2000);
}


// A write lock that another connection holds past the busy time-out (its write transaction, or a
// checkpoint that waits for a long read) makes a batch wait its turn: once the lock is let go the
// pass goes on to its end. Asked to stop meanwhile, it stops without waiting for the lock.
TEST_F(RetentionTest, RewriteInBatchesWaitsForAStoreHeldPastTheBusyTimeOut)
{
    std::vector<Event> events;
    for (int i = 0; i < 600; ++i) {
        Event event = makeEvent(i, Event::Kind::windowTitle);
        event.window = "row " + std::to_string(i);
        events.push_back(std::move(event));
    }
    store.append(events);
    enum class Hold { transaction, checkpointWaitingForARead, stoppedWhileWaiting };
    for (const Hold hold : {Hold::transaction, Hold::checkpointWaitingForARead, Hold::stoppedWhileWaiting}) {
        SCOPED_TRACE(int(hold));
        RawDatabase holder(path);
        RawDatabase reader(path);
        std::future<void> checkpoint;
        if (hold == Hold::checkpointWaitingForARead) {
            // A read of a snapshot that is still in the log.
            db.exec("UPDATE events SET mono = mono + 1 WHERE id = 1");
            reader.exec("BEGIN");
            ASSERT_EQ(reader.text("SELECT count(*) FROM events"), "600");
            holder.exec("PRAGMA busy_timeout = 120000");
            checkpoint = std::async(std::launch::async, [&] { holder.exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
            // Until the checkpoint holds the write lock.
            RawDatabase probe(path);
            probe.exec("PRAGMA busy_timeout = 0");
            for (bool free = true; free;) {
                ASSERT_NE(checkpoint.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the checkpoint did not wait";
                try {
                    probe.exec("BEGIN IMMEDIATE");
                    probe.exec("ROLLBACK");
                    std::this_thread::yield();
                } catch (const std::runtime_error&) {
                    free = false;
                }
            }
        } else {
            holder.exec("BEGIN IMMEDIATE");
        }
        const int round = int(hold) + 1;
        std::promise<std::string> waited;
        std::atomic<bool> stop = false;
        auto pass = std::async(std::launch::async, [&] {
            EventStore own(path);
            EventStore::Batches batches;
            batches.batchMs = 5;
            batches.stop = [&] { return stop.load(); };
            int waits = 0;
            batches.waiting = [&](const std::string& why) {
                if (waits++ == 0)
                    waited.set_value(why);
            };
            // Each round changes every row.
            return own.rewriteText([&](const std::string& text) { return upper(text) + "."; }, batches);
        });
        // Whichever comes first: the pass waiting, or its end (a fault).
        auto waits = waited.get_future();
        while (waits.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            ASSERT_NE(pass.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the pass ended without waiting";
        EXPECT_EQ(waits.get(), "exec: database is locked");
        if (hold == Hold::stoppedWhileWaiting) {
            stop = true;
            EXPECT_EQ(pass.get(), EventStore::Pass::stopped);
            holder.exec("ROLLBACK");
            continue;
        }
        if (hold == Hold::checkpointWaitingForARead) {
            reader.exec("COMMIT");
            checkpoint.get();
        } else {
            holder.exec("COMMIT");
        }
        EXPECT_NE(pass.get(), EventStore::Pass::stopped);
        EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE window LIKE 'ROW %" + std::string(std::size_t(round), '.')
                      + "' AND window NOT LIKE '%" + std::string(std::size_t(round) + 1, '.') + "'"),
            600)
            << "the pass went through the whole store";
    }
}

// Quitting ends the store work that began before it, also a wait for another connection's lock
// and a statement that runs long; connections opened afterwards, and the one kept through it
// (the recorder's last writes), go on.
TEST_F(RetentionTest, InterruptedWorkEndsAtItsNextStep)
{
    store.append({makeEvent(1, Event::Kind::windowTitle)});
    EventStore reading(path);
    EventStore waiting(path);
    EventStore kept(path);
    kept.keepThroughInterruptions();
    const std::uint64_t ticket = EventStore::workTicket();
    std::promise<void> started;
    auto longRead = std::async(std::launch::async, [&] {
        // Minutes of counting, unless interrupted.
        auto count = reading.prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000000)"
                                     " SELECT count(*) FROM n");
        started.set_value();
        return count.step();
    });
    started.get_future().wait();
    RawDatabase holder(path);
    holder.exec("BEGIN IMMEDIATE");
    EventStore::interruptWork();
    EXPECT_TRUE(EventStore::interruptedSince(ticket));
    EXPECT_THROW(longRead.get(), StoreError);
    try {
        waiting.append({makeEvent(2, Event::Kind::windowTitle)});
        ADD_FAILURE() << "an interrupted connection waited for the lock and wrote";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.busy) << error.description;
    }
    holder.exec("COMMIT");
    EXPECT_NO_THROW(kept.append({makeEvent(3, Event::Kind::recorderStop)}));
    EventStore later(path);
    EXPECT_EQ(later.events(0, 100).size(), 2U);
    EXPECT_FALSE(EventStore::interruptedSince(EventStore::workTicket()));
}

// A reader of an older snapshot (a statistics page loading) while the pass ends: emptying the log
// waits for nobody, so the recorder's writes never wait behind a checkpoint that waits for the
// reader; the log is emptied later, once the reader is through.
TEST_F(RetentionTest, WritesNeverWaitForTheLogToBeEmptiedAtThePassEnd)
{
    std::vector<Event> events;
    for (int i = 0; i < 400; ++i) {
        Event event = makeEvent(i, Event::Kind::windowTitle);
        event.window = "row " + std::to_string(i);
        events.push_back(std::move(event));
    }
    store.append(events);
    RawDatabase reader(path);
    reader.exec("BEGIN");
    ASSERT_EQ(reader.text("SELECT count(*) FROM events"), "400");
    std::atomic<bool> done = false;
    auto pass = std::async(std::launch::async, [&] {
        EventStore own(path);
        EventStore::Batches batches;
        batches.batchMs = 20;
        const auto outcome = own.rewriteText([](const std::string& text) {
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
            return upper(text);
        }, batches);
        done = true;
        return outcome;
    });
    EventStore recorder(path);
    std::chrono::steady_clock::duration longest{};
    int writes = 0;
    int failed = 0;
    for (bool last = false; !last;) {
        last = done; // one write more once the pass is over
        const auto begun = std::chrono::steady_clock::now();
        try {
            recorder.append({makeEvent(100000 + writes, Event::Kind::recorderHeartbeat)});
        } catch (const StoreError&) {
            ++failed;
        }
        longest = std::max(longest, std::chrono::steady_clock::now() - begun);
        ++writes;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(pass.get(), EventStore::Pass::doneLogKept);
    EXPECT_EQ(failed, 0) << "writes failed past the busy time-out";
    EXPECT_LT(longest, std::chrono::milliseconds(500)) << "a write waited for the log to be emptied";
    reader.exec("COMMIT");
    EXPECT_TRUE(store.emptyLog());
    EXPECT_EQ(db.integer("SELECT count(*) FROM events WHERE window LIKE 'ROW %'"), 400);
}


// A retention pass of another connection that removes detail while a batch's texts are made: the
// row is made anew from what is stored then, and the removed detail is never written back.
TEST_F(RetentionTest, RewriteInBatchesNeverWritesBackDetailRemovedMeanwhile)
{
    Event copy = makeEvent(10, Event::Kind::clipboardCopy, {{"text", JSONValue("copied")}});
    copy.window = "editor";
    store.append({copy});
    bool retained = false;
    const auto upperWhileRetained = [&](const std::string& text) {
        if (!retained) {
            retained = true;
            db.exec("UPDATE events SET payload = json_remove(payload, '$.text')");
        }
        return upper(text);
    };
    EXPECT_EQ(store.rewriteText(upperWhileRetained, EventStore::Batches{}), EventStore::Pass::done);
    EXPECT_EQ(db.text("SELECT window FROM events"), "EDITOR");
    EXPECT_EQ(db.text("SELECT payload FROM events"), "{}");
}

} // namespace
