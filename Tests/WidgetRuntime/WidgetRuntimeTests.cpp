// SPDX-License-Identifier: MIT
#include "RuntimeFixture.h"

#include "IslandSpec/WidgetSpec.h"

#include <thread>

namespace tessellon::widgets::testing {
namespace {

using core::JSONValue;
using namespace std::chrono_literals;

// A task widget with two states, each with a compact text and a card.
std::string taskWidget(const std::string& id, const std::string& extra = "")
{
    return R"({"id": ")" + id + R"(", "initial": "main", )" + (extra.empty() ? "" : extra + ", ") + R"("states": {
        "main": {"compact": {"leading": {"text": ")" + id + R"( {{ n | 0 }}"}}, "expanded": {"blocks": [{"text": "card"}]}},
        "other": {"compact": {"leading": {"text": "other"}}, "expanded": {"blocks": [{"text": "card"}]}}}})";
}

WidgetRuntime::Opening preview(std::optional<std::string> state = std::nullopt)
{
    WidgetRuntime::Opening how;
    how.state = std::move(state);
    how.preview = true;
    how.asTask = false;
    return how;
}

// Loading ------------------------------------------------------------------------------------

TEST_F(RuntimeFixture, LoadingTakesTheLaterRootAndReportsBrokenFoldersByName)
{
    tessellon::testing::TemporaryFolder second;
    widget("one", simpleWidget("same", R"("name": "first")"));
    second.write("other/widget.json", simpleWidget("same", R"("name": "second")"));
    widget("broken", "{ not json");
    widget("bad-state", R"({"id": "b", "initial": "missing", "states": {"main": {}}})");
    root.write("loose-file", "x");
    std::filesystem::create_directories(root / "empty-folder");
    rootList = {root.path(), second.path()};
    load();

    ASSERT_EQ(runtime->widgets().size(), 1u);
    EXPECT_EQ(runtime->widgets().at("same").spec.name, "second");
    ASSERT_EQ(runtime->errors().size(), 2u);
    EXPECT_EQ(runtime->errors()[0].rfind("bad-state: ", 0), 0u) << runtime->errors()[0];
    EXPECT_EQ(runtime->errors()[1].rfind("broken: ", 0), 0u) << runtime->errors()[1];
    EXPECT_EQ(reloads, 1);
}

TEST_F(RuntimeFixture, AnUnforcedReloadLoadsOnlyWhenSomethingBelowTheRootsChanged)
{
    widget("a", simpleWidget("a"));
    runtime->reloadIfChanged(false);
    runtime->reloadIfChanged(false);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(watchersMade, 1);

    // A change deep inside a widget folder, reported by the folder watch.
    std::this_thread::sleep_for(10ms);
    root.write("a/scripts/deep/helper.sh", "echo hi\n");
    watcher->change({QString::fromStdString((root / "a/scripts/deep/helper.sh").string())});
    EXPECT_EQ(reloads, 2);

    runtime->reloadIfChanged(true);
    EXPECT_EQ(reloads, 3);
    EXPECT_EQ(watchersMade, 1) << "same roots keep the same watch";

    tessellon::testing::TemporaryFolder other;
    rootList.push_back(other.path());
    runtime->reloadIfChanged(false);
    EXPECT_EQ(watchersMade, 2);
}

TEST_F(RuntimeFixture, AReloadThatRemovesTheShownWidgetHidesIt)
{
    widget("a", taskWidget("a"));
    load();
    ASSERT_TRUE(runtime->open("a"));
    EXPECT_EQ(shown(), "a.main");
    std::filesystem::remove_all(root / "a");
    runtime->reloadIfChanged(false);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(model.content(), nullptr);
}

TEST_F(RuntimeFixture, SwitchedOffWidgetsStayLoadedButGiveNoWatches)
{
    widget("a", simpleWidget("a", R"("watch": [{"script": "s.sh", "as": "x", "every": 30}])"));
    widget("b", simpleWidget("b", R"("watch": [{"script": "s.sh", "as": "y", "every": 30}])"));
    host.isEnabled = [](const std::string& id) { return id != "b"; };
    load();
    EXPECT_EQ(runtime->widgets().size(), 2u);
    ASSERT_EQ(runtime->sources().watches().size(), 1u);
    EXPECT_EQ(runtime->sources().watches().begin()->first.field(), "x");
}

// Work that waits until the test runs it, on a thread of its own; its finishing step then comes
// from the event loop, as with the real worker. Timers never fire.
class HeldWork final : public Scheduler {
public:
    Handle after(std::chrono::milliseconds, std::function<void()>) override { return m_next++; }
    void cancel(Handle) override {}
    std::chrono::milliseconds now() const override { return 0ms; }
    void inBackground(std::function<Finish()> work) override { m_held.push_back(std::move(work)); }

    std::size_t held() const { return m_held.size(); }
    // Runs the oldest held work to its end; its finishing step waits for the event loop.
    void runOne(QObject& context)
    {
        ASSERT_FALSE(m_held.empty());
        auto work = std::move(m_held.front());
        m_held.erase(m_held.begin());
        Finish finish;
        std::thread([&] { finish = work(); }).join();
        QMetaObject::invokeMethod(&context, std::move(finish), Qt::QueuedConnection);
    }

private:
    Handle m_next = 1;
    std::vector<std::function<Finish()>> m_held;
};

// The runtime on another scheduler: the folder watch's reloads read on its worker.
class BackgroundReload : public RuntimeFixture {
protected:
    void remake(std::unique_ptr<Scheduler> on)
    {
        runtime = std::make_unique<WidgetRuntime>(model, std::move(on));
        host.attach(*runtime);
        runtime->setServices(services);
    }
    // The runtime on work the test runs, with widget "a" loaded as "first".
    HeldWork& holdWork()
    {
        auto owned = std::make_unique<HeldWork>();
        HeldWork& work = *owned;
        remake(std::move(owned));
        write("first");
        load();
        return work;
    }
    // Writes widget "a" named `name`, a tick of the file clock after the last write.
    void write(const std::string& name)
    {
        std::this_thread::sleep_for(10ms);
        widget("a", simpleWidget("a", R"("name": ")" + name + R"(")"));
    }
    void report() { watcher->change({QString::fromStdString((root / "a/widget.json").string())}); }
    std::string name() const
    {
        const auto found = runtime->widgets().find("a");
        return found == runtime->widgets().end() ? "<none>" : found->second.spec.name.value_or("<unnamed>");
    }

    QObject context;
};

TEST_F(BackgroundReload, AReportReadsOnTheWorkerWhatTheFolderHoldsWhenTheReadRuns)
{
    HeldWork& work = holdWork();
    ASSERT_EQ(name(), "first");

    write("second");
    report();
    // Nothing was read or applied on the main thread.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(name(), "first");
    ASSERT_EQ(work.held(), 1u);
    write("third");
    work.runOne(context);
    EXPECT_EQ(name(), "first") << "the result applies from the event loop";
    settle([&] { return reloads == 2; });
    EXPECT_EQ(name(), "third");
    EXPECT_EQ(work.held(), 0u);
}

TEST_F(BackgroundReload, AReportDuringARunningReadIsReadAfterIt)
{
    HeldWork& work = holdWork();
    write("second");
    report();
    work.runOne(context);
    write("third");
    report();
    report();
    EXPECT_EQ(work.held(), 0u) << "one read at a time";
    settle([&] { return reloads == 2; });
    EXPECT_EQ(name(), "second");
    ASSERT_EQ(work.held(), 1u) << "the reports during the read are read once after it";
    work.runOne(context);
    settle([&] { return reloads == 3; });
    EXPECT_EQ(name(), "third");
    EXPECT_EQ(work.held(), 0u);
}

TEST_F(BackgroundReload, AReadOvertakenByALoadIsDropped)
{
    HeldWork& work = holdWork();
    write("second");
    report();
    work.runOne(context);
    write("third");
    load();
    ASSERT_EQ(name(), "third");
    settle();
    EXPECT_EQ(name(), "third");
    EXPECT_EQ(reloads, 2);
    // The runtime takes reports again.
    write("fourth");
    report();
    ASSERT_EQ(work.held(), 1u);
    work.runOne(context);
    settle([&] { return reloads == 3; });
    EXPECT_EQ(name(), "fourth");
}

// A report of what is loaded already (a write seen twice) publishes nothing; a change beside
// widget.json, such as a script, still publishes.
TEST_F(BackgroundReload, AReportOfWhatIsLoadedPublishesNothing)
{
    write("first");
    load();
    report();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(name(), "first");

    std::this_thread::sleep_for(10ms);
    root.write("a/scripts/s.sh", "echo hi\n");
    report();
    EXPECT_EQ(reloads, 2);
}

// Two writes within one tick of the file clock leave the same modification time.
TEST_F(BackgroundReload, AReportReadsAWriteThatKeptTheModificationTime)
{
    write("first");
    load();
    const auto file = root / "a/widget.json";
    const auto time = std::filesystem::last_write_time(file);
    write("other");
    std::filesystem::last_write_time(file, time);
    report();
    EXPECT_EQ(name(), "other");
}

TEST_F(BackgroundReload, TheWorkerReadsALargeFolderAndTheRuntimeMayGoMeanwhile)
{
    remake(nullptr);
    write("first");
    for (int i = 0; i < 3000; ++i)
        root.write("a/scripts/s" + std::to_string(i) + ".sh", "");
    load();
    ASSERT_EQ(name(), "first");

    write("second");
    report();
    EXPECT_EQ(reloads, 1);
    settle([&] { return reloads == 2; });
    EXPECT_EQ(name(), "second");

    // Gone while a read is under way: nothing applies to it later.
    write("third");
    report();
    runtime.reset();
    host.runtime = nullptr;
    settle();
    EXPECT_EQ(reloads, 2);
}

// The runtime outlives a host that ends (the controller lets go of it before its parts go): from
// then on it gets the answers of no host instead of reaching freed objects.
TEST_F(RuntimeFixture, TheRuntimeLetsGoOfAHostThatEnded)
{
    widget("a", simpleWidget("a"));
    load();
    ASSERT_TRUE(runtime->open("a"));
    {
        tessellon::testing::RuntimeHostStub ending;
        ending.attach(*runtime);
        ending.isEnabled = [](const std::string&) { return false; };
        EXPECT_FALSE(runtime->isEnabled("a"));
    }
    EXPECT_EQ(runtime->host(), nullptr);
    EXPECT_TRUE(runtime->isEnabled("a"));
    EXPECT_EQ(model.askLabel(), QStringLiteral("Ask your agent"));
    EXPECT_FALSE(runtime->handle(*spec::KeyCombo::parse("esc")));
    runtime->takeKeyboard();
    const auto before = logged.size();
    load();
    EXPECT_TRUE(runtime->widgets().empty()) << "no host, no folders";
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(logged.size(), before);
}

// Opening, tasks and dismissal ---------------------------------------------------------------

TEST_F(RuntimeFixture, TasksCoverEachOtherAndComeBackInTheirStateWithTheirData)
{
    widget("a", taskWidget("a"));
    widget("b", taskWidget("b"));
    widget("c", taskWidget("c"));
    load();

    struct Step {
        std::function<void()> act;
        std::string shown;
        std::vector<std::string> paused;
    };
    const Step steps[] = {
        {[&] { runtime->open("a"); }, "a.main", {}},
        {[&] { runtime->go("a", "other"); }, "a.other", {}},
        {[&] { runtime->open("b"); }, "b.main", {"a.other"}},
        {[&] { WidgetRuntime::Opening how; how.replacing = true; runtime->open("c", how); }, "c.main", {"a.other"}},
        {[&] { runtime->endTask("c"); }, "a.other", {}},
        {[&] { runtime->open("b"); }, "b.main", {"a.other"}},
        {[&] { runtime->open("c", preview()); }, "c.main", {"a.other", "b.main"}},
        {[&] { runtime->hide(); }, "b.main", {"a.other"}},
        {[&] { runtime->endTask("a"); }, "b.main", {}},
        {[&] { runtime->endTask("nobody"); }, "b.main", {}},
        {[&] { runtime->endTask("b"); }, "", {}},
    };
    int index = 0;
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(shown(), step.shown) << "step " << index;
        EXPECT_EQ(pausedIDs(), step.paused) << "step " << index;
        ++index;
    }
    // Previews log nothing; every task shown logs "shown" with its state.
    EXPECT_EQ(events(), (std::vector<std::string>{"shown:a state=main", "shown:b state=main", "shown:c state=main",
                                                  "shown:b state=main"}));
}

TEST_F(RuntimeFixture, AnAmbientWidgetIsPutAwayNotPushedAndComesBackByEvaluation)
{
    widget("amb", simpleWidget("amb", R"("ambient": true)"));
    widget("t", taskWidget("t"));
    load();
    EXPECT_EQ(shown(), "amb.main");
    runtime->open("t");
    EXPECT_TRUE(pausedIDs().empty());
    runtime->endTask("t");
    EXPECT_EQ(shown(), "amb.main");
}

TEST_F(RuntimeFixture, ARememberingWidgetKeepsItsStateAndDataUntilOpenedAtANamedState)
{
    widget("r", taskWidget("r", R"("remembers": true)"));
    widget("t", taskWidget("t"));
    load();
    runtime->open("r");
    runtime->go("r", "other");
    runtime->deliver("r", {{"kept", JSONValue("yes")}}, std::nullopt);
    runtime->hide();
    EXPECT_EQ(shown(), "");
    ASSERT_EQ(runtime->putAside().count("r"), 1u);

    logged.clear();
    runtime->open("r");
    EXPECT_EQ(shown(), "r.other");
    EXPECT_EQ(dataText("kept"), "yes");
    EXPECT_EQ(events(), (std::vector<std::string>{"shown:r state=other"}));

    runtime->hide();
    WidgetRuntime::Opening named;
    named.state = "main";
    runtime->open("r", named);
    EXPECT_EQ(shown(), "r.main");
    EXPECT_EQ(dataText("kept"), "<none>");
    EXPECT_TRUE(runtime->putAside().empty());
}

TEST_F(RuntimeFixture, OpeningAMissingStateOrWidgetIsRefusedBeforeAnythingChanges)
{
    widget("a", taskWidget("a"));
    widget("b", taskWidget("b"));
    load();
    runtime->open("a");
    const int before = published;
    logged.clear();
    WidgetRuntime::Opening missing;
    missing.state = "nope";
    EXPECT_FALSE(runtime->open("b", missing));
    EXPECT_FALSE(runtime->open("ghost"));
    EXPECT_EQ(shown(), "a.main");
    EXPECT_TRUE(pausedIDs().empty());
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(published, before);
}

TEST_F(RuntimeFixture, DismissFoldsAWidgetWithoutConditionsAndKeepsAConditionalOneAwayUntilItsInputsChange)
{
    widget("plain", simpleWidget("plain", R"("ambient": true)",
                                 R"("main": {"compact": {"leading": {"text": "p"}}, "expanded": {"blocks": [{"text": "c"}]}})"));
    load();
    model.setExpanded(true);
    runtime->dismiss("esc");
    EXPECT_EQ(shown(), "plain.main");
    EXPECT_FALSE(model.isExpanded());
    EXPECT_EQ(events().back(), "folded:plain how=esc state=main");

    widget("cond", simpleWidget("cond", R"("show_when": {"mode": "on"}, "priority": 5)"));
    context = {{"mode", JSONValue("on")}};
    load();
    EXPECT_EQ(shown(), "cond.main");
    runtime->dismiss("close");
    EXPECT_EQ(events().back(), "dismissed:cond how=close state=main");
    EXPECT_EQ(shown(), "plain.main");
    EXPECT_EQ(runtime->dismissed().count("cond"), 1u);
    runtime->evaluate();
    EXPECT_EQ(shown(), "plain.main") << "stays away while its inputs are the same";

    context = {{"mode", JSONValue("off")}};
    runtime->evaluate();
    context = {{"mode", JSONValue("on")}};
    runtime->evaluate();
    EXPECT_EQ(shown(), "cond.main") << "comes back after its inputs changed";
}

// A change of the host's context chooses again only when some widget has a condition on a key that
// changed; the shown widget takes every new value either way.
TEST_F(RuntimeFixture, AContextChangeChoosesAgainOnlyWhenAConditionReadsWhatChanged)
{
    widget("amb", simpleWidget("amb", R"("ambient": true)", R"("main": {"compact": {"leading": {"text": "{{ mood | none }}"}}})"));
    widget("editor", simpleWidget("editor", R"("show_when": {"app": "org.example.Editor"}, "priority": 5)"));
    widget("nested", simpleWidget("nested", R"("triggers": [{"when": {"project.name": "tessellon"}, "open": "main"}])"));
    int choices = 0;
    host.fallback = [&choices] {
        ++choices;
        return spec::WidgetChooser::Fallback::automatic();
    };
    const auto terminal = JSONValue("org.example.Terminal");
    context = {{"app", terminal}, {"mood", JSONValue("calm")}};
    load();
    ASSERT_EQ(shown(), "amb.main");

    struct Step {
        const char* what;
        WidgetRuntime::Values context;
        bool choosesAgain;
        const char* shown;
    };
    // Each step's context given, whether the widget is chosen again, what shows, and that the
    // shown widget has the step's value either way.
    const auto play = [&](const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            context = step.context;
            const int before = choices;
            runtime->contextChanged();
            EXPECT_EQ(choices - before, step.choosesAgain ? 1 : 0) << step.what;
            EXPECT_EQ(shown(), step.shown) << step.what;
            EXPECT_EQ(runtime->data().at("mood"), step.context.at("mood")) << step.what << ": the shown widget has the new value";
        }
    };
    play({
        {"a key no condition reads", {{"app", terminal}, {"mood", JSONValue("busy")}}, false, "amb.main"},
        {"nothing", {{"app", terminal}, {"mood", JSONValue("busy")}}, false, "amb.main"},
        {"a key a condition reads", {{"app", JSONValue("org.example.Editor")}, {"mood", JSONValue("busy")}}, true, "editor.main"},
        {"it again", {{"app", terminal}, {"mood", JSONValue("busy")}}, true, "amb.main"},
        {"a key only a trigger reads, below its first piece",
            {{"app", terminal}, {"mood", JSONValue("busy")}, {"project", JSONValue(WidgetRuntime::Values{{"name", JSONValue("tessellon")}})}},
            true, "nested.main"},
    });

    // A widget added later whose condition reads a key no condition read before: a change of that
    // key chooses again from then on, and the one removed no longer makes its key chosen on.
    widget("moody", simpleWidget("moody", R"("show_when": {"mood": "stormy"}, "priority": 9)"));
    std::filesystem::remove_all(root.path() / "nested");
    load();
    context = {{"app", terminal}, {"mood", JSONValue("busy")}, {"project", JSONValue(WidgetRuntime::Values{{"name", JSONValue("tessellon")}})}};
    runtime->contextChanged();
    ASSERT_EQ(shown(), "amb.main");
    play({
        {"the key the added widget reads", {{"app", terminal}, {"mood", JSONValue("stormy")}}, true, "moody.main"},
        {"the key only the removed widget read",
            {{"app", terminal}, {"mood", JSONValue("stormy")}, {"project", JSONValue(WidgetRuntime::Values{{"name", JSONValue("other")}})}},
            false, "moody.main"},
    });
}

TEST_F(RuntimeFixture, ASelfDismissalWaitsWhileThePointerRestsOnTheIsland)
{
    widget("t", R"({"id": "t", "initial": "main", "states": {"main": {"dismiss_after": 5,
        "compact": {"leading": {"text": "t"}}, "expanded": {"blocks": [{"text": "card"}]}}}})");
    load();
    runtime->open("t");
    model.setHovering(true);
    scheduler->advance(5s);
    EXPECT_EQ(shown(), "t.main");
    scheduler->advance(4s);
    EXPECT_EQ(shown(), "t.main");
    model.setHovering(false);
    scheduler->advance(2s);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(events().back(), "dismissed:t how=timeout state=main");

    // A hover flag left on after the content went cannot hold the dismissal for ever.
    runtime->open("t");
    model.setHovering(true);
    model.setContent(std::nullopt);
    scheduler->advance(5s);
    EXPECT_EQ(shown(), "");

    // Previews and the keep-open switch arm nothing.
    runtime->open("t", preview());
    EXPECT_EQ(scheduler->pending(), 0u);
    runtime->hide();
    auto debug = model.debug();
    debug.keepOpen = true;
    model.setDebug(debug);
    runtime->open("t");
    EXPECT_EQ(scheduler->pending(), 0u);
}

TEST_F(RuntimeFixture, EnteringAStateRunsItsActionsAfterItIsDrawnAndResumingDoesNot)
{
    widget("a", R"({"id": "a", "initial": "main", "states": {
        "main": {"compact": {"leading": {"text": "{{ count | 0 }}"}}, "on_enter": [{"set": {"count": "{{ count | 0 }}1"}}]}}})");
    widget("b", taskWidget("b"));
    load();
    runtime->open("a");
    EXPECT_EQ(dataText("count"), "<none>") << "actions start after go returns";
    settle([&] { return dataText("count") == "01"; });
    EXPECT_EQ(dataText("count"), "01");
    runtime->open("b");
    runtime->endTask("b");
    settle();
    EXPECT_EQ(dataText("count"), "01");
    runtime->deliver("a", {}, "main");
    settle([&] { return dataText("count") == "011"; });
    EXPECT_EQ(dataText("count"), "011") << "delivering a state enters it again";
}

// Rendering --------------------------------------------------------------------------------

TEST_F(RuntimeFixture, PublishesOnlyWhenTheDrawingChanges)
{
    widget("a", taskWidget("a"));
    load();
    runtime->open("a");
    const int first = published;
    runtime->evaluate();
    runtime->evaluate();
    EXPECT_EQ(published, first);
    context = {{"unused", JSONValue(1)}};
    runtime->evaluate();
    EXPECT_EQ(published, first) << "data the state does not show";
    context = {{"n", JSONValue(2)}};
    runtime->evaluate();
    EXPECT_EQ(published, first + 1);
    ASSERT_NE(model.content(), nullptr);
    EXPECT_EQ(model.content()->key, QStringLiteral("a.main"));

    model.setStowed(true);
    const int stowed = published;
    runtime->evaluate();
    EXPECT_EQ(published, stowed + 1) << "a stowed island reads as empty";
}

TEST_F(RuntimeFixture, RingDotsShowThePlaceAmongSwitchableWidgets)
{
    for (const char* id : {"a", "b", "c"})
        widget(id, taskWidget(id));
    load();
    host.order = [] { return std::vector<std::string>{"a", "b", "c"}; };
    host.switchable = [] { return std::set<std::string>{"a", "b", "c"}; };
    runtime->open("b");
    ASSERT_TRUE(model.ringDots());
    EXPECT_EQ(*model.ringDots(), (app::IslandModel::RingDots{1, 3}));

    host.switchable = [] { return std::set<std::string>{}; };
    runtime->go("b", "other");
    EXPECT_FALSE(model.ringDots()) << "one widget: no dots";

    runtime->hide();
    runtime->open("c", preview());
    EXPECT_FALSE(model.ringDots());
    EXPECT_FALSE(runtime->ring());
}

TEST_F(RuntimeFixture, PreviewContentLeavesTheIslandAlone)
{
    widget("a", taskWidget("a", R"("preview": {"data": {"n": 7}})"));
    load();
    const int before = published;
    const auto content = runtime->previewContent("a", "main");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->key, QStringLiteral("a.main"));
    EXPECT_FALSE(runtime->previewContent("ghost", "main"));
    EXPECT_EQ(published, before);
    EXPECT_EQ(shown(), "");
}

TEST_F(RuntimeFixture, APreviewShowsItsPreviewDataOverTheContextAndLiveValues)
{
    widget("a", taskWidget("a", R"("preview": {"data": {"n": 7}})"));
    widget("b", taskWidget("b"));
    context = {{"n", JSONValue(1.0)}};
    load();
    runtime->open("a", preview());
    EXPECT_EQ(dataText("n"), "7");

    runtime->sources().set("n", JSONValue(2.0)); // a watch value arrives: the chooser evaluates
    EXPECT_EQ(dataText("n"), "7");
    context = {{"n", JSONValue(3.0)}};
    runtime->evaluate();
    EXPECT_EQ(dataText("n"), "7");

    runtime->open("b", preview()); // covers the first preview
    runtime->hide();
    EXPECT_EQ(shown(), "a.main");
    EXPECT_EQ(dataText("n"), "7") << "a resumed preview too";

    runtime->hide();
    runtime->open("a");
    EXPECT_EQ(dataText("n"), "2") << "not a preview: the live value";
}

// Switching and delivering ------------------------------------------------------------------

TEST_F(RuntimeFixture, SwitchingKeepsTasksOnTheStackAndLetsVisitorsGo)
{
    widget("t1", taskWidget("t1"));
    widget("t2", taskWidget("t2"));
    widget("r", taskWidget("r", R"("remembers": true)"));
    load();
    host.order = [] { return std::vector<std::string>{"t1", "t2", "r"}; };
    host.switchable = [] { return std::set<std::string>{"t2", "r"}; };
    runtime->open("t1");

    EXPECT_TRUE(runtime->switchWidget(1));
    EXPECT_EQ(shown(), "t2.main");
    EXPECT_EQ(pausedIDs(), (std::vector<std::string>{"t1.main"}));
    EXPECT_EQ(runtime->visitors(), (std::set<std::string>{"t2"}));
    EXPECT_TRUE(model.isExpanded()) << "a switch opens the card";

    EXPECT_TRUE(runtime->switchWidget(-1));
    EXPECT_EQ(shown(), "t1.main");
    EXPECT_TRUE(pausedIDs().empty()) << "the visitor is let go";

    EXPECT_TRUE(runtime->switchWidget(-1)); // wraps to r
    EXPECT_EQ(shown(), "r.main");
    runtime->deliver("r", {{"kept", JSONValue("k")}}, std::nullopt);
    EXPECT_TRUE(runtime->switchWidget(1)); // back to t1, r remembered
    EXPECT_EQ(runtime->switchedAside(), (std::set<std::string>{"r"}));
    EXPECT_TRUE(runtime->switchWidget(-1));
    EXPECT_EQ(shown(), "r.main");
    EXPECT_EQ(dataText("kept"), "k");
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [](const LogLine& l) { return l.event == "switched"; }), 5);

    model.switchBy(0);
    EXPECT_EQ(shown(), "r.main");
}

TEST_F(RuntimeFixture, DeliveringReachesTheWidgetWhereverItLives)
{
    widget("a", taskWidget("a"));
    widget("b", taskWidget("b"));
    widget("r", taskWidget("r", R"("remembers": true)"));
    load();
    runtime->open("r");
    runtime->hide();
    runtime->open("a");
    runtime->open("b");

    runtime->deliver("b", {{"panel", JSONValue("p")}, {"n", JSONValue(5)}}, std::nullopt);
    EXPECT_EQ(model.content()->key, QStringLiteral("b.main"));
    runtime->deliver("a", {{"x", JSONValue(1)}}, "other");
    runtime->deliver("r", {{"y", JSONValue(2)}}, "other");
    runtime->deliver("gone", {{"z", JSONValue(3)}}, std::nullopt);
    EXPECT_EQ(shown(), "b.main");
    EXPECT_EQ(runtime->field("b", "panel"), JSONValue("p"));
    EXPECT_EQ(runtime->field("a", "x"), JSONValue(1));
    EXPECT_EQ(runtime->field("r", "y"), JSONValue(2));
    EXPECT_FALSE(runtime->field("b", "x")) << "another widget's key is not this widget's";
    EXPECT_FALSE(runtime->field("gone", "z"));

    runtime->endTask("b");
    EXPECT_EQ(shown(), "a.other");
    EXPECT_EQ(dataText("x"), "1");
}

// Callbacks and small pieces ---------------------------------------------------------------------

TEST_F(RuntimeFixture, AClickOutsideFoldsDismissesOrKeepsAsTheStateSays)
{
    widget("stay", R"({"id": "stay", "initial": "main", "states": {"main": {"stays_on_click_outside": true, "open": true,
        "compact": {"leading": {"text": "s"}}, "expanded": {"blocks": [{"text": "c"}]}}}})");
    widget("t", taskWidget("t"));
    load();
    model.clickOutside();
    EXPECT_EQ(shown(), "");

    runtime->open("stay");
    EXPECT_TRUE(model.isExpanded());
    model.clickOutside();
    EXPECT_EQ(shown(), "stay.main");
    EXPECT_FALSE(model.isExpanded());

    runtime->open("t");
    model.clickOutside();
    EXPECT_EQ(events().back(), "dismissed:t how=click_outside state=main");
}

TEST_F(RuntimeFixture, TheAskLabelNamesTheAgentOnlyWhenItsNameIsText)
{
    EXPECT_EQ(model.askLabel(), QStringLiteral("Ask your agent"));
    context = {{"agent_name", JSONValue(3)}};
    EXPECT_EQ(model.askLabel(), QStringLiteral("Ask your agent"));
    context = {{"agent_name", JSONValue("Claude")}};
    EXPECT_EQ(model.askLabel(), QStringLiteral("Ask Claude"));
}

TEST(WidgetRuntimeInput, FindsTheFirstInputInRowsAndStacksButNotGroupsOrLists)
{
    struct Case {
        const char* blocks;
        const char* firstCopy; // the text of the found input's copy action, or nullptr
    };
    const Case cases[] = {
        {R"([{"stack": [{"row": [{"input": {"placeholder": "p", "do": [{"copy": "nested"}]}}]}]}])", "nested"},
        {R"([{"row": [{"input": {"placeholder": "p", "do": [{"copy": "first"}]}}]}, {"input": {"placeholder": "p", "do": [{"copy": "second"}]}}])", "first"},
        {R"([{"group": [{"input": {"placeholder": "p", "do": [{"copy": "hidden"}]}}]}])", nullptr},
        {R"([{"text": "t"}])", nullptr},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"id": "w", "initial": "m", "states": {"m": {"expanded": {"blocks": )") + c.blocks + "}}}}";
        spec::WidgetSpec spec;
        try {
            spec = spec::WidgetSpec::fromJSON(json);
        } catch (const spec::SpecError& error) {
            // A block the card refuses cannot hold an input anyway.
            EXPECT_EQ(c.firstCopy, nullptr) << error.description();
            continue;
        }
        const auto found = WidgetRuntime::input(spec.states.at("m").expanded->blocks);
        if (!c.firstCopy) {
            EXPECT_FALSE(found) << c.blocks;
            continue;
        }
        ASSERT_TRUE(found) << c.blocks;
        EXPECT_EQ(std::get<spec::Action::Copy>(found->front().payload).text, c.firstCopy);
    }
}

TEST(WidgetRuntimeInputs, ValuesHoldingSeparatorsNeverCollide)
{
    const auto spec = spec::WidgetSpec::fromJSON(R"({"id": "w", "initial": "m", "show_when": {"a": "x", "b": "y"}, "states": {"m": {}}})");
    const std::pair<const char*, const char*> pairs[] = {
        {R"({"a": "1|b=2", "b": "3"})", R"({"a": "1", "b": "2|b=3"})"},
        {R"({"a": "1"})", R"({"a": "1", "b": null})"},
        {R"({"a": 1})", R"({"a": "1"})"},
    };
    for (const auto& [left, right] : pairs)
        EXPECT_NE(WidgetRuntime::inputs(spec, *JSONValue::parse(left)), WidgetRuntime::inputs(spec, *JSONValue::parse(right)))
            << left << " vs " << right;
    EXPECT_EQ(WidgetRuntime::inputs(spec, *JSONValue::parse(R"({"a": 1, "z": 2})")),
              WidgetRuntime::inputs(spec, *JSONValue::parse(R"({"a": 1.0, "z": 3})")));
}

} // namespace
} // namespace tessellon::widgets::testing
