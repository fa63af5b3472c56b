// SPDX-License-Identifier: MIT
#include "RuntimeFixture.h"

#include "Platform/ReplyFiles.h"
#include "Tessellon/Widgets/Model/ImageStore.h"

#include <QImage>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace tessellon::widgets::testing {
namespace {

using core::JSONValue;
using namespace std::chrono_literals;

// A runtime whose platform services record what they were asked to do.
class ActionFixture : public RuntimeFixture {
protected:
    ActionFixture()
    {
        services->copyText = [this](const std::string& text) {
            copied.push_back(text);
            ++clipboardCount;
            return true;
        };
        services->activate = [this](const std::string& app) {
            activated.push_back(app);
            return app == "org.example.Editor";
        };
        services->sendPaste = [this](const std::string& app) {
            ++pastes;
            pastedInto = app;
        };
        services->copyImage = [this](const QByteArray& png) {
            copiedImages.push_back(png);
            return true;
        };
        services->imageStore = &images;
        services->openURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        services->clipboardChangeCount = [this] { return clipboardCount; };
    }

    // The actions of command `name` of the loaded widget `id`.
    std::vector<spec::Action> actions(const std::string& id, const std::string& name)
    {
        return runtime->widgets().at(id).spec.commands.at(name).actions;
    }

    // Runs a command's actions as a list and waits until the list has had time to finish.
    void performCommand(const std::string& id, const std::string& name, WidgetRuntime::Values item = {})
    {
        runtime->perform(actions(id, name), std::move(item));
        settle();
    }

    std::vector<std::string> copied;
    std::vector<std::string> activated;
    std::vector<std::string> opened;
    int pastes = 0;
    std::string pastedInto;
    std::vector<QByteArray> copiedImages;
    app::ImageStore images;
    std::uint64_t clipboardCount = 0;
};

const char* const actionWidget = R"({"id": "w", "name": "Worker", "initial": "main", "states": {
    "main": {"compact": {"leading": {"text": "{{ a | - }}"}}, "expanded": {"blocks": [
        {"row": [{"input": {"placeholder": "Say", "do": [{"set": {"got": "{{ item.text }}"}}]}}]}]},
        "on_enter": [{"set": {"entered": "{{ entered | }}x"}}]},
    "plain": {"compact": {"leading": {"text": "plain"}}},
    "done": {"task": true, "compact": {"leading": {"text": "done"}}}},
  "commands": {
    "handoff": {"do": [{"copy": "first"}, {"open_widget": "t", "with": {"from": "{{ a | none }}"}}, {"copy": "second"}]},
    "convert": {"do": [{"set": {"n": "{{ count }}", "fromItem": "{{ item.x }}", "own": "{{ own | }}"}}]},
    "again": {"do": [{"set": {"a": "1"}}, "start_over", {"set": {"b": "2"}}]},
    "search": {"do": [{"open_url": "https://example.com/search?q={{ q }}"}]},
    "whole": {"do": [{"open_url": "{{ link }}"}]},
    "broken": {"do": [{"open_url": "not an address"}, {"copy": "after"}]},
    "own": {"do": [{"open_url": "tessellon://agent"}, {"open_url": "TESSELLON://widgets"}]},
    "paste": {"do": [{"paste_in": "org.example.Editor"}, {"copy": "pasted"}]},
    "pasteMissing": {"do": [{"paste_in": "org.example.Gone"}, {"copy": "after"}]},
    "reply": {"do": [{"reply": "hi {{ a | }}"}]},
    "goPlain": {"do": [{"go": "plain"}, {"copy": "after"}]},
    "quit": {"do": ["dismiss", {"copy": "after"}]},
    "nothing": {"do": []},
    "stay": {"do": [{"go": "done"}]},
    "fail": {"do": [{"run": "fail.sh"}, {"copy": "after"}]},
    "picture": {"do": [{"copy_image": "{{ picture }}"}, {"copy": "after"}]}
  }})";

const char* const targetWidget = R"({"id": "t", "initial": "main", "opens_at": "main", "states": {
    "main": {"compact": {"leading": {"text": "{{ from | }}"}}}}})";

TEST_F(ActionFixture, AHandOffEndsTheListAndOpensTheTargetWithItsData)
{
    widget("w", actionWidget);
    widget("t", targetWidget);
    load();
    runtime->open("w");
    runtime->deliver("w", {{"a", JSONValue("A")}}, std::nullopt);
    performCommand("w", "handoff");
    EXPECT_EQ(copied, (std::vector<std::string>{"first"}));
    EXPECT_EQ(shown(), "t.main");
    EXPECT_EQ(dataText("from"), "A");
    EXPECT_TRUE(pausedIDs().empty()) << "a hand-off replaces the task";
    EXPECT_NE(std::find(events().begin(), events().end(), "handed_off:w to=t"), events().end());
}

TEST_F(ActionFixture, SetStoresTextAndTemplatesSeeTheItemOverTheWidgetsOwnItem)
{
    widget("w", actionWidget);
    load();
    runtime->open("w");
    runtime->deliver("w", {{"count", JSONValue(3)}, {"item", JSONValue("own")}}, std::nullopt);
    performCommand("w", "convert", {{"x", JSONValue("from-item")}});
    EXPECT_EQ(runtime->data().at("n"), JSONValue("3"));
    EXPECT_EQ(dataText("fromItem"), "from-item");
    EXPECT_EQ(dataText("item"), "own");
}

TEST_F(ActionFixture, StartOverEndsTheListAndEntersTheInitialStateAfresh)
{
    widget("w", actionWidget);
    load();
    runtime->open("w");
    settle([&] { return dataText("entered") == "x"; });
    runtime->go("w", "plain");
    performCommand("w", "again");
    settle([&] { return dataText("entered") == "x"; });
    EXPECT_EQ(shown(), "w.main");
    EXPECT_EQ(dataText("a"), "<none>") << "the data starts again from the context";
    EXPECT_EQ(dataText("b"), "<none>");
    EXPECT_EQ(dataText("entered"), "x");
}

TEST_F(ActionFixture, AddressesAreCheckedAndFilledValuesEncoded)
{
    widget("w", actionWidget);
    load();
    runtime->open("w");
    runtime->deliver("w", {{"q", JSONValue("a b&c=d/e#f")}, {"link", JSONValue("https://example.org/a?b=c")}}, std::nullopt);
    performCommand("w", "search");
    performCommand("w", "whole");
    performCommand("w", "broken");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/search?q=a%20b%26c%3Dd%2Fe%23f", "https://example.org/a?b=c"}));
    EXPECT_TRUE(copied.empty()) << "an address that does not parse stops the list";
    EXPECT_EQ(dataText("error"), "The link could not be opened: not a valid address.") << "and says so";

    // An address the desktop does not open says why, in the platform's words when it has them.
    services->openURL = [](const std::string&) { return false; };
    services->openError = "nothing to open addresses with (install xdg-utils)";
    performCommand("w", "whole");
    EXPECT_EQ(dataText("error"), "The link could not be opened: nothing to open addresses with (install xdg-utils).");
    services->openError.clear();
    performCommand("w", "whole");
    EXPECT_EQ(dataText("error"), "The link could not be opened: nothing opened it.");
    services->openURL = [this](const std::string& url) {
        opened.push_back(url);
        return true;
    };

    // This application's own addresses stay inside it: handing them to the desktop works only
    // where the scheme is registered, which a build run from its tree is not.
    std::vector<std::string> own;
    services->openOwnURL = [&](const std::string& url) {
        own.push_back(url);
        return true;
    };
    opened.clear();
    performCommand("w", "own");
    EXPECT_EQ(own, (std::vector<std::string>{"tessellon://agent", "TESSELLON://widgets"}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ActionFixture, PastingActivatesARunningApplicationFirstAndStopsWhenNoneRuns)
{
    widget("w", actionWidget);
    load();
    runtime->open("w");
    runtime->perform(actions("w", "paste"), {});
    settle([&] { return !copied.empty(); });
    EXPECT_EQ(activated, (std::vector<std::string>{"org.example.Editor"}));
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(pastedInto, "org.example.Editor");
    EXPECT_EQ(copied, (std::vector<std::string>{"pasted"}));

    performCommand("w", "pasteMissing");
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(copied.size(), 1u);
}

TEST_F(ActionFixture, SmallActionsAnswerAsTheyShould)
{
    widget("w", actionWidget);
    load();
    // Nothing shown: go fails and the list stops.
    performCommand("w", "goPlain");
    EXPECT_TRUE(copied.empty());

    runtime->open("w");
    auto unknown = runtime->perform(spec::Action{spec::Action::Go{"nowhere"}}, {});
    EXPECT_TRUE(QCoro::waitFor(unknown)) << "going to an unknown state is no failure";
    EXPECT_EQ(shown(), "w.main") << "and changes nothing";

    runtime->deliver("w", {{"a", JSONValue("you")}}, std::nullopt);
    performCommand("w", "reply");
    settle([&] { return dataText("got") == "hi you"; });
    EXPECT_EQ(dataText("got"), "hi you") << "a reply submits the card's input";

    runtime->go("w", "plain");
    performCommand("w", "quit");
    EXPECT_EQ(events().back(), "dismissed:w how=action state=plain");
    EXPECT_EQ(copied, (std::vector<std::string>{"after"}));
}

TEST_F(ActionFixture, AHideLaterWaitsForThePointerAndIsCancelledByAnotherShowing)
{
    widget("w", actionWidget);
    load();
    runtime->open("w");
    runtime->hideLater("w", 3.0);
    model.setHovering(true);
    scheduler->advance(3s);
    EXPECT_EQ(shown(), "w.main");
    model.setHovering(false);
    scheduler->advance(2s);
    EXPECT_EQ(shown(), "");

    // Hidden and opened again before it fires: the old hide does not apply to the new showing.
    runtime->open("w");
    runtime->hideLater("w", 3.0);
    runtime->hide();
    runtime->open("w");
    scheduler->advance(5s);
    EXPECT_EQ(shown(), "w.main");
}

TEST_F(ActionFixture, CopyingAPictureNeedsOneThatLoads)
{
    widget("w", actionWidget);
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((root / "w/red.png").string())));
    root.write("w/not-a-picture.png", "text");
    load();
    runtime->open("w");

    runtime->deliver("w", {{"picture", JSONValue("missing.png")}}, std::nullopt);
    runtime->perform(actions("w", "picture"), {});
    settle([&] { return false; });
    runtime->deliver("w", {{"picture", JSONValue("not-a-picture.png")}}, std::nullopt);
    runtime->perform(actions("w", "picture"), {});
    settle();
    EXPECT_TRUE(copiedImages.empty());
    EXPECT_TRUE(copied.empty()) << "the list stops when nothing was copied";

    runtime->deliver("w", {{"picture", JSONValue("red.png")}}, std::nullopt);
    runtime->perform(actions("w", "picture"), {});
    settle([&] { return !copied.empty(); });
    ASSERT_EQ(copiedImages.size(), 1u);
    const QImage back = QImage::fromData(copiedImages.front(), "PNG");
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_EQ(copied, (std::vector<std::string>{"after"}));
}

// Commands -------------------------------------------------------------------------------------

TEST_F(ActionFixture, CommandsAnswerWhatHappenedToTheWidget)
{
    widget("w", actionWidget);
    widget("t", targetWidget);
    widget("anon", R"({"id": "anon", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "a"}}}},
        "commands": {"go": {"do": []}}})");
    root.write("w/fail.sh", "echo '  broken thing  ' >&2\nexit 3\n");
    load();

    struct Case {
        std::function<void()> before;
        const char* id;
        const char* command;
        std::optional<bool> stay;
        bool ok;
        const char* message;
        const char* shownAfter;
    };
    const Case cases[] = {
        {[] {}, "w", "missing", std::nullopt, false, "w has no command missing", ""},
        {[] {}, "ghost", "x", std::nullopt, false, "ghost has no command x", ""},
        {[] {}, "w", "nothing", std::nullopt, true, "nothing ran; Worker showed briefly at state main.", "w.main"},
        {[this] { runtime->open("w"); }, "w", "nothing", false, true, "nothing ran; Worker is showing at state main until the user closes it.", "w.main"},
        {[] {}, "w", "nothing", true, true, "nothing ran; Worker is showing at state main until the user closes it.", "w.main"},
        {[] {}, "w", "stay", std::nullopt, true, "stay ran; Worker is showing at state done until the user closes it.", "w.done"},
        {[] {}, "w", "quit", std::nullopt, true, "quit ran.", ""},
        {[] {}, "w", "handoff", std::nullopt, true, "handoff ran.", "t.main"},
        {[] {}, "w", "fail", std::nullopt, false, "fail stopped: broken thing", "w.main"},
        {[] {}, "w", "broken", std::nullopt, false, "broken stopped: The link could not be opened: not a valid address.", "w.main"},
        {[] {}, "anon", "go", std::nullopt, true, "go ran; anon showed briefly at state main.", "anon.main"},
    };
    int index = 0;
    for (const auto& c : cases) {
        runtime->hide();
        while (runtime->active())
            runtime->endTask(runtime->active()->id);
        c.before();
        auto task = runtime->runCommand(c.id, c.command, {{"k", JSONValue("v")}}, c.stay);
        const auto outcome = QCoro::waitFor(task);
        EXPECT_EQ(outcome.ok, c.ok) << index;
        EXPECT_EQ(outcome.message, c.message) << index;
        EXPECT_EQ(shown(), c.shownAfter) << index;
        ++index;
    }
}

TEST_F(ActionFixture, ABrieflyShownWidgetHidesThreeSecondsLaterAndItsInputsAreInItsData)
{
    widget("w", actionWidget);
    load();
    auto task = runtime->runCommand("w", "nothing", {{"k", JSONValue("v")}}, std::nullopt);
    QCoro::waitFor(task);
    EXPECT_EQ(runtime->data().at("input"), JSONValue(WidgetRuntime::Values{{"k", JSONValue("v")}}));
    EXPECT_EQ(dataText("entered"), "<none>") << "a command opens without entering";
    scheduler->advance(2900ms);
    EXPECT_EQ(shown(), "w.main");
    scheduler->advance(200ms);
    EXPECT_EQ(shown(), "");
}

// Keys ----------------------------------------------------------------------------------------------

TEST_F(ActionFixture, KeysActByTheIslandsStateAndThePointer)
{
    widget("amb", R"({"id": "amb", "ambient": true, "initial": "main", "states": {"main": {
        "compact": {"leading": {"text": "amb"}}, "expanded": {"blocks": [{"text": "c"}]},
        "keys": [{"key": "k", "do": [{"copy": "plain-k"}]}, {"key": "cmd+k", "do": [{"copy": "cmd-k"}]},
                 {"key": "cmd+c", "when": "nothing_copied", "do": [{"copy": "fallback"}]}]}}})");
    widget("t", R"({"id": "t", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "t"}},
        "keys": [{"key": "esc", "do": [{"copy": "own-esc"}]}]}}})");
    load();
    bool swallow = true;
    host.canSwallow = [&] { return swallow; };
    const auto key = [](const char* text) { return *spec::KeyCombo::parse(text); };
    int settingsOpened = 0;
    host.openSettings = [&](const std::string&) { ++settingsOpened; };

    // Ambient, card closed: nothing is in use.
    ASSERT_EQ(shown(), "amb.main");
    EXPECT_FALSE(runtime->handle(key("esc")));
    EXPECT_FALSE(runtime->handle(key("cmd+,")));
    EXPECT_FALSE(runtime->handle(key("cmd+k")));
    settle();
    EXPECT_TRUE(copied.empty());

    // Card open: Escape folds it and answers whether the tap may swallow.
    model.setExpanded(true);
    model.openedByHover = true;
    swallow = false;
    EXPECT_FALSE(runtime->handle(key("esc")));
    EXPECT_FALSE(model.isExpanded());
    EXPECT_FALSE(model.openedByHover);
    EXPECT_EQ(events().back(), "key:amb key=" + key("esc").symbol() + " state=main");
    swallow = true;

    // A plain key acts only while the pointer is on the island; a modified one whenever in use.
    model.setExpanded(true);
    EXPECT_FALSE(runtime->handle(key("k")));
    model.setHovering(true);
    EXPECT_TRUE(runtime->handle(key("k")));
    EXPECT_TRUE(runtime->handle(key("cmd+k")));
    settle([&] { return copied.size() == 2; });
    EXPECT_EQ(copied, (std::vector<std::string>{"plain-k", "cmd-k"}));
    EXPECT_TRUE(runtime->handle(key("cmd+,")));
    EXPECT_EQ(settingsOpened, 1);

    // "nothing_copied": passed on, and acts only when nothing was copied in the meantime.
    copied.clear();
    EXPECT_FALSE(runtime->handle(key("cmd+c")));
    ++clipboardCount;
    scheduler->advance(300ms);
    EXPECT_FALSE(runtime->handle(key("cmd+c")));
    scheduler->advance(300ms);
    settle([&] { return !copied.empty(); });
    EXPECT_EQ(copied, (std::vector<std::string>{"fallback"}));

    // A state that binds Escape gets it instead of the dismissal; Shift+Escape is not Escape.
    runtime->open("t");
    copied.clear();
    EXPECT_FALSE(runtime->handle(key("shift+esc")));
    EXPECT_TRUE(runtime->handle(key("esc")));
    settle([&] { return !copied.empty(); });
    EXPECT_EQ(copied, (std::vector<std::string>{"own-esc"}));
    EXPECT_EQ(shown(), "t.main");

    // Escape while a phrase is filled goes to the search, whatever the tap can do.
    int cancels = 0;
    QObject::connect(runtime.get(), &WidgetRuntime::cancelFill, [&] { ++cancels; });
    model.setFillingCommand(true);
    swallow = false;
    EXPECT_TRUE(runtime->handle(key("esc")));
    EXPECT_EQ(cancels, 1);
}

TEST_F(ActionFixture, SwitchingKeysNeedTheIslandInUseAndAnEmptyField)
{
    for (const char* id : {"a", "b"})
        widget(id, R"({"id": ")" + std::string(id) + R"(", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}}})");
    load();
    host.switchable = [] { return std::set<std::string>{"a", "b"}; };
    host.canSwallow = [] { return true; };
    bool fieldText = false;
    host.fieldHasText = [&] { return fieldText; };
    const auto left = *spec::KeyCombo::parse("cmd+left");
    const auto right = *spec::KeyCombo::parse("cmd+right");
    host.switchKeys = [&] { return std::pair<std::optional<spec::KeyCombo>, std::optional<spec::KeyCombo>>{std::nullopt, right}; };
    runtime->open("a");
    EXPECT_FALSE(runtime->handle(left)) << "an unreadable previous key is off";
    fieldText = true;
    EXPECT_FALSE(runtime->handle(right));
    EXPECT_EQ(shown(), "a.main");
    fieldText = false;
    EXPECT_TRUE(runtime->handle(right));
    EXPECT_EQ(shown(), "b.main");
}

// Script actions -----------------------------------------------------------------------------------

// A script run before anything else made the application's runtime folder makes it private, as
// the application's replies and imports want it: a folder others can read is refused for them.
TEST_F(ActionFixture, AScriptRunFirstLeavesTheRuntimeFolderPrivate)
{
    tessellon::testing::TemporaryFolder runtimeFolder;
    const char* was = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = was ? was : "";
    ::setenv("XDG_RUNTIME_DIR", runtimeFolder.path().c_str(), 1);
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        if (was)
            ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    });
    widget("s", R"({"id": "s", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "x"}}}},
      "commands": {"env": {"do": [{"run": "env.sh"}]}}})");
    root.write("s/env.sh", "echo '{}'\n");
    load();
    runtime->open("s");
    auto env = runtime->runCommand("s", "env", {}, true);
    EXPECT_TRUE(QCoro::waitFor(env).ok);
    for (const auto& folder : {runtimeFolder / "tessellon", runtimeFolder / "tessellon/widgets", runtimeFolder / "tessellon/widgets/s"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(platform::privateRuntimeFolder(), runtimeFolder / "tessellon");
}

TEST_F(ActionFixture, ScriptsStreamIntoTheirKeyAndLeaveAResultOrAnError)
{
    widget("s", R"({"id": "s", "initial": "main", "states": {
        "main": {"compact": {"leading": {"text": "{{ out | }}"}}},
        "busy": {"compact": {"leading": {"text": "busy {{ out | }}"}}},
        "ok": {"compact": {"leading": {"text": "ok"}}},
        "bad": {"compact": {"leading": {"text": "bad"}}}},
      "commands": {
        "stream": {"do": [{"run": "stream.sh", "while": "busy", "then": "ok", "else": "bad", "stream_to": "out"}]},
        "fail": {"do": [{"run": "fail.sh", "then": "ok", "else": "bad"}, {"copy": "after"}]},
        "env": {"do": [{"run": "env.sh"}]},
        "escape": {"do": [{"run": "link/escape.sh", "else": "bad"}]},
        "flood": {"do": [{"run": "flood.sh", "then": "ok", "else": "bad"}]},
        "large": {"do": [{"run": "large.sh", "then": "ok", "else": "bad"}]}}})");
    root.write("s/stream.sh", "printf 'a'\nsleep 0.2\nprintf 'b\\n'\nsleep 0.2\necho '{\"answer\": 42}'\n");
    root.write("s/fail.sh", "echo 'API_TOKEN=hunter2 broke' >&2\nexit 3\n");
    // Five megabytes of progress before its answer, more than the output kept.
    // Reads its own small member, and the whole data, a large watch value of another widget
    // included, from the file; the file is private.
    root.write("s/large.sh", "n=$(wc -c < \"$TESSELLON_DATA_FILE\")\nmode=$(stat -c %a \"$TESSELLON_DATA_FILE\")\n"
                             "echo \"$TESSELLON_DATA_FILE\" > \"$TESSELLON_TMP/../last-data-file\"\n"
                             "echo \"{\\\"n\\\": \\\"$TESSELLON_N\\\", \\\"bytes\\\": $n, \\\"mode\\\": \\\"$mode\\\"}\"\n");
    root.write("s/flood.sh", "yes 'progress 0123456789abcdef' | head -n 200000\necho '{\"answer\": \"after the flood\"}'\n");
    root.write("s/env.sh", "echo \"{\\\"url\\\": \\\"$TESSELLON_URL\\\", \\\"tmp\\\": \\\"$TESSELLON_TMP\\\", \\\"n\\\": \\\"$TESSELLON_N\\\"}\"\n");
    tessellon::testing::TemporaryFolder elsewhere;
    elsewhere.write("escape.sh", "echo escaped\n");
    std::filesystem::create_directory_symlink(elsewhere.path(), root / "s/link");
    load();
    runtime->open("s");

    int published0 = published;
    auto streamed = runtime->runCommand("s", "stream", {}, true);
    const auto outcome = QCoro::waitFor(streamed);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(shown(), "s.ok");
    EXPECT_EQ(dataText("out"), "ab\n{\"answer\": 42}\n");
    EXPECT_EQ(runtime->data().at("result"), JSONValue(WidgetRuntime::Values{{"answer", JSONValue(42)}}));
    EXPECT_GT(published - published0, 2) << "drawn again as output arrives";
    EXPECT_NE(std::find_if(logged.begin(), logged.end(), [](const LogLine& l) { return l.event == "ran" && l.fields.at("status") == "0"; }),
              logged.end());

    auto failing = runtime->runCommand("s", "fail", {}, true);
    const auto failed = QCoro::waitFor(failing);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(shown(), "s.bad");
    EXPECT_EQ(dataText("error").find("hunter2"), std::string::npos) << "secrets never reach the widget: " << dataText("error");
    EXPECT_TRUE(copied.empty());

    runtime->deliver("s", {{"url", JSONValue("https://a.example/")}, {"n", JSONValue(2.0)}}, std::nullopt);
    auto env = runtime->runCommand("s", "env", {}, true);
    QCoro::waitFor(env);
    const auto* result = runtime->data().at("result").object();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->at("url"), JSONValue("https://a.example/"));
    EXPECT_EQ(result->at("n"), JSONValue("2"));
    EXPECT_EQ(result->at("tmp"), JSONValue(WidgetRuntime::scratchFolder("s").string()));
    struct stat info {};
    ASSERT_EQ(::stat(WidgetRuntime::scratchFolder("s").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    runtime->go("s", "main");
    auto flooding = runtime->runCommand("s", "flood", {}, true);
    const auto flooded = QCoro::waitFor(flooding);
    EXPECT_TRUE(flooded.ok) << flooded.message;
    EXPECT_EQ(shown(), "s.ok");
    ASSERT_TRUE(runtime->data().at("result").object());
    EXPECT_EQ(runtime->data().at("result").object()->count("answer") ? runtime->data().at("result").object()->at("answer") : JSONValue(),
              JSONValue("after the flood"))
        << "the answer outlives the flood";

    // Another widget's watch value of 200 KiB is in every widget's data.
    runtime->sources().set("feed", JSONValue(std::string(200 * 1024, 'f')));
    runtime->go("s", "main");
    auto large = runtime->runCommand("s", "large", {}, true);
    const auto ranLarge = QCoro::waitFor(large);
    EXPECT_TRUE(ranLarge.ok) << ranLarge.message;
    ASSERT_TRUE(runtime->data().at("result").object());
    const auto& answer = *runtime->data().at("result").object();
    EXPECT_EQ(answer.count("n") ? answer.at("n") : JSONValue(), JSONValue("2"));
    EXPECT_GT(answer.count("bytes") ? *answer.at("bytes").number() : 0.0, 200.0 * 1024);
    EXPECT_EQ(answer.count("mode") ? answer.at("mode") : JSONValue(), JSONValue("600"));
    const auto dataFile = tessellon::testing::readFile(WidgetRuntime::scratchFolder("s").parent_path() / "last-data-file");
    EXPECT_FALSE(std::filesystem::exists(dataFile.substr(0, dataFile.find('\n')))) << "the file goes with the run";

    runtime->go("s", "main");
    auto escaping = runtime->runCommand("s", "escape", {}, true);
    const auto refused = QCoro::waitFor(escaping);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(shown(), "s.bad");
    EXPECT_NE(dataText("error").find("outside the widget folder"), std::string::npos);
}

} // namespace
} // namespace tessellon::widgets::testing
