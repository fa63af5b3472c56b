// SPDX-License-Identifier: MIT
// The library widgets' scripts under the real runtime, with stand-ins for the services a test
// machine lacks: an MPRIS player and UPower on a private bus, a calendar folder, a clipboard tool.
#include "ShippedFixture.h"

#include "IslandSpec/NextMeeting.h"
#include "Platform/Clipboard.h"
#include "Platform/Fake/FakeWindowTracker.h"
#include "Platform/Linux/InotifyFolderWatcher.h"
#include "Tessellon/Widgets/Runtime/Calendar.h"

#include <qcoro/qcorotask.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

namespace tessellon::widgets::testing {
namespace {

using core::JSONValue;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path storage(const std::string& id)
{
    return core::DataPaths::widgetData() / id;
}

bool runCommand(WidgetRuntime& runtime, const std::string& id, const std::string& command, WidgetRuntime::Values inputs = {})
{
    auto task = runtime.runCommand(id, command, std::move(inputs), true);
    return QCoro::waitFor(task).ok;
}

// ---- timer

TEST_F(ShippedFixture, TheTimerStartsFromATypedLengthAndExplainsOnesItCannotRead)
{
    start({"timer"});
    const struct {
        std::string typed;
        std::vector<std::string> left; // what the wing may show right after the start
    } cases[] = {
        {"timer 5m", {"5:00", "4:59"}},
        {"90s", {"1:30", "1:29"}},
        {"1h30m", {"1:30:00", "1:29:59"}},
        {"10:00", {"10:00", "9:59"}},
        {"25", {"25:00", "24:59"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(runtime->open("timer"));
        ASSERT_TRUE(waitFor([&] { return shown() == "timer.idle"; }));
        ASSERT_TRUE(submit(c.typed));
        EXPECT_TRUE(waitFor([&] {
            return shown() == "timer.running" && (draws("trailing text " + c.left[0]) || draws("trailing text " + c.left[1]));
        })) << c.typed << ::testing::PrintToString(drawn());
        ASSERT_TRUE(click("Stop"));
        ASSERT_TRUE(waitFor([&] { return shown() == "timer.idle"; })) << c.typed;
        EXPECT_FALSE(std::filesystem::exists(storage("timer") / "end")) << c.typed;
    }

    ASSERT_TRUE(submit("soon"));
    EXPECT_TRUE(waitFor([&] { return draws("note Can't read \"soon\" as a time: try 5m, 90s or 1h30m."); }));
    EXPECT_EQ(shown(), "timer.idle");
    ASSERT_TRUE(submit("48h"));
    EXPECT_TRUE(waitFor([&] { return draws("note A timer runs for at most 24 hours."); }));
}

TEST_F(ShippedFixture, TheTimerCelebratesWhenTheTimeIsUpAndCanBeStartedByCommand)
{
    start({"timer"});
    ASSERT_TRUE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("1s")}}));
    EXPECT_EQ(shown(), "timer.running");
    ASSERT_TRUE(waitFor([&] { return shown() == "timer.done"; }));
    EXPECT_THAT(drawn(), Contains("trailing text Time's up"));
    EXPECT_THAT(drawn(), Contains("tessellons"));
    // Leaving the end behind would fire the trigger again at once.
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(storage("timer") / "end"); }));

    ASSERT_TRUE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("a while")}}) == false);
    ASSERT_TRUE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("2m")}}));
    EXPECT_TRUE(waitFor([&] { return draws("trailing text 2:00") || draws("trailing text 1:59"); }));
    // A second start while it counts down leaves the running one as it is.
    const auto running = tessellon::testing::readFile(storage("timer") / "end");
    EXPECT_FALSE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("10m")}}));
    EXPECT_EQ(tessellon::testing::readFile(storage("timer") / "end"), running);
    EXPECT_EQ(shown(), "timer.running");
    ASSERT_TRUE(runCommand(*runtime, "timer", "stop"));
    EXPECT_FALSE(std::filesystem::exists(storage("timer") / "end"));
}

// A full disk as the timer's scripts meet it: a file can be made but takes no bytes. (A tiny file
// system needs privileges; the file size limit of the script's own process does the same.)
tessellon::testing::ProcessResult runTimerScript(const std::string& script, const std::filesystem::path& storage, bool diskFull)
{
    const std::string folder = std::string(SHIPPED_WIDGETS) + "/library/timer";
    return tessellon::testing::runProcess({"/bin/sh", "-c",
                                              std::string("cd \"$1\" || exit 99; ") + (diskFull ? "trap '' XFSZ; ulimit -f 0; " : "")
                                                  + "exec sh \"$2\"",
                                              "sh", folder, script},
        "", {"TESSELLON_STORAGE=" + storage.string(), "TESSELLON_LENGTH=5m", "LC_ALL=C"});
}

TEST(TimerScripts, AnEndThatCannotBeWrittenFailsTheScriptAndNeverReadsAsATimerThatIsUp)
{
    const tessellon::testing::TemporaryFolder storage;
    const auto end = storage / "end";

    // Started on a full disk: the start fails, says why, and leaves no end behind.
    auto started = runTimerScript("start.sh", storage.path(), true);
    EXPECT_NE(started.exitCode, 0);
    EXPECT_THAT(started.err, ::testing::HasSubstr("Can't save when the timer ends"));
    EXPECT_FALSE(std::filesystem::exists(end));
    EXPECT_FALSE(std::filesystem::exists(storage / "end.new"));
    EXPECT_THAT(runTimerScript("left.sh", storage.path(), false).out, ::testing::HasSubstr("\"running\": false, \"done\": false"));

    // A minute more on a full disk: the running end stays as it was.
    ASSERT_EQ(runTimerScript("start.sh", storage.path(), false).exitCode, 0);
    const std::string running = readText(end);
    auto more = runTimerScript("more.sh", storage.path(), true);
    EXPECT_NE(more.exitCode, 0);
    EXPECT_THAT(more.err, ::testing::HasSubstr("Can't add a minute"));
    EXPECT_EQ(readText(end), running);
    EXPECT_EQ(runTimerScript("left.sh", storage.path(), false).exitCode, 0);

    // What a full disk or a cut write left behind reads as a failure, not as "Time's up!".
    for (const std::string left : {"", "\n", "17\n", "1797462337x 300\n", "abc 300\n", "-5 300\n", "1797462337 many\n"}) {
        storage.write("end", left);
        const auto read = runTimerScript("left.sh", storage.path(), false);
        EXPECT_NE(read.exitCode, 0) << ::testing::PrintToString(left);
        EXPECT_THAT(read.out, Not(::testing::HasSubstr("\"done\": true"))) << ::testing::PrintToString(left);
        EXPECT_THAT(read.err, ::testing::HasSubstr("Can't read when the timer ends")) << ::testing::PrintToString(left);
        EXPECT_NE(runTimerScript("more.sh", storage.path(), false).exitCode, 0) << ::testing::PrintToString(left);
    }
}

// One clock in the island: the running timer's end is written as Next Meeting writes its times
// (the locale's short time style), not in a clock of its own.
TEST_F(ShippedFixture, TheTimerWritesItsEndInTheClockNextMeetingUses)
{
    start({"timer"});
    ASSERT_TRUE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("90m")}}));
    std::string header;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& line : drawn())
            if (line.rfind("header Ends at ", 0) == 0 && line != "header Ends at \u2026")
                header = line;
        return !header.empty();
    })) << ::testing::PrintToString(drawn());
    std::int64_t end = 0;
    std::istringstream(readText(storage("timer") / "end")) >> end;
    ASSERT_GT(end, 0);
    spec::CalendarEvent meeting;
    meeting.title = "Stand-in";
    meeting.start = end * 1000;
    meeting.end = end * 1000 + 60000;
    const auto shown = spec::nextMeeting({meeting}, end * 1000 - 60000);
    ASSERT_TRUE(shown);
    EXPECT_EQ(header, "header Ends at " + *shown->object()->at("at").string());
    ASSERT_TRUE(runCommand(*runtime, "timer", "stop"));
}

TEST_F(ShippedFixture, ARunningTimerStaysThroughAClickElsewhereAndComesBackRunning)
{
    start({"timer"});
    ASSERT_TRUE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("5m")}}));
    EXPECT_EQ(shown(), "timer.running");
    model.setExpanded(true);
    model.clickOutside();
    EXPECT_EQ(shown(), "timer.running") << "a click elsewhere only closes the card";
    EXPECT_FALSE(model.isExpanded());

    runtime->dismiss("esc");
    EXPECT_EQ(shown(), "");
    ASSERT_TRUE(runtime->open("timer"));
    EXPECT_EQ(shown(), "timer.running") << "reopened while it counts down";
    EXPECT_TRUE(waitFor([&] { return draws("trailing text 5:00") || draws("trailing text 4:59") || draws("trailing text 4:58"); }))
        << ::testing::PrintToString(drawn());

    ASSERT_TRUE(runCommand(*runtime, "timer", "stop"));
    EXPECT_EQ(shown(), "");
    ASSERT_TRUE(runtime->open("timer"));
    EXPECT_EQ(shown(), "timer.idle") << "a stopped timer opens ready for the next";

    ASSERT_TRUE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("1s")}}));
    ASSERT_TRUE(waitFor([&] { return shown() == "timer.done"; }));
    ASSERT_TRUE(click("Done"));
    ASSERT_TRUE(waitFor([&] { return shown().empty(); }));
    ASSERT_TRUE(runtime->open("timer"));
    EXPECT_EQ(shown(), "timer.idle") << "after Time's up was seen";
}

// ---- now playing

TEST_F(ShippedFixture, NowPlayingShowsTheMPRISPlayerWhileItPlaysAndControlsIt)
{
    tessellon::testing::TemporaryFolder folder;
    const auto calls = folder / "calls";
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    auto player = bus.standIn({"mpris", calls.string()});
    ASSERT_TRUE(player);
    EnvironmentScope session("DBUS_SESSION_BUS_ADDRESS", bus.address);

    start({"now-playing"}, bus.facilities());
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "now-playing.main"; })) << "it shows itself while music plays";
    for (const std::string line : {"leading image /tmp/covers/kind of blue.png", "trailing equalizer on", "header Stand-in Player",
             "text Blue in Green", "text Miles Davis", "note Kind of Blue", "slider 42.00/337.00 ticking"})
        EXPECT_THAT(drawn(), Contains(line));

    // Dropping the slider's knob moves the song.
    for (const auto* block : blocks())
        if (const auto* slider = std::get_if<Rendered::Slider>(&block->payload))
            runtime->perform(slider->onChange, {{"value", JSONValue(100)}});
    EXPECT_TRUE(waitFor([&] { return draws("slider 100.00/337.00 ticking"); }));

    ASSERT_TRUE(runCommand(*runtime, "now-playing", "next"));
    EXPECT_TRUE(waitFor([&] { return draws("text It's \"Nice\" \\ Here"); })) << "quotes and backslashes come through";
    EXPECT_THAT(drawn(), Contains("leading image app:standin-player")) << "without cover art the player's icon";
    // Opened by the user it stays while paused; by itself it shows only while music plays.
    ASSERT_TRUE(runtime->open("now-playing"));
    ASSERT_TRUE(click("(play.pause.fill)"));
    EXPECT_TRUE(waitFor([&] { return draws("trailing equalizer off"); }));
    EXPECT_THAT(drawn(), Contains("slider 42.00/61.00"));
    EXPECT_EQ(readText(calls), "SetPosition /org/mpris/MediaPlayer2/Track/0 100000000\nNext\nPlayPause\n");
    runtime->dismiss("test");
    runtime->evaluate();
    EXPECT_EQ(shown(), "");

    player.reset();
    runtime->sources().run("player");
    EXPECT_TRUE(waitFor([&] { return shown().empty(); })) << "it leaves when the player is gone";
    ASSERT_TRUE(runtime->open("now-playing"));
    EXPECT_TRUE(waitFor([&] { return draws("text Nothing playing"); }));
    EXPECT_FALSE(runCommand(*runtime, "now-playing", "next")) << "no player to skip on";
}

// ---- battery

TEST_F(ShippedFixture, TheBatteryReadsUPowerAndShowsItselfWhenLow)
{
    const struct {
        std::vector<std::string> standIn; // percentage, UPower state, seconds; none: no UPower
        bool showsItself;
        std::vector<std::string> lines;
    } cases[] = {
        {{"14.6", "2", "2700"}, true, {"leading symbol battery.25 red", "trailing text 15%", "text On battery", "note 45 min left", "ring 0.15 15%"}},
        {{"35", "2", "7500"}, false, {"leading symbol battery.25 orange", "trailing text 35%", "note 2h 05m left"}},
        {{"80", "1", "1800"}, false, {"leading symbol bolt green", "trailing text 80%", "text Charging", "note 30 min to full"}},
        {{"100", "4", "0"}, false, {"leading symbol battery.100 green", "text Fully charged", "note "}},
        {{}, false, {"trailing text No battery", "text No battery found"}},
    };
    for (const auto& c : cases) {
        const std::string name = c.standIn.empty() ? "no UPower" : c.standIn[0] + "%";
        PrivateBus bus;
        ASSERT_FALSE(bus.address.empty());
        std::unique_ptr<tessellon::testing::BackgroundProcess> upower;
        if (!c.standIn.empty()) {
            std::vector<std::string> arguments{"upower"};
            arguments.insert(arguments.end(), c.standIn.begin(), c.standIn.end());
            upower = bus.standIn(arguments);
            ASSERT_TRUE(upower) << name;
        }
        EnvironmentScope system("DBUS_SYSTEM_BUS_ADDRESS", bus.address);
        start({"battery"});
        runtime->evaluate();
        // Whether it shows reads both watches' values, which come in either order.
        ASSERT_TRUE(waitFor([&] {
            const auto& values = runtime->sources().values();
            return values.count("battery") > 0 && values.count("battery_supply") > 0;
        })) << name;
        runtime->evaluate();
        EXPECT_EQ(shown() == "battery.main", c.showsItself) << name;
        ASSERT_TRUE(runtime->open("battery"));
        for (const auto& line : c.lines)
            EXPECT_THAT(drawn(), Contains(line)) << name;
        runtime.reset();
    }
}

// ---- next meeting

std::string utcStamp(std::time_t at)
{
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", std::gmtime(&at));
    return text;
}

WatchFacilities calendarIn(const std::filesystem::path& folder)
{
    WatchFacilities facilities;
    facilities.makeCalendar = [folder](std::function<void(JSONValue::Object)> onChange) {
        return std::static_pointer_cast<QObject>(std::make_shared<CalendarSource>(std::vector<std::filesystem::path>{folder},
            std::move(onChange), nullptr));
    };
    return facilities;
}

TEST_F(ShippedFixture, TheNextMeetingShowsItselfBeforeItStartsAndJoinsItsCall)
{
    tessellon::testing::TemporaryFolder calendars;
    const auto now = std::time(nullptr);
    calendars.write("work/work.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
        "BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Design review\r\nDTSTART:" + utcStamp(now + 5 * 60 + 20) + "\r\nDTEND:"
            + utcStamp(now + 35 * 60) + "\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:later\r\nSUMMARY:Planning\r\nDTSTART:" + utcStamp(now + 3 * 3600) + "\r\nDTEND:"
            + utcStamp(now + 4 * 3600) + "\r\nLOCATION:Room 4\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n");
    start({"next-meeting"}, calendarIn(calendars / "work"));
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); })) << "it shows itself ten minutes before";
    EXPECT_THAT(drawn(), Contains("text Design review"));
    EXPECT_THAT(drawn(), Contains(AnyOf("trailing text in 5 min", "trailing text in 6 min")));
    ASSERT_TRUE(click("Join"));
    EXPECT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"https://meet.google.com/abc-defg-hij"});
    ASSERT_TRUE(runCommand(*runtime, "next-meeting", "join"));
    EXPECT_EQ(opened.size(), 2u);

    // Only a meeting far off: nothing shows by itself; opened, it names the place.
    calendars.write("work/work.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
        "BEGIN:VEVENT\r\nUID:later\r\nSUMMARY:Planning\r\nDTSTART:" + utcStamp(now + 3 * 3600) + "\r\nDTEND:"
            + utcStamp(now + 4 * 3600) + "\r\nLOCATION:Room 4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    runtime.reset();
    start({"next-meeting"}, calendarIn(calendars / "work"));
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return runtime->sources().values().count("meeting") > 0; }));
    EXPECT_EQ(shown(), "");
    ASSERT_TRUE(runtime->open("next-meeting"));
    EXPECT_THAT(drawn(), Contains("text Planning"));
    EXPECT_THAT(drawn(), Contains("text Room 4"));
    // Join asked from the launcher for this meeting without a link says so, and opens nothing.
    const auto opens = opened.size();
    auto task = runtime->runCommand("next-meeting", "join", {}, true);
    const auto outcome = QCoro::waitFor(task);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "join stopped: The next meeting has no link to join.");
    EXPECT_EQ(opened.size(), opens);
}

// The card names the place once: a location that is only the join link, spaces around it, is the
// Join button's; any other place keeps to one line, cut in the middle, never broken mid-word.
TEST_F(ShippedFixture, TheNextMeetingNamesItsPlaceOnceOnOneLine)
{
    tessellon::testing::TemporaryFolder calendars;
    const auto now = std::time(nullptr);
    const auto meetingAt = [&](const std::string& properties) {
        calendars.write("work/work.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
            "BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Design review\r\nDTSTART:" + utcStamp(now + 5 * 60 + 20) + "\r\nDTEND:"
                + utcStamp(now + 35 * 60) + "\r\n" + properties + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        runtime.reset();
        start({"next-meeting"}, calendarIn(calendars / "work"));
        runtime->evaluate();
        return waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); });
    };
    const auto locationBlock = [&]() -> const Rendered::Block::Text* {
        for (const auto* block : blocks())
            if (const auto* text = std::get_if<Rendered::Block::Text>(&block->payload);
                text && text->text.str().find("meet") != std::string::npos)
                return text;
        return nullptr;
    };

    ASSERT_TRUE(meetingAt("URL:https://meet.google.com/abc-defg-hij\r\nLOCATION: https://meet.google.com/abc-defg-hij \r\n"));
    EXPECT_EQ(locationBlock(), nullptr) << ::testing::PrintToString(drawn());
    ASSERT_TRUE(click("Join"));
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.back(), "https://meet.google.com/abc-defg-hij");

    ASSERT_TRUE(meetingAt("URL:https://zoom.us/j/123456789\r\nLOCATION:https://meet.example.com/abc-defg-hij-klm-nop\r\n"));
    const auto* place = locationBlock();
    ASSERT_NE(place, nullptr) << ::testing::PrintToString(drawn());
    EXPECT_EQ(place->text.str(), "https://meet.example.com/abc-defg-hij-klm-nop");
    EXPECT_EQ(place->lines, std::optional<std::int64_t>(1));
    EXPECT_EQ(place->truncate, Rendered::Truncation::middle);
}

// A calendar as a calendar service exports it: commas, semicolons and backslashes escaped, the
// notes' line ends written as "\n", lines folded at 75 octets. The card reads it as it was meant;
// Join opens the link without the next line; a link the desktop won't open is said so on the
// card, whether Join is clicked or Return pressed.
TEST_F(ShippedFixture, TheNextMeetingReadsAnEscapedCalendarAndSaysWhenItsLinkWontOpen)
{
    tessellon::testing::TemporaryFolder calendars;
    const auto now = std::time(nullptr);
    calendars.write("work/work.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Calendar Service//EN\r\n"
        "BEGIN:VEVENT\r\nUID:review\r\nDTSTART:" + utcStamp(now + 5 * 60 + 20) + "\r\nDTEND:" + utcStamp(now + 35 * 60) + "\r\n"
        "SUMMARY:Design review\\, budget\\; and the \\\\ key\r\n"
        "LOCATION:Room 4\\, second floor\\; east wing\r\n"
        "DESCRIPTION:Join with Google Meet: https://meet.google.com/abc-defg-hij\\nJoin by phone: +1 555-0100\\, PIN: 12\r\n"
        " 3 456#\\n\\nPlease do not edit this section.\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n");
    start({"next-meeting"}, calendarIn(calendars / "work"));
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); }));
    EXPECT_THAT(drawn(), Contains("text Design review, budget; and the \\ key"));
    EXPECT_THAT(drawn(), Contains("text Room 4, second floor; east wing"));
    ASSERT_TRUE(click("Copy link"));
    ASSERT_TRUE(waitFor([&] { return !copied.empty(); }));
    EXPECT_EQ(copied.back(), "https://meet.google.com/abc-defg-hij");
    ASSERT_TRUE(click("Join"));
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.back(), "https://meet.google.com/abc-defg-hij");

    // The desktop has nothing to open addresses with.
    runtime.reset();
    start({"next-meeting"}, calendarIn(calendars / "work"));
    services->openURL = [](const std::string&) { return false; };
    services->openError = "nothing to open addresses with (install xdg-utils)";
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); }));
    const std::string said = "note The link could not be opened: nothing to open addresses with (install xdg-utils).";
    EXPECT_FALSE(draws(said));
    ASSERT_TRUE(click("Join"));
    EXPECT_TRUE(waitFor([&] { return draws(said); })) << ::testing::PrintToString(drawn());
    EXPECT_EQ(shown(), "next-meeting.main") << "the card stays to say so";

    runtime.reset();
    start({"next-meeting"}, calendarIn(calendars / "work"));
    services->openURL = [](const std::string&) { return false; };
    services->openError = "nothing to open addresses with (install xdg-utils)";
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); }));
    // The card open under the pointer, its Return hint in sight.
    model.setExpanded(true);
    model.setHovering(true);
    runtime->handle(*spec::KeyCombo::parse("return"));
    EXPECT_TRUE(waitFor([&] { return draws(said); })) << ::testing::PrintToString(drawn());
    EXPECT_EQ(shown(), "next-meeting.main");
}

// Join, Copy link and the Return hint only where there is a link: without one they did nothing.
TEST_F(ShippedFixture, TheNextMeetingOffersJoinOnlyWithALink)
{
    tessellon::testing::TemporaryFolder calendars;
    const auto now = std::time(nullptr);
    const auto offersJoin = [&] {
        const auto lines = drawn();
        const auto& keys = model.content()->rendered.keys;
        return std::count(lines.begin(), lines.end(), "button Join") + std::count(lines.begin(), lines.end(), "button Copy link")
            + std::count_if(keys.begin(), keys.end(), [](const auto& key) { return key.label && key.label->str() == "Join"; });
    };
    const struct {
        const char* name;
        std::string properties;
        bool link;
    } cases[] = {
        {"a room", "LOCATION:Room 4\r\n", false},
        {"nothing but the time", "", false},
        {"a title that names a join member", "DESCRIPTION:\"join\":\"https://x.example\"\r\n", false},
        {"a call", "URL:https://meet.google.com/abc-defg-hij\r\nLOCATION:Room 4\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calendars.write("work/work.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
            "BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Design \"join\":\"review\r\nDTSTART:" + utcStamp(now + 5 * 60 + 20)
                + "\r\nDTEND:" + utcStamp(now + 35 * 60) + "\r\n" + c.properties + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        runtime.reset();
        opened.clear();
        start({"next-meeting"}, calendarIn(calendars / "work"));
        runtime->evaluate();
        if (c.link) {
            ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); }));
            EXPECT_EQ(offersJoin(), 3);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("text Design \"join\":\"review"); })) << ::testing::PrintToString(drawn());
        EXPECT_EQ(shown(), "next-meeting.main");
        EXPECT_EQ(offersJoin(), 0) << ::testing::PrintToString(drawn());
        const auto acting = runtime->actingKeys();
        EXPECT_TRUE(std::none_of(acting.begin(), acting.end(), [](const auto& key) { return key.text() == "return"; }))
            << "Return would act with nothing to open";
    }
}

// The card follows the meeting it shows while it shows: when the calendar file changes under it,
// Join, Copy link and the Return hint come and go with the link, and Join, Return and the
// launcher's Join open the link of the meeting shown then, never one shown before, never none.
TEST_F(ShippedFixture, TheNextMeetingOffersJoinForTheMeetingItShowsNow)
{
    tessellon::testing::TemporaryFolder calendars;
    const auto now = std::time(nullptr);
    const auto meeting = [&](const std::string& title, const std::string& properties) {
        calendars.write("work/work.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
            "BEGIN:VEVENT\r\nUID:" + title + "\r\nSUMMARY:" + title + "\r\nDTSTART:" + utcStamp(now + 5 * 60 + 20)
                + "\r\nDTEND:" + utcStamp(now + 35 * 60) + "\r\n" + properties + "END:VEVENT\r\nEND:VCALENDAR\r\n");
    };
    // The calendar as the application reads it: its folder watched, so a change is read at once.
    WatchFacilities facilities;
    facilities.makeCalendar = [folder = calendars / "work"](std::function<void(JSONValue::Object)> onChange) {
        return std::static_pointer_cast<QObject>(std::make_shared<CalendarSource>(std::vector<std::filesystem::path>{folder},
            std::move(onChange), std::make_unique<platform::InotifyFolderWatcher>()));
    };
    const auto joinKeyActs = [&] {
        const auto acting = runtime->actingKeys();
        return std::any_of(acting.begin(), acting.end(), [](const auto& key) { return key.text() == "return"; });
    };
    const auto offered = [&] { return draws("button Join") || draws("button Copy link") || joinKeyActs(); };
    const auto launcherJoin = [&] {
        auto task = runtime->runCommand("next-meeting", "join", {}, std::nullopt);
        return QCoro::waitFor(task);
    };
    const std::string first = "https://meet.google.com/abc-defg-hij";
    const std::string second = "https://zoom.us/j/123456789";

    // Shown for a meeting without a link; then the meeting gets one.
    meeting("Stand-up", "LOCATION:Room 4\r\n");
    start({"next-meeting"}, facilities);
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("text Stand-up"); })) << ::testing::PrintToString(drawn());
    // The card open under the pointer, where Return would be Join's.
    model.setExpanded(true);
    model.setHovering(true);
    EXPECT_FALSE(offered());
    meeting("Stand-up", "LOCATION:Room 4\r\nURL:" + first + "\r\n");
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); })) << ::testing::PrintToString(drawn());
    EXPECT_EQ(shown(), "next-meeting.main");
    EXPECT_TRUE(draws("button Copy link"));
    EXPECT_TRUE(joinKeyActs());
    const auto asked = launcherJoin();
    EXPECT_TRUE(asked.ok) << asked.message;
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    // Another meeting with another link comes in its place.
    meeting("Design review", "URL:" + second + "\r\n");
    ASSERT_TRUE(waitFor([&] { return draws("text Design review"); })) << ::testing::PrintToString(drawn());
    ASSERT_TRUE(draws("button Join"));
    runtime->handle(*spec::KeyCombo::parse("return"));
    ASSERT_TRUE(waitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string>{first, second}));

    // The other way: shown with a link; then the meeting loses it.
    runtime.reset();
    opened.clear();
    meeting("Design review", "URL:" + second + "\r\n");
    start({"next-meeting", "ai"}, facilities);
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); })) << ::testing::PrintToString(drawn());
    model.setExpanded(true);
    model.setHovering(true);
    ASSERT_TRUE(joinKeyActs());
    meeting("Design review", "LOCATION:Room 4\r\n");
    ASSERT_TRUE(waitFor([&] { return draws("text Room 4"); })) << ::testing::PrintToString(drawn());
    EXPECT_EQ(shown(), "next-meeting.main");
    EXPECT_FALSE(offered()) << ::testing::PrintToString(drawn());
    EXPECT_FALSE(click("Join"));
    // Return pressed, then Join asked from the launcher: neither opens anything, and the launcher
    // is told why.
    runtime->handle(*spec::KeyCombo::parse("return"));
    const auto refused = launcherJoin();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "join stopped: The next meeting has no link to join.");
    EXPECT_THAT(opened, IsEmpty());
    EXPECT_EQ(shown(), "next-meeting.main");
    // "Join the meeting" typed in the launcher: the card comes and says why nothing opened.
    ASSERT_TRUE(runtime->open("ai"));
    const auto matches = runtime->searchWidgets("Join the meeting");
    const auto join = std::find_if(matches.begin(), matches.end(), [](const spec::WidgetMatch& match) {
        return match.widget == "next-meeting" && match.command == std::optional<std::string>("join");
    });
    ASSERT_NE(join, matches.end());
    runtime->runMatch(*join);
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("note The next meeting has no link to join."); }))
        << ::testing::PrintToString(drawn());
    EXPECT_FALSE(offered());
    EXPECT_THAT(opened, IsEmpty());
    // And back: the link that comes is the one Join opens.
    meeting("Design review", "LOCATION:Room 4\r\nURL:" + first + "\r\n");
    ASSERT_TRUE(waitFor([&] { return shown() == "next-meeting.main" && draws("button Join"); })) << ::testing::PrintToString(drawn());
    ASSERT_TRUE(click("Join"));
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{first});
}

TEST_F(ShippedFixture, TheNextMeetingSaysWhereItLooksWhenThereIsNoCalendar)
{
    tessellon::testing::TemporaryFolder calendars;
    start({"next-meeting"}, calendarIn(calendars / "missing"));
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return runtime->sources().values().count("meeting") > 0; }));
    ASSERT_TRUE(runtime->open("next-meeting"));
    EXPECT_THAT(drawn(), Contains("trailing text No meetings"));
    EXPECT_THAT(drawn(), Contains("text Nothing coming up"));
    const auto lines = drawn();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("note ", 0) == 0 && line.find((calendars / "missing").string()) != std::string::npos;
    })) << ::testing::PrintToString(lines);
}

// ---- clipboard

class StandInClipboard final : public platform::Clipboard {
public:
    bool isSupported() const override { return true; }
    platform::ClipboardContent current() const override { return m_content; }
    bool setText(const QString&) override { return false; }
    bool setImage(const core::PixelBuffer&) override { return false; }
    void copied()
    {
        ++m_content.changeCount;
        emit changed();
    }

private:
    platform::ClipboardContent m_content;
};

// Every copy here may be read: which may not is the recording's to judge (see the recorder's clipboard tests).
std::optional<bool> readable(std::uint64_t)
{
    return true;
}

TEST_F(ShippedFixture, TheClipboardKeepsRecentTextsAndCopiesThemAgain)
{
    // The widget reads the clipboard with xclip; this one prints what the test "copied".
    tessellon::testing::TemporaryFolder tools;
    const auto clip = tools / "clip";
    const auto targets = tools / "targets";
    tools.write("targets", "UTF8_STRING\n");
    tools.write("bin/xclip", "#!/bin/sh\ncase \"$*\" in\n*TARGETS*) cat '" + targets.string()
            + "' ;;\n*passwordManagerHint*) printf secret ;;\n*) cat '" + clip.string() + "' ;;\nesac\n");
    std::filesystem::permissions(tools / "bin" / "xclip", std::filesystem::perms::owner_all);
    EnvironmentScope path("PATH", (tools / "bin").string() + ":" + std::getenv("PATH"));
    EnvironmentScope wayland("WAYLAND_DISPLAY", "");
    StandInClipboard clipboard;
    WatchFacilities facilities;
    facilities.clipboard = &clipboard;
    facilities.clipboardMayBeRead = readable;

    tools.write("clip", "first copy");
    start({"clipboard"}, std::move(facilities));
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return shown() == "clipboard.copied"; })) << "a new text is announced";
    EXPECT_THAT(drawn(), Contains("trailing text Copied"));
    EXPECT_TRUE(waitFor([&] { return shown().empty(); })) << "and the announcement goes by itself";

    clipboard.copied(); // the same text again
    EXPECT_TRUE(waitFor([&] {
        const auto& values = runtime->sources().values();
        const auto found = values.find("clips");
        return found != values.end() && found->second["fresh"] && *found->second["fresh"] == JSONValue("");
    }));
    runtime->evaluate();
    EXPECT_EQ(shown(), "");

    tools.write("clip", "second\n  line");
    clipboard.copied();
    EXPECT_TRUE(waitFor([&] { return shown() == "clipboard.copied"; }));
    tools.write("clip", " \n\t");
    clipboard.copied();
    // What a password manager copies is marked secret and never kept.
    tools.write("targets", "UTF8_STRING\nx-kde-passwordManagerHint\n");
    tools.write("clip", "hunter2");
    clipboard.copied();
    EXPECT_TRUE(waitFor([&] { return runtime->sources().running().empty(); }));

    ASSERT_TRUE(runtime->open("clipboard"));
    ASSERT_TRUE(waitFor([&] { return shown() == "clipboard.history" && draws("row first copy"); }));
    const auto lines = drawn();
    const std::vector<std::string> rows(std::find(lines.begin(), lines.end(), "row second line"), lines.end());
    ASSERT_GE(rows.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(rows[1], "row first copy") << "newest first; blank and secret copies are left out";
    // The note says "press its number": each row shows the number that copies it.
    std::vector<std::string> symbols;
    for (const auto& block : model.content()->rendered.expanded->blocks)
        if (const auto* list = std::get_if<Rendered::Block::List>(&block.payload))
            for (const auto& row : list->rows)
                symbols.push_back(row.symbol ? row.symbol->str() : "");
    EXPECT_EQ(symbols, (std::vector<std::string>{"number.circle.one", "number.circle.two"}));
    EXPECT_THAT(lines, Not(Contains("row hunter2")));
    EXPECT_EQ(readText(storage("clipboard") / "history.json").find("hunter2"), std::string::npos);
    ASSERT_TRUE(pickRow("second line"));
    EXPECT_TRUE(waitFor([&] { return !copied.empty(); }));
    EXPECT_EQ(copied, std::vector<std::string>{"second\n  line"}) << "the whole text is copied, not its short form";

    ASSERT_TRUE(runtime->open("clipboard"));
    ASSERT_TRUE(waitFor([&] { return shown() == "clipboard.history"; }));
    ASSERT_TRUE(click("Clear"));
    EXPECT_TRUE(waitFor([&] { return !draws("row first copy") && !draws("row second line"); }));
    EXPECT_EQ(std::filesystem::status(storage("clipboard") / "history.json").permissions() & std::filesystem::perms::others_all,
        std::filesystem::perms::none);
}

// A password manager copying while the widget reads another copy: the text read is already the
// manager's, though the targets read before it had no mark. It is not kept.
TEST_F(ShippedFixture, TheClipboardKeepsNoTextAPasswordManagerCopiedWhileItWasRead)
{
    tessellon::testing::TemporaryFolder tools;
    const auto targets = tools / "targets";
    tools.write("targets", "UTF8_STRING\n");
    // The text read hands the clipboard to the manager: its text, and from then on its mark.
    tools.write("bin/xclip", "#!/bin/sh\ncase \"$*\" in\n*TARGETS*) cat '" + targets.string()
            + "' ;;\n*passwordManagerHint*) printf secret ;;\n*) printf hunter2; printf 'UTF8_STRING\\nx-kde-passwordManagerHint\\n' > '"
            + targets.string() + "' ;;\nesac\n");
    std::filesystem::permissions(tools / "bin" / "xclip", std::filesystem::perms::owner_all);
    EnvironmentScope path("PATH", (tools / "bin").string() + ":" + std::getenv("PATH"));
    EnvironmentScope wayland("WAYLAND_DISPLAY", "");
    StandInClipboard clipboard;
    WatchFacilities facilities;
    facilities.clipboard = &clipboard;
    facilities.clipboardMayBeRead = readable;
    start({"clipboard"}, std::move(facilities));
    runtime->sources().run("clips");
    EXPECT_TRUE(waitFor([&] { return runtime->sources().running().empty() && std::filesystem::exists(storage("clipboard") / "history.json"); }));
    EXPECT_EQ(readText(storage("clipboard") / "history.json").find("hunter2"), std::string::npos);
}

// ---- system load

TEST_F(ShippedFixture, SystemLoadMeasuresTheMachineEachRun)
{
    // A core kept busy: the first figure is a measured one, not the 0% of no earlier sample.
    const pid_t busy = tessellon::testing::spawnProcess({"/bin/sh", "-c", "while :; do :; done"}, {}, -1, -1, -1);
    struct Stop {
        pid_t pid;
        ~Stop()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } stop{busy};
    start({"system-load"});
    ASSERT_TRUE(runtime->open("system-load"));
    ASSERT_TRUE(waitFor([&] { return !draws("trailing text …"); }));
    const auto first = drawn();
    EXPECT_THAT(first, Contains(MatchesRegex("trailing text [1-9][0-9]*%"))) << ::testing::PrintToString(first);
    EXPECT_THAT(first, Contains("leading sparkline 1"));
    EXPECT_THAT(first, Contains(MatchesRegex("text Memory [0-9]+\\.[0-9] of [0-9]+\\.[0-9] GB")));
    EXPECT_THAT(first, Contains(MatchesRegex("note Load [0-9.]+  [0-9.]+  [0-9.]+")));
    EXPECT_THAT(first, Contains(MatchesRegex("row .+ \\| [0-9.]+% of a core on average")));

    runtime->sources().run("load");
    EXPECT_TRUE(waitFor([&] { return draws("leading sparkline 2"); })) << "each run adds to the history";
    EXPECT_THAT(drawn(), Contains(MatchesRegex("ring [01]\\.[0-9]{2} [0-9]+%")));
}

// ---- at rest

// The library widgets that are on by default, with real file watches and a front window the test
// moves; the scripts' services on a private bus.
struct AtRest {
    PrivateBus bus;
    EnvironmentScope session{"DBUS_SESSION_BUS_ADDRESS", bus.address};
    EnvironmentScope system{"DBUS_SYSTEM_BUS_ADDRESS", bus.address};
    platform::FakeWindowTracker windows;

    WatchFacilities facilities()
    {
        WatchFacilities facilities = bus.facilities();
        facilities.windows = &windows;
        facilities.makeFolderWatcher = [] { return std::make_unique<platform::InotifyFolderWatcher>(); };
        return facilities;
    }
};

// The keys polled now, once every script has answered.
std::set<std::string> polled(WatchSources& sources)
{
    std::set<std::string> keys;
    for (const auto& [key, onScreen] : sources.needed())
        if (sources.interval(key))
            keys.insert(key);
    return keys;
}

TEST_F(ShippedFixture, TheDefaultWidgetsPollOnlyWhileThereIsSomethingToWatch)
{
    AtRest rest;
    ASSERT_FALSE(rest.bus.address.empty());
    start({"timer", "now-playing", "battery", "next-meeting"}, rest.facilities());
    runtime->evaluate();
    auto& sources = runtime->sources();
    const auto settled = [&] { return sources.running().empty() && sources.values().count("timer_set") && sources.values().count("players")
                                      && sources.values().count("battery_supply"); };
    ASSERT_TRUE(waitFor(settled));
    EXPECT_THAT(polled(sources), IsEmpty()) << "no timer, player or battery";
    EXPECT_FALSE(sources.isScheduled());

    // The user switches between applications about once a second: no switch starts a program, with a
    // player or without one. A switch's run would start before the switch returns.
    for (const auto& [id, app] : {std::pair{7, "rhythmbox"}, std::pair{8, "firefox"}, std::pair{9, "org.gnome.Terminal"}}) {
        platform::WindowInfo window;
        window.id = static_cast<quint64>(id);
        window.title = QString::fromLatin1(app);
        window.applicationId = QString::fromLatin1(app);
        rest.windows.open(window);
    }
    const auto switchApplications = [&](const std::string& when) {
        for (int turn = 0; turn < 6; ++turn) {
            const auto before = sources.running();
            rest.windows.focus(static_cast<quint64>(7 + turn % 3));
            EXPECT_EQ(sources.running(), before) << "a switch started a script " << when;
            waitFor([] { return false; }, 100);
        }
    };
    switchApplications("without a player");
    EXPECT_THAT(polled(sources), IsEmpty());
    EXPECT_FALSE(sources.isScheduled());

    // A player takes its name on the bus, and leaves.
    auto player = rest.bus.standIn({"mpris", "/dev/null"});
    ASSERT_TRUE(player);
    ASSERT_TRUE(waitFor([&] { return shown() == "now-playing.main"; })) << "noticed when it took its name on the bus";
    EXPECT_EQ(polled(sources), std::set<std::string>{"player"});
    switchApplications("while a player plays");
    EXPECT_EQ(shown(), "now-playing.main");
    player.reset();
    ASSERT_TRUE(waitFor([&] { return shown().empty() && settled() && polled(sources).empty(); })) << "stops with the last player";
    EXPECT_FALSE(sources.isScheduled());

    // A battery: found when the user asks, its schedule ends when it goes.
    auto upower = rest.bus.standIn({"upower", "35", "2", "7500"});
    ASSERT_TRUE(upower);
    ASSERT_TRUE(runCommand(*runtime, "battery", "check"));
    runtime->dismiss("test");
    ASSERT_TRUE(waitFor([&] { return settled() && polled(sources) == std::set<std::string>{"battery"}; }));
    upower.reset();
    sources.run("battery");
    ASSERT_TRUE(waitFor([&] { return settled() && polled(sources).empty(); })) << "stops when the battery is gone";

    // A countdown set before quitting runs on after the next start and ends as ever.
    ASSERT_TRUE(runCommand(*runtime, "timer", "start", {{"length", JSONValue("3s")}}));
    runtime.reset();
    start({"timer", "now-playing", "battery", "next-meeting"}, rest.facilities());
    runtime->evaluate();
    ASSERT_TRUE(waitFor([&] { return runtime->sources().values().count("timer_set") > 0; }));
    ASSERT_TRUE(waitFor([&] { return polled(runtime->sources()) == std::set<std::string>{"timer"}; }));
    EXPECT_TRUE(shown().empty());
    ASSERT_TRUE(waitFor([&] { return shown() == "timer.done"; }));
    runtime->dismiss("test");
    ASSERT_TRUE(waitFor([&] { return runtime->sources().running().empty() && polled(runtime->sources()).empty(); }));
    EXPECT_FALSE(runtime->sources().isScheduled());
}

// ---- app notes

TEST_F(ShippedFixture, AppNotesKeepANoteForEachApplication)
{
    // The name comes from the application's desktop entry. Today's activity may still name the
    // application that was in front before (here Tessellon, under its raw id).
    tessellon::testing::TemporaryFolder entries;
    entries.write("applications/org.gnome.Nautilus.desktop",
        "[Desktop Entry]\nType=Application\nName[de]=Dateien\nName=Files\nExec=nautilus\n[Desktop Action new]\nName=New Window\n");
    EnvironmentScope dataDirs("XDG_DATA_DIRS", "/nonexistent:" + entries.path().string());
    context = {{"app", JSONValue("org.gnome.Nautilus")},
        {"activity", JSONValue::object({{"app_name", "tessellon"}})}};
    start({"app-notes"});
    ASSERT_TRUE(runtime->open("app-notes"));
    ASSERT_TRUE(waitFor([&] { return shown() == "app-notes.note"; }));
    EXPECT_THAT(drawn(), Contains("header Notes for Files"));
    EXPECT_THAT(drawn(), Contains("text Nothing noted for this application yet."));
    ASSERT_TRUE(submit("Ctrl+L types a path"));
    ASSERT_TRUE(waitFor([&] { return draws("text Ctrl+L types a path"); }));
    ASSERT_TRUE(submit("F9 shows the sidebar"));
    ASSERT_TRUE(waitFor([&] { return draws("text Ctrl+L types a path\nF9 shows the sidebar"); }));

    runtime->dismiss("test");
    ASSERT_TRUE(runtime->open("app-notes"));
    ASSERT_TRUE(waitFor([&] { return draws("text Ctrl+L types a path\nF9 shows the sidebar"); })) << "kept, and not added twice";

    // Another application has its own note; an id can't reach outside the storage folder.
    runtime->dismiss("test");
    context["app"] = JSONValue("../../../escape/x");
    ASSERT_TRUE(runtime->open("app-notes"));
    ASSERT_TRUE(waitFor([&] { return draws("text Nothing noted for this application yet."); }));
    ASSERT_TRUE(runCommand(*runtime, "app-notes", "add", {{"line", JSONValue("kept here")}}));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(storage("app-notes")))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"escapex.txt", "org.gnome.Nautilus.txt"}));
    EXPECT_THAT(drawn(), Contains("header Notes for escapex")) << "no entry: the id names it";

    ASSERT_TRUE(click("Clear"));
    EXPECT_TRUE(waitFor([&] { return draws("text Nothing noted for this application yet."); }));

    // Over our own window it is named as everywhere else, also with no desktop entry installed.
    runtime->dismiss("test");
    context["app"] = JSONValue("sh.tessellon.Tessellon");
    ASSERT_TRUE(runtime->open("app-notes"));
    EXPECT_TRUE(waitFor([&] { return draws("header Notes for Tessellon"); })) << ::testing::PrintToString(drawn());
    EXPECT_THAT(drawn(), Contains("input Add a line for Tessellon"));

    context.erase("app");
    runtime->dismiss("test");
    ASSERT_TRUE(runtime->open("app-notes"));
    EXPECT_TRUE(waitFor([&] { return draws("note Tessellon doesn't know which application is in front."); }));
}

} // namespace
} // namespace tessellon::widgets::testing
