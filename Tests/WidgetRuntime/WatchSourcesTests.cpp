// SPDX-License-Identifier: MIT
#include "RuntimeFixture.h"

#include "IslandSpec/Document.h"
#include "IslandSpec/Reader.h"
#include "Platform/Clipboard.h"
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/Fake/FakeIdleTime.h"
#include "Platform/Fake/FakeNotifications.h"
#include "Platform/Fake/FakePower.h"
#include "Platform/Fake/FakeSession.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/Linux/InotifyFolderWatcher.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "TessellonCore/DataPaths.h"
#include "Support/EventWait.h"
#include "PlatformLinux/EnvironmentScope.h"

#include <QProcess>

#include <fstream>

namespace tessellon::widgets::testing {
namespace {

using core::JSONValue;
using namespace std::chrono_literals;
using Reason = platform::Session::Reason;

class TestClipboard final : public platform::Clipboard {
public:
    bool isSupported() const override { return true; }
    platform::ClipboardContent current() const override { return m_content; }
    bool setText(const QString&) override { return false; }
    bool setImage(const core::PixelBuffer&) override { return false; }
    void copy()
    {
        ++m_content.changeCount;
        emit changed();
    }

private:
    platform::ClipboardContent m_content;
};

spec::Watch watch(const std::string& json)
{
    const auto document = spec::parseDocument(json);
    return spec::Watch::read(spec::Reader(document));
}

// Watch sources on fake platform facilities, with real scripts in a widget folder that count
// their runs in a file.
class WatchFixture : public ::testing::Test {
protected:
    WatchFixture()
    {
        auto owned = std::make_unique<FakeScheduler>();
        scheduler = owned.get();
        WatchFacilities facilities;
        facilities.notifications = &notifications;
        facilities.session = &session;
        facilities.power = &power;
        facilities.idle = &idle;
        facilities.clipboard = &clipboard;
        facilities.windows = &windows;
        facilities.clipboardMayBeRead = [this](std::uint64_t changeCount) { return judge(changeCount); };
        facilities.makeFolderWatcher = [this] {
            auto made = std::make_unique<platform::FakeFolderWatcher>();
            watcher = made.get();
            return made;
        };
        sources = std::make_unique<WatchSources>(facilities, std::move(owned));
        sources->onChange = [this] { ++changes; };
        folder = root.path() / "w";
        std::filesystem::create_directories(folder);
    }

    // A script that counts its runs and answers {"n": <runs>} (or the fixed answer).
    void script(const std::string& name, const std::string& answer = "")
    {
        const auto counter = (root / (name + ".runs")).string();
        root.write("w/" + name, "echo x >> '" + counter + "'\n"
                                    + (answer.empty() ? "echo \"{\\\"n\\\": $(wc -l < '" + counter + "')}\"\n" : "echo '" + answer + "'\n"));
    }
    int runs(const std::string& name)
    {
        std::ifstream in(root / (name + ".runs"));
        int count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        return count;
    }
    void install(std::initializer_list<std::string> watches)
    {
        WatchSources::Watches map;
        for (const auto& json : watches)
            map.emplace(watch(json), folder);
        sources->update(std::move(map));
    }
    void need(std::initializer_list<std::pair<std::string, bool>> keys)
    {
        std::vector<spec::NeededScript> list;
        for (const auto& [json, onScreen] : keys)
            list.push_back({watch(json), onScreen});
        sources->setNeeded(list);
    }
    // Waits until no script runs and `done` holds.
    void settle(const std::function<bool()>& done = [] { return true; })
    {
        tessellon::testing::runEventsFor(30);
        (void)tessellon::testing::waitForEvents([&] { return sources->running().empty() && done(); }, 10000);
        QCoreApplication::processEvents();
    }

    tessellon::testing::TemporaryFolder root;
    std::filesystem::path folder;
    platform::FakeNotifications notifications;
    platform::FakeSession session;
    platform::FakePower power;
    platform::FakeIdleTime idle;
    TestClipboard clipboard;
    // The judgement of each clipboard change; every copy may be read unless a test says otherwise.
    std::function<std::optional<bool>(std::uint64_t)> judge = [](std::uint64_t) { return std::optional(true); };
    platform::FakeWindowTracker windows;
    platform::FakeFolderWatcher* watcher = nullptr;
    FakeScheduler* scheduler = nullptr;
    std::unique_ptr<WatchSources> sources;
    int changes = 0;
};

const std::string poll = R"({"script": "poll.sh", "every": 60, "as": "poll"})";

TEST_F(WatchFixture, IntervalsGrowOffScreenOnBatteryWhenIdleAndInLowPower)
{
    script("poll.sh");
    install({poll});
    struct Row {
        bool onScreen, lowPower, onBattery;
        double idleSeconds;
        double interval;
    };
    const Row rows[] = {
        {true, false, true, 1000, 60}, {true, true, false, 0, 120}, {false, false, true, 400, 480},
        {false, false, false, 0, 60},  {false, true, true, 0, 240},
    };
    for (const auto& row : rows) {
        need({{poll, row.onScreen}});
        power.setOnBattery(row.onBattery);
        power.setLowPower(row.lowPower);
        idle.touch();
        idle.advanceIdle(row.idleSeconds);
        EXPECT_EQ(sources->interval("poll"), row.interval) << row.onScreen << row.lowPower << row.onBattery << row.idleSeconds;
    }
    EXPECT_FALSE(sources->interval("other"));
}

TEST_F(WatchFixture, APollingScriptRunsWhenNeededThenOnItsScheduleAndBacksOffOnSameAnswers)
{
    script("poll.sh", R"({"same": true})");
    install({poll});
    EXPECT_FALSE(sources->isScheduled()) << "nothing is needed yet";
    need({{poll, true}});
    EXPECT_FALSE(sources->isScheduled()) << "a running script is planned when it ends";
    settle();
    EXPECT_EQ(runs("poll.sh"), 1);
    EXPECT_EQ(sources->values().at("poll"), *JSONValue::parse(R"({"same": true})"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(sources->isScheduled());

    need({{poll, true}}); // the same list again changes nothing
    EXPECT_EQ(runs("poll.sh"), 1);

    for (int i = 0; i < 3; ++i) {
        scheduler->advance(std::chrono::seconds(static_cast<int>(*sources->interval("poll"))));
        settle();
    }
    EXPECT_EQ(runs("poll.sh"), 4);
    EXPECT_EQ(changes, 1) << "an equal answer wakes nobody";
    EXPECT_EQ(sources->interval("poll"), 240) << "backed off to four times after repeated answers";
}

TEST_F(WatchFixture, ScriptsDueCloseTogetherShareOneWakeUp)
{
    // Every 8 and every 10 seconds, each answer new: on their own they would wake the application
    // at 8, 10, 16, 20, 24, 30, 32 and 40 seconds.
    const std::string eight = R"({"script": "eight.sh", "every": 8, "as": "eight"})";
    const std::string ten = R"({"script": "ten.sh", "every": 10, "as": "ten"})";
    script("eight.sh");
    script("ten.sh");
    install({eight, ten});
    need({{eight, true}, {ten, true}});
    settle();
    for (int second = 0; second < 40; ++second) {
        scheduler->advance(1s);
        settle();
    }
    EXPECT_EQ(scheduler->fired(), 5) << "one wake-up every 8 seconds runs both";
    EXPECT_EQ(runs("eight.sh"), 6);
    EXPECT_EQ(runs("ten.sh"), 6) << "brought forward to run with the other, by less than a quarter of its interval";
}

TEST_F(WatchFixture, PausesWhileAnyReasonHoldsAndCatchesUpOnResuming)
{
    script("poll.sh");
    install({poll});
    session.set(Reason::Locked, true);
    need({{poll, true}});
    settle();
    EXPECT_EQ(runs("poll.sh"), 0) << "nothing runs on a locked session";
    EXPECT_FALSE(sources->isScheduled());

    session.set(Reason::ScreensAsleep, true);
    session.set(Reason::Locked, false);
    EXPECT_TRUE(sources->paused()) << "the screens still sleep";
    settle();
    EXPECT_EQ(runs("poll.sh"), 0);

    session.set(Reason::ScreensAsleep, false);
    settle();
    EXPECT_FALSE(sources->paused());
    EXPECT_EQ(runs("poll.sh"), 1);
    EXPECT_TRUE(sources->isScheduled());
}

TEST_F(WatchFixture, AKeyNeededBeforeItsScriptIsInstalledRunsWhenItArrives)
{
    // The widgets' plan can name a key before the watches are installed; an event script then has
    // no schedule that would run it later.
    script("clip.sh");
    const std::string clip = R"({"script": "clip.sh", "on": ["clipboard"], "as": "clip"})";
    need({{clip, false}});
    settle();
    EXPECT_EQ(runs("clip.sh"), 0);
    install({clip});
    settle();
    EXPECT_EQ(runs("clip.sh"), 1);
    install({clip});
    settle();
    EXPECT_EQ(runs("clip.sh"), 1) << "installed again, it waits for its events";
}

TEST_F(WatchFixture, EventScriptsRunOnClipboardApplicationAndFileChanges)
{
    script("clip.sh");
    script("app.sh");
    script("file.sh");
    const std::string clip = R"({"script": "clip.sh", "on": ["clipboard"], "as": "clip"})";
    const std::string app = R"({"script": "app.sh", "on": ["app"], "as": "app"})";
    const std::string file = R"({"script": "file.sh", "on": ["file:inbox/new.txt"], "as": "file"})";
    install({clip, app, file});
    need({{clip, false}, {app, false}, {file, false}});
    settle();
    EXPECT_EQ(runs("clip.sh") + runs("app.sh") + runs("file.sh"), 3) << "each runs once when needed";
    EXPECT_FALSE(sources->isScheduled()) << "event scripts have no schedule";

    clipboard.copy();
    settle();
    EXPECT_EQ(runs("clip.sh"), 2);

    windows.open({1, QStringLiteral("a"), QStringLiteral("org.example.A"), 0, {}, false});
    windows.focus(1);
    settle();
    windows.setTitle(1, QStringLiteral("b"));
    settle();
    EXPECT_EQ(runs("app.sh"), 2) << "a title change is no application switch";

    const auto storage = core::DataPaths::widgetData() / "w";
    EXPECT_TRUE(std::filesystem::is_directory(storage / "inbox"));
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->folders(), QStringList{QString::fromStdString((storage / "inbox").string())});
    watcher->change({QString::fromStdString((storage / "inbox/new.txt").string())});
    watcher->change({QString::fromStdString((storage / "inbox/other.txt").string())});
    settle();
    EXPECT_EQ(runs("file.sh"), 2);

    session.set(Reason::Locked, true);
    settle();
    clipboard.copy();
    watcher->change({QString::fromStdString((storage / "inbox/new.txt").string())});
    settle();
    EXPECT_EQ(runs("clip.sh"), 2);
    EXPECT_EQ(runs("file.sh"), 2);
}

// Each copy is judged (by the recording, in the application) after the clipboard tells of it, or
// before: a clipboard watch runs for a copy that may be read once it is judged so, never for one
// that may not, and a run asked for meanwhile (a refresh, resuming) waits for the judgement; while
// the clipboard holds a copy that may not be read, such a run gets no display to read it from.
TEST_F(WatchFixture, AClipboardWatchReadsOnlyCopiesJudgedReadable)
{
    root.write("w/clip.sh", "echo x >> '" + (root / "clip.sh.runs").string() + "'\n"
                            "echo \"{\\\"display\\\": \\\"${DISPLAY-unset}\\\", \\\"n\\\": $(wc -l < '" + (root / "clip.sh.runs").string() + "')}\"\n");
    const std::string clip = R"({"script": "clip.sh", "on": ["clipboard"], "as": "clip"})";
    tessellon::testing::EnvironmentScope display;
    display.set("DISPLAY", ":7");
    std::map<std::uint64_t, bool> verdicts;
    judge = [&](std::uint64_t changeCount) {
        const auto found = verdicts.find(changeCount);
        return found == verdicts.end() ? std::nullopt : std::optional(found->second);
    };
    const auto shown = [&] {
        const auto found = sources->values().find("clip");
        const JSONValue* value = found == sources->values().end() ? nullptr : found->second["display"];
        return value && value->string() ? *value->string() : std::string("none");
    };
    install({clip});
    need({{clip, false}});
    settle();
    EXPECT_EQ(runs("clip.sh"), 0) << "the copy on the clipboard before is not judged yet";
    verdicts[0] = false;
    sources->clipboardJudged(0);
    settle();
    EXPECT_EQ(runs("clip.sh"), 1);
    EXPECT_EQ(shown(), "") << "a copy that may not be read is out of the script's reach";

    struct Row {
        const char* copy;
        std::optional<bool> before; // judged before the clipboard tells of it
        std::optional<bool> after;  // judged after
        int runs;                   // the script's runs for it
    };
    const Row rows[] = {
        {"normal, judged first", true, std::nullopt, 1},
        {"normal, judged after", std::nullopt, true, 1},
        {"private, judged first", false, std::nullopt, 0},
        {"private, judged after", std::nullopt, false, 0},
        {"never judged", std::nullopt, std::nullopt, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.copy);
        const int before = runs("clip.sh");
        const auto count = clipboard.current().changeCount + 1;
        if (row.before)
            verdicts[count] = *row.before;
        clipboard.copy();
        settle();
        if (row.after) {
            EXPECT_EQ(runs("clip.sh"), before) << "it waits for the judgement";
            verdicts[count] = *row.after;
            sources->clipboardJudged(count);
            settle();
        }
        EXPECT_EQ(runs("clip.sh") - before, row.runs);
        if (row.runs) {
            EXPECT_EQ(shown(), ":7");
        }
    }

    // A refresh while the clipboard holds a copy not judged yet waits for it; one that may not be
    // read is kept from the script, as is every run while the clipboard holds it.
    const int before = runs("clip.sh");
    sources->run("clip");
    settle();
    EXPECT_EQ(runs("clip.sh"), before);
    EXPECT_FALSE(sources->isScheduled()) << "a waiting run is not polled for";
    const auto count = clipboard.current().changeCount;
    verdicts[count] = false;
    sources->clipboardJudged(count + 1); // not the clipboard's change: nothing goes on
    settle();
    EXPECT_EQ(runs("clip.sh"), before);
    sources->clipboardJudged(count);
    settle();
    EXPECT_EQ(runs("clip.sh"), before + 1);
    EXPECT_EQ(shown(), "");
    session.set(Reason::Locked, true);
    session.set(Reason::Locked, false);
    settle();
    EXPECT_EQ(runs("clip.sh"), before + 2) << "resuming runs it";
    EXPECT_EQ(shown(), "");

    // Without a judge nothing may be read.
    judge = nullptr;
    sources.reset();
    WatchFacilities unjudged;
    unjudged.clipboard = &clipboard;
    sources = std::make_unique<WatchSources>(unjudged, std::make_unique<FakeScheduler>());
    install({clip});
    need({{clip, false}});
    clipboard.copy();
    settle();
    EXPECT_EQ(runs("clip.sh"), before + 3) << "only the run on being needed";
    EXPECT_EQ(shown(), "");
}

// A file that changes while its watch's script runs (the run read it before the change): the
// script runs once more when that run ends, so the value is the file's as it is now.
TEST_F(WatchFixture, AChangeWhileTheScriptRunsRunsItOnceMoreAfter)
{
    const auto storage = core::DataPaths::widgetData() / "w";
    const auto gate = root / "gate";
    const auto started = root / "started";
    root.write("w/read.sh", "v=$(cat '" + (storage / "inbox/state").string() + "')\n"
                            "echo x >> '" + (root / "read.sh.runs").string() + "'\n"
                            ": > '" + started.string() + "'\n"
                            "while [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done\n"
                            "echo \"{\\\"v\\\": \\\"$v\\\"}\"\n");
    std::filesystem::create_directories(storage / "inbox");
    const auto state = [&](const std::string& text) { std::ofstream(storage / "inbox/state") << text; };
    const auto changed = [&] { watcher->change({QString::fromStdString((storage / "inbox/state").string())}); };
    const auto value = [&] {
        const auto found = sources->values().find("state");
        const JSONValue* v = found == sources->values().end() ? nullptr : found->second["v"];
        return v && v->string() ? *v->string() : std::string();
    };
    state("old");
    std::ofstream(gate.string()).flush();
    const std::string json = R"({"script": "read.sh", "on": ["file:inbox/state"], "as": "state"})";
    install({json});
    need({{json, false}});
    settle([&] { return value() == "old"; });
    ASSERT_EQ(value(), "old");
    ASSERT_NE(watcher, nullptr);

    std::filesystem::remove(gate);
    std::filesystem::remove(started);
    changed();
    ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return std::filesystem::exists(started); }, 10000)) << "the run read the file";
    state("new");
    changed(); // while that run waits
    changed(); // and again: still one more run, not two
    std::ofstream(gate.string()).flush();
    settle([&] { return value() == "new"; });
    EXPECT_EQ(value(), "new") << "the change made while the script ran was lost";
    EXPECT_EQ(runs("read.sh"), 3);
}

TEST_F(WatchFixture, NotificationsBecomeValuesAndEnrichmentIsCached)
{
    script("enrich.sh", R"({"extra": "yes", "notification": "kept"})");
    script("poll.sh");
    install({R"({"notification": "build.done", "as": "build", "enrich": "enrich.sh", "refresh": "poll"})", poll});
    need({{poll, false}});
    settle();
    const int polls = runs("poll.sh");

    // Numbers and Booleans stay what they are.
    notifications.deliver(QStringLiteral("build.done"),
        *JSONValue::parse(R"({"status": "ok", "failed": 0, "green": true, "notification": "spoof"})")->object());
    EXPECT_EQ(sources->values().at("build"),
        *JSONValue::parse(R"({"notification": "build.done", "status": "ok", "failed": 0, "green": true})"));
    settle([&] { return sources->values().at("build").object()->count("extra") > 0; });
    EXPECT_EQ(sources->values().at("build"),
        *JSONValue::parse(R"({"notification": "kept", "status": "ok", "failed": 0, "green": true, "extra": "yes"})"));
    EXPECT_EQ(runs("poll.sh"), polls + 1) << "the refresh key ran";

    const int before = changes;
    notifications.deliver(QStringLiteral("build.done"), *JSONValue::parse(R"({"status": "ok", "failed": 0, "green": true})")->object());
    settle();
    EXPECT_EQ(runs("enrich.sh"), 1) << "an answer seen before comes from the cache";
    EXPECT_EQ(changes, before + 3) << "the bare payload, the cached answer and the refreshed script";
}

TEST_F(WatchFixture, TheEnrichmentCacheIsBounded)
{
    script("enrich.sh", R"({"extra": 1})");
    install({R"({"notification": "ping", "as": "ping", "enrich": "enrich.sh"})"});
    const int total = static_cast<int>(WatchSources::enrichmentCacheSize) + 1;
    for (int i = 0; i < total; ++i) {
        notifications.post(QStringLiteral("ping"), {{QStringLiteral("i"), QString::number(i)}});
        settle([&] { return sources->values().at("ping").object()->count("extra") > 0; });
    }
    notifications.post(QStringLiteral("ping"), {{QStringLiteral("i"), QString::number(total - 1)}});
    settle();
    EXPECT_EQ(runs("enrich.sh"), total) << "the newest answer is still cached";
    notifications.post(QStringLiteral("ping"), {{QStringLiteral("i"), QStringLiteral("0")}});
    settle([&] { return sources->values().at("ping").object()->count("extra") > 0; });
    EXPECT_EQ(runs("enrich.sh"), total + 1) << "the oldest one was dropped";
}

TEST(WatchSourcesFiles, AChangeSeenByTheRealFolderWatchRunsTheScript)
{
    tessellon::testing::TemporaryFolder root;
    const auto folder = root.path() / "inotify-widget";
    const auto counter = root.path() / "runs";
    root.write("inotify-widget/on-file.sh", "echo x >> '" + counter.string() + "'\necho '{}'\n");
    WatchFacilities facilities;
    facilities.makeFolderWatcher = [] { return std::make_unique<platform::InotifyFolderWatcher>(); };
    WatchSources sources(facilities);
    const auto declared = watch(R"({"script": "on-file.sh", "on": ["file:inbox/new.txt"], "as": "f"})");
    sources.update({{declared, folder}});
    sources.setNeeded({{declared, false}});
    auto runs = [&] {
        std::ifstream in(counter);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        return count;
    };
    auto waitFor = [&](int count) {
        (void)tessellon::testing::waitForEvents([&] { return runs() >= count; }, 5000);
        return runs();
    };
    EXPECT_EQ(waitFor(1), 1) << "runs once when needed";
    std::ofstream(core::DataPaths::widgetData() / "inotify-widget/inbox/new.txt") << "hello";
    EXPECT_EQ(waitFor(2), 2);
}

TEST(WatchSourcesBus, ANotificationFromAnotherProcessArrivesOverTheSessionBus)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    platform::DBusNotifications notifications;
    WatchFacilities facilities;
    facilities.notifications = &notifications;
    WatchSources sources(facilities);
    WatchSources::Watches map;
    map.emplace(watch(R"({"notification": "deploy.finished", "as": "deploy"})"), std::filesystem::path("/tmp"));
    sources.update(std::move(map));

    // The sender stays on the bus a moment: a signal whose sender left before its user was
    // checked is dropped.
    const QString program = QStringLiteral(
        "import dbus, time\n"
        "bus = dbus.SessionBus()\n"
        "message = dbus.lowlevel.SignalMessage('%1', '%2', '%3')\n"
        "message.append('deploy.finished', '{\\\"env\\\": \\\"prod\\\"}')\n"
        "bus.send_message(message)\n"
        "bus.flush()\n"
        "time.sleep(2)\n")
                                .arg(QString::fromLatin1(platform::DBusNotifications::path), QString::fromLatin1(platform::DBusNotifications::interface),
                                     QString::fromLatin1(platform::DBusNotifications::member));
    QProcess sender;
    sender.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program});
    ASSERT_TRUE(sender.waitForStarted(10000));
    (void)tessellon::testing::waitForEvents([&] { return sources.values().count("deploy") > 0; }, 5000);
    ASSERT_TRUE(sources.values().count("deploy"));
    EXPECT_EQ(sources.values().at("deploy"), *JSONValue::parse(R"({"notification": "deploy.finished", "env": "prod"})"));
    sender.waitForFinished(10000);
}

} // namespace
} // namespace tessellon::widgets::testing
