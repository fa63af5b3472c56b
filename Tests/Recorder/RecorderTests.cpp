// SPDX-License-Identifier: MIT
#include "Platform/Defaults.h"
#include "Platform/LongWork.h"
#include "Recorder/ProcessStats.h"
#include "Recorder/Recorder.h"
#include "RecorderTesting.h"

#include "TessellonCore/EventStore.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <fstream>
#include <thread>

namespace tessellon::recorder {
namespace {

using testing::application;
using testing::waitFor;
using Kind = core::Event::Kind;

// A writer that keeps what it was given, and fails while asked to.
struct Sink {
    std::mutex mutex;
    std::vector<core::Event> stored;
    int batches = 0;
    std::atomic<bool> failing{false};
    std::atomic<bool> slow{false};

    Recorder::Writer writer()
    {
        return [this](const std::vector<core::Event>& events) {
            if (slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (failing)
                throw core::StoreError("append: database is locked");
            std::lock_guard lock(mutex);
            stored.insert(stored.end(), events.begin(), events.end());
            ++batches;
        };
    }
    std::vector<core::Event> events()
    {
        std::lock_guard lock(mutex);
        return stored;
    }
};

struct FixedClock {
    std::int64_t now = 1'700'000'000'000;
    std::uint64_t mono = 5'000'000'000'000;
    RecorderClock clock()
    {
        return {[this] { return now; }, [this] { return mono; }};
    }
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    std::vector<core::Event> written()
    {
        recorder.flush();
        recorder.waitForWrites();
        return sink.events();
    }
    Sink sink;
    FixedClock time;
    Recorder recorder{sink.writer(), {}, time.clock()};
};

struct PrivateCase {
    const char* name;
    Context context;
};

TEST_F(RecorderTest, PrivateContextsDropContentKindsAndBlankTheRest)
{
    recorder.privateBundles = platform::ApplicationSet({QStringLiteral("org.keepassxc.KeePassXC")});
    recorder.privateSites = {"bank.example"};
    const PrivateCase cases[] = {
        {"private window", Context{"firefox", 4, "Inbox", std::nullopt, true, false}},
        {"unchecked browser", Context{"firefox", 4, "Inbox", std::nullopt, false, true}},
        {"private application", Context{"org.keepassxc.KeePassXC", 9, "Passwords", std::nullopt, false, false}},
        {"private site", Context{"firefox", 4, "Account", "https://my.bank.example/login", false, false}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        recorder.context = entry.context;
        EXPECT_TRUE(recorder.isPrivate());
        for (const char* kind : {"input.typing", "window.title", "browser.url", "clipboard.copy", "screenshot"})
            EXPECT_FALSE(recorder.record(Kind(kind), {{"text", "x"}})) << kind;
        EXPECT_TRUE(recorder.record(Kind::appActivate, {{"bundle", "x"}}));
        EXPECT_TRUE(recorder.record(Kind::appQuit, {{"bundle", "y"}}));
    }
    const auto events = written();
    ASSERT_EQ(events.size(), 8u);
    for (std::size_t i = 0; i < events.size(); i += 2) {
        EXPECT_EQ(events[i].kind, Kind::privateActive);
        EXPECT_EQ(events[i].payload, (core::Event::Payload{{"v", 1}}));
        EXPECT_EQ(events[i + 1].kind, Kind::appQuit);
        EXPECT_EQ(events[i + 1].payload, (core::Event::Payload{{"bundle", "y"}, {"v", 1}}));
        for (const auto& event : {events[i], events[i + 1]}) {
            EXPECT_FALSE(event.appBundle || event.pid || event.window || event.url);
        }
    }
    EXPECT_EQ(recorder.eventsThisSession(), 8);
}

TEST_F(RecorderTest, AnAbsentAddressIsNoPrivateSite)
{
    recorder.privateSites = {"bank.example"};
    recorder.context = Context{"firefox", 4, "Bank", std::nullopt, false, false};
    EXPECT_FALSE(recorder.isPrivate());
}

TEST_F(RecorderTest, StampsVersionRedactsTextAndKeepsTheContext)
{
    recorder.context = Context{"xterm", 7, "deploy TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789", "https://example.com", false, false};
    recorder.record(Kind::inputShortcut, {{"keys", "ctrl+v"}});
    recorder.record(Kind("widget.opened"), {{"v", 2}, {"note", core::JSONValue::array({"key ghp_abcdefghijklmnopqrstuvwxyz0123456789", 3})}});
    const auto events = written();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, (core::Event::Payload{{"keys", "ctrl+v"}, {"v", 1}}));
    EXPECT_EQ(events[0].appBundle, "xterm");
    EXPECT_EQ(events[0].pid, 7);
    EXPECT_EQ(events[0].url, "https://example.com");
    ASSERT_TRUE(events[0].window);
    EXPECT_EQ(events[0].window->find("ghp_"), std::string::npos);
    EXPECT_NE(events[0].window->find("[secret]"), std::string::npos);
    EXPECT_EQ(events[1].payload.at("v"), core::JSONValue(2));
    const auto* note = events[1].payload.at("note").array();
    ASSERT_TRUE(note);
    EXPECT_EQ(*(*note)[0].string(), "key [secret]");
    EXPECT_EQ((*note)[1], core::JSONValue(3));
}

// The user goes back and forth between windows, more of them than the redactions kept: every
// event carries its own window's title and address, redacted, whichever was seen last.
TEST_F(RecorderTest, WindowsVisitedInTurnEachKeepTheirOwnRedactedTexts)
{
    const auto title = [](std::size_t n) { return "window " + std::to_string(n) + " TOKEN=ghp_abcdefghijklmnopqrstuvwxyz01234567" + std::to_string(n % 10); };
    const auto url = [](std::size_t n) { return "https://example.com/" + std::to_string(n) + "?api_key=sk-abcdefghijklmnopqrstuvwx" + std::to_string(n % 10); };
    const std::size_t windows = 11;
    std::vector<std::size_t> visits;
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t n = 0; n < windows; ++n)
            visits.push_back(round == 1 ? windows - 1 - n : n);
    }
    visits.push_back(4); // back to one still kept
    visits.push_back(4);
    for (const auto n : visits) {
        recorder.context = Context{"xterm", 7, title(n), url(n), false, false};
        recorder.record(Kind::appActivate);
    }
    recorder.context = Context{"xterm", 7, std::nullopt, std::nullopt, false, false};
    recorder.record(Kind::appActivate);
    const auto events = written();
    ASSERT_EQ(events.size(), visits.size() + 1);
    for (std::size_t i = 0; i < visits.size(); ++i) {
        SCOPED_TRACE(i);
        const auto n = std::to_string(visits[i]);
        ASSERT_TRUE(events[i].window);
        ASSERT_TRUE(events[i].url);
        EXPECT_EQ(events[i].window->str(), "window " + n + " TOKEN=[secret]");
        EXPECT_EQ(events[i].url->find("sk-"), std::string::npos) << events[i].url->str();
        EXPECT_EQ(events[i].url->find("https://example.com/" + n + "?"), 0u) << events[i].url->str();
    }
    EXPECT_FALSE(events.back().window);
    EXPECT_FALSE(events.back().url);
}

TEST_F(RecorderTest, MonotonicTimeIsSetBackByTheEventsAge)
{
    recorder.record(Kind::inputTyping, {}, time.now - 1500);
    recorder.record(Kind::inputTyping, {}, time.now + 1500);
    recorder.record(Kind::inputTyping, {}, std::int64_t(0)); // from before this boot
    const auto events = written();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].mono, time.mono - 1'500'000'000u);
    EXPECT_EQ(events[0].ts, time.now - 1500);
    EXPECT_EQ(events[1].mono, time.mono);
    EXPECT_EQ(events[2].mono, 0u);
    EXPECT_FALSE(events[0].bootID.empty());
}

TEST_F(RecorderTest, WritesAFullBatchAtOnceAndTheRestAfterTwoSeconds)
{
    for (int i = 0; i < 199; ++i)
        recorder.record(Kind::inputClick);
    recorder.waitForWrites();
    EXPECT_EQ(sink.batches, 0);
    recorder.record(Kind::inputClick);
    recorder.waitForWrites();
    EXPECT_EQ(sink.batches, 1);
    EXPECT_EQ(sink.events().size(), 200u);
    recorder.record(Kind::inputClick);
    EXPECT_TRUE(waitFor([&] { return sink.events().size() == 201; }, std::chrono::seconds(4)));
    EXPECT_EQ(sink.batches, 2);
}

// Events a second apart (switching applications) find the batch due themselves: the flush timer
// never has to wake the main thread for it.
TEST_F(RecorderTest, AnEventThatFindsTheBatchDueWritesItWithoutTheTimer)
{
    struct Case {
        const char* name;
        std::uint64_t laterMs; // the second event, after the first
        int batches;           // written at once by the second
    };
    const Case cases[] = {
        {"a second later: not due", 1000, 0},
        {"just short of 2 s: not due", Recorder::flushDelayMs - 1, 0},
        {"at 2 s", Recorder::flushDelayMs, 1},
        {"within the tolerance after 2 s", Recorder::flushDelayMs + 50, 1},
    };
    for (const Case& c : cases) {
        Sink local;
        FixedClock clock;
        Recorder writing{local.writer(), {}, clock.clock()};
        writing.record(Kind::appActivate);
        clock.mono += c.laterMs * 1000000u;
        writing.record(Kind::appActivate);
        writing.waitForWrites();
        EXPECT_EQ(local.batches, c.batches) << c.name;
        EXPECT_EQ(writing.bufferedCount(), c.batches ? 0u : 2u) << c.name;
    }
}

// A flush that says when it is done tells only once everything buffered at the call is written:
// the batch in flight is not enough when more waited behind it.
TEST_F(RecorderTest, AFlushWithACompletionAnswersOnceItsEventsAreWritten)
{
    struct Case {
        const char* name;
        int before;  // events written in a batch still in flight at the call
        int after;   // events buffered at the call
        bool failing;
        bool written = false; // that batch was written before the call, with nobody waiting for it
    };
    const Case cases[] = {
        {"nothing to write", 0, 0, false},
        {"only buffered events", 0, 3, false},
        {"a batch in flight and nothing more", 2, 0, false},
        {"a batch in flight and more behind it", 2, 3, false},
        {"a failed write answers too", 0, 3, true},
        {"a batch written unasked and nothing more", 2, 0, false, true},
        {"a batch written unasked and more behind it", 2, 3, false, true},
    };
    for (const Case& c : cases) {
        Sink local;
        local.slow = true;
        local.failing = c.failing;
        Recorder writing{local.writer(), {}, time.clock()};
        for (int i = 0; i < c.before; ++i)
            writing.record(Kind::inputClick);
        if (c.before > 0)
            writing.flush();
        // Without the event loop: the main thread hears nothing of that write before the call.
        while (c.written && local.events().size() < std::size_t(c.before))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < c.after; ++i)
            writing.record(Kind::inputClick);
        std::optional<std::size_t> storedWhenDone;
        writing.flushThen([&] { storedWhenDone = local.events().size(); });
        EXPECT_TRUE(waitFor([&] { return storedWhenDone.has_value(); }, std::chrono::seconds(5))) << c.name;
        if (!c.failing) {
            EXPECT_EQ(storedWhenDone, std::size_t(c.before + c.after)) << c.name;
        }
        writing.waitForWrites();
        local.failing = false;
    }
}

TEST_F(RecorderTest, AFailedWriteKeepsTheNewestTenThousandAndRetriesOnItsTimer)
{
    sink.failing = true;
    for (int i = 0; i < 10050; ++i)
        recorder.record(Kind::inputClick, {{"n", i}});
    recorder.flush();
    recorder.waitForWrites();
    EXPECT_EQ(recorder.lastWriteError(), "append: database is locked");
    EXPECT_EQ(recorder.bufferedCount(), 10000u);
    // New events while failing do not write at once.
    recorder.record(Kind::inputClick, {{"n", 10050}});
    recorder.waitForWrites();
    EXPECT_EQ(recorder.bufferedCount(), 10001u);
    sink.failing = false;
    EXPECT_TRUE(waitFor([&] { return !recorder.lastWriteError() && recorder.bufferedCount() == 0; }, std::chrono::seconds(5)));
    const auto events = sink.events();
    ASSERT_EQ(events.size(), 10001u);
    EXPECT_EQ(events.front().payload.at("n"), core::JSONValue(50));
    EXPECT_EQ(events.back().payload.at("n"), core::JSONValue(10050));
}

TEST_F(RecorderTest, SwitchRecordsPauseAndResumeOnce)
{
    recorder.setOn(false);
    recorder.setOn(false);
    EXPECT_FALSE(recorder.record(Kind::inputClick));
    recorder.setOn(true);
    recorder.setOn(true);
    const auto events = written();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::recorderPause);
    EXPECT_EQ(events[0].payload.at("reason"), core::JSONValue("off"));
    EXPECT_EQ(events[1].kind, Kind::recorderResume);
    EXPECT_EQ(recorder.eventsThisSession(), 2);
}

TEST_F(RecorderTest, HeartbeatCountsSinceTheLastOne)
{
    recorder.record(Kind::inputClick);
    recorder.record(Kind::inputClick);
    recorder.heartbeat({{"input", "ok"}});
    recorder.heartbeat({{"input", "ok"}});
    const auto events = written();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].payload.at("counts"), core::JSONValue::object({{"input.click", 2}}));
    EXPECT_EQ(events[3].payload.at("counts"), core::JSONValue::object({{"recorder.heartbeat", 1}}));
    EXPECT_EQ(events[3].payload.at("sources"), core::JSONValue::object({{"input", "ok"}}));
    for (const char* key : {"rss_mb", "cpu_pct", "db_mb"})
        EXPECT_TRUE(events[3].payload.at(key).isNumber()) << key;
    EXPECT_GT(*events[3].payload.at("rss_mb").number(), 0);
}

TEST(ProcessStats, DatabaseSizeCountsTheCompanionsThatExist)
{
    const auto folder = std::filesystem::temp_directory_path() / ("recorder-stats-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto database = folder / "db.sqlite";
    std::ofstream(database) << std::string(1572864, 'x');
    EXPECT_EQ(ProcessStats::databaseMB(database), 1.5);
    std::ofstream(folder / "db.sqlite-wal") << std::string(524288, 'x');
    EXPECT_EQ(ProcessStats::databaseMB(database), 2.0);
    EXPECT_EQ(ProcessStats::databaseMB(folder / "missing.sqlite"), 0.0);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(ProcessStats::oneDecimal(0.25), 0.3);
}

TEST_F(RecorderTest, RetentionAndRedactionRunOnTheirOwnConnection)
{
    const auto folder = std::filesystem::temp_directory_path() / ("recorder-retention-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "activity.sqlite";
    {
        Recorder stored(Recorder::storeWriter(path), path);
        core::Event::Payload copy{{"text", "old secret"}, {"types", core::JSONValue::array({"UTF8_STRING"})}, {"bytes", 10}};
        stored.record(Kind::clipboardCopy, copy, std::int64_t(1000));
        stored.record(Kind::clipboardCopy, copy);
        stored.forgetOldDetail();
    }
    core::EventStore reader(path);
    EXPECT_TRUE(waitFor([&] {
        const auto events = reader.events(0, std::numeric_limits<std::int64_t>::max());
        return events.size() == 2 && !events[0].payload.count("text") && events[1].payload.count("text");
    }));
    std::filesystem::remove_all(folder);
}

// Events a quit set aside go into the store with the next writer's first write, before its own;
// while the store will not take them they stay aside for the next try.
TEST_F(RecorderTest, EventsSetAsideAreTakenInFirstOnceTheStoreTakesWrites)
{
    const auto folder = std::filesystem::temp_directory_path() / ("recorder-aside-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "activity.sqlite";
    const auto event = [](std::int64_t ts, const char* kind) {
        core::Event made;
        made.ts = ts;
        made.bootID = "boot";
        made.kind = kind;
        return made;
    };
    core::EventStore(path).append({event(1000, "recorder.start")});
    ASSERT_TRUE(Recorder::setAside(path, {event(2000, "window.title"), event(3000, "recorder.stop")}));
    const auto aside = Recorder::setAsidePath(path);
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(std::filesystem::status(aside).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto writer = Recorder::storeWriter(path);
    {
        // Another process holds the store: the write fails, and nothing set aside is lost.
        core::EventStore holder(path);
        holder.prepare("BEGIN IMMEDIATE").step();
        EXPECT_ANY_THROW(writer({event(4000, "recorder.start")}));
        holder.prepare("ROLLBACK").step();
    }
    EXPECT_TRUE(std::filesystem::exists(aside));
    writer({event(4000, "recorder.start")});
    EXPECT_FALSE(std::filesystem::exists(aside));
    writer({event(5000, "recorder.stop")});
    std::vector<std::string> kinds;
    for (const auto& stored : core::EventStore(path).events(0, std::numeric_limits<std::int64_t>::max()))
        kinds.emplace_back(stored.kind.rawValue.view());
    EXPECT_EQ(kinds, (std::vector<std::string>{"recorder.start", "window.title", "recorder.stop", "recorder.start", "recorder.stop"}));
    std::filesystem::remove_all(folder);
}

std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RecorderTest, RemovedTextLeavesTheFileOnceAReaderOfTheOldSnapshotIsDone)
{
    struct Case {
        const char* name;
        core::Event::Payload copy; // stored 1000 ms after 1970: older than 30 days
        std::function<void(Recorder&, platform::Defaults&, const std::filesystem::path&)> pass;
        const char* removed;
    };
    const Case cases[] = {
        {"retention", {{"text", "canary-3f9c1e-copied"}},
            [](Recorder& running, platform::Defaults&, const std::filesystem::path&) { running.forgetOldDetail(); },
            "canary-3f9c1e-copied"},
        {"redaction of stored secrets", {{"chars", 12}, {"note", "API_KEY=canary-7d2a0b"}},
            [](Recorder& running, platform::Defaults& defaults, const std::filesystem::path& path) {
                Recorder::redactStoredSecretsOnce(defaults, path, &running);
            },
            "canary-7d2a0b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = std::filesystem::temp_directory_path() / ("recorder-reader-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto path = folder / "activity.sqlite";
        const auto bytes = [&] { return fileBytes(path) + fileBytes(path.string() + "-wal"); };
        platform::Defaults defaults(QString::fromStdString((folder / "settings.json").string()));
        Recorder stored(Recorder::storeWriter(path), path);
        // Stored as it was before redaction existed: straight into the file.
        core::Event old;
        old.ts = 1000;
        old.bootID = "boot";
        old.kind = Kind::clipboardCopy;
        old.payload = c.copy;
        core::EventStore(path).append({old});

        // A statistics page, a backup tool: another connection in a read transaction during the pass.
        core::EventStore reader(path);
        reader.prepare("BEGIN").step();
        auto count = reader.prepare("SELECT count(*) FROM events");
        ASSERT_TRUE(count.step());
        c.pass(stored, defaults, path);
        core::EventStore checker(path);
        ASSERT_TRUE(waitFor([&] {
            auto payload = checker.prepare("SELECT payload FROM events");
            return payload.step() && payload.text(0).find(c.removed) == std::string_view::npos;
        }));
        // The pass itself waits for the reader up to the busy time-out; the reader stays longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        QCoreApplication::processEvents();
        ASSERT_NE(bytes().find(c.removed), std::string::npos) << "the reader did not hold the old pages";

        count.reset();
        reader.prepare("COMMIT").step();
        EXPECT_TRUE(waitFor([&] { return bytes().find(c.removed) == std::string::npos; }, std::chrono::seconds(10)))
            << "the removed text stayed in the database or its log while the application runs";
        // The pass that emptied the log may still be closing its connection, which removes the
        // log's index file: the next case clears the folder only after it.
        tessellon::platform::longWork().waitForDone();
    }
}

} // namespace
} // namespace tessellon::recorder
