// SPDX-License-Identifier: MIT
#include "WidgetRuntime/RuntimeFixture.h"

#include "Platform/Defaults.h"
#include "Support/ControllerHostStub.h"
#include "Platform/Fake/FakeKeyTap.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "TessellonCore/DataPaths.h"
#include "Support/TestSeed.h"

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <random>
#include <thread>
#include <unordered_set>

namespace tessellon::widgets::testing {
namespace {

using core::JSONValue;


std::string widgetJSON(const std::string& id, const std::string& name, const std::string& extra = "")
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "initial": "main", )" + (extra.empty() ? "" : extra + ", ")
        + R"("states": {"main": {"compact": {"leading": {"text": ")" + id + R"("}}},
                        "ready": {"compact": {"leading": {"text": "{{ version | }} {{ highlight | }}"}}},
                        "updated": {"compact": {"leading": {"text": "updated {{ version | }}"}}}}})";
}

// Test processes run side by side, each with the data folder of its own, so that no test removes
// the user's widgets of another.
void privateDataHome()
{
    static tessellon::testing::TemporaryFolder home;
    static const bool set = [] {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.path().string()));
        return true;
    }();
    (void)set;
}

// A shipped folder with a launcher and an update widget in "system", three library widgets of
// which two are on by default, and the user's own widgets folder.
class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture()
        : privateHome((privateDataHome(), true))
        , widths(measurer)
        , model(nullptr, widths)
        , panel(model)
        , defaults(QString::fromStdString((scratch.path() / "settings.json").string()))
    {
        shipped.write("system/ai/widget.json", widgetJSON("ai", "Launcher", R"("shortcut": "cmd+space")"));
        shipped.write("system/update/widget.json", widgetJSON("update", "Update"));
        shipped.write("library/clock/widget.json", widgetJSON("clock", "Clock", R"("ambient": true, "priority": 5)"));
        shipped.write("library/battery/widget.json", widgetJSON("battery", "Battery", R"("ambient": true, "priority": 5, "anytime": true)"));
        shipped.write("library/weather/widget.json", widgetJSON("weather", "Weather", R"("show_when": {"rain": true})"));
        shipped.write("library.json", R"({"on": ["clock", "weather"]})");
        std::filesystem::remove_all(core::DataPaths::widgets());
    }
    ~ControllerFixture() override { std::filesystem::remove_all(core::DataPaths::widgets()); }

    void make(std::unique_ptr<TodayActivity> today = nullptr)
    {
        auto owned = std::make_unique<FakeScheduler>();
        controller = std::make_unique<WidgetController>(
            panel, defaults, shipped.path(), nullptr,
            [this](const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields) {
                logged.push_back(event + ":" + id);
                // As the activity recording stores it: "widget" names the widget that logs.
                auto payload = fields;
                payload.insert_or_assign("widget", id);
                recorded.push_back(payload);
            },
            std::move(today), std::make_unique<WidgetRuntime>(model, std::move(owned)));
        hosts.attach(*controller);
        QObject::connect(controller.get(), &WidgetController::willChange, [this] { ++announced; });
    }
    void userWidget(const std::string& id, const std::string& json)
    {
        const auto folder = core::DataPaths::widgets() / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "widget.json") << json;
    }
    std::vector<std::string> ids(const std::vector<WidgetController::Row>& rows)
    {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.id);
        return out;
    }
    std::string shown() const
    {
        const auto& active = controller->runtime().active();
        return active ? active->id + "." + active->state : "";
    }

    bool privateHome;
    tessellon::testing::TemporaryFolder scratch;
    tessellon::testing::TemporaryFolder shipped;
    FixedMeasurer measurer;
    app::GlyphWidths widths;
    app::IslandModel model;
    PanelOnModel panel;
    platform::Defaults defaults;
    std::unique_ptr<WidgetController> controller;
    tessellon::testing::ControllerHostStub hosts;
    std::vector<std::string> logged;
    std::vector<std::map<std::string, std::string>> recorded;
    int announced = 0;
};

TEST_F(ControllerFixture, TheOlderSwitchListIsCarriedOverOnce)
{
    defaults.setStringList(QStringLiteral("disabledWidgets"), {QStringLiteral("clock")});
    make();
    EXPECT_EQ(*defaults.boolMap(QStringLiteral("widgetSwitches")),
              (QMap<QString, bool>{{QStringLiteral("ai"), true}, {QStringLiteral("battery"), true}, {QStringLiteral("clock"), false},
                                   {QStringLiteral("update"), true}, {QStringLiteral("weather"), true}}));
    EXPECT_FALSE(defaults.contains(QStringLiteral("disabledWidgets")));
}

// A widget that hands over to one whose card asks for text gives the island the keyboard, as the
// welcome tour's "Open the launcher" does: typed text goes to the field.
TEST_F(ControllerFixture, AHandOffToACardWithAFieldGivesTheIslandTheKeyboard)
{
    userWidget("tour", R"({"id": "tour", "initial": "main", "states": {"main": {"open": true,)"
                       R"( "compact": {"leading": {"text": "Hi"}}, "expanded": {"blocks": [{"text": "Welcome"}]},)"
                       R"( "keys": [{"key": "ctrl+o", "do": [{"open_widget": "finder"}]}]}}})");
    userWidget("finder", R"({"id": "finder", "initial": "main", "states": {"main": {"task": true, "open": true,)"
                         R"( "compact": {"leading": {"text": "?"}}, "expanded": {"blocks": [{"input": {"placeholder": "Search"}}]}}}})");
    make();
    controller->start({});
    ASSERT_TRUE(controller->runtime().open("tour"));
    const int takes = panel.keyboardTakes;
    EXPECT_TRUE(controller->keyPressed(*spec::KeyCombo::parse("ctrl+o"), true));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), "finder.main");
    EXPECT_EQ(panel.keyboardTakes, takes + 1);
}

TEST_F(ControllerFixture, AnExistingSwitchTableLeavesTheOlderListAlone)
{
    defaults.setBoolMap(QStringLiteral("widgetSwitches"), {});
    defaults.setStringList(QStringLiteral("disabledWidgets"), {QStringLiteral("clock")});
    make();
    EXPECT_TRUE(defaults.contains(QStringLiteral("disabledWidgets")));
    EXPECT_TRUE(controller->isOn("clock"));
}

TEST_F(ControllerFixture, SwitchesListsAndTheLauncher)
{
    userWidget("notes", widgetJSON("notes", "Notes", R"("show_when": {"app": "Editor"})"));
    make();
    controller->start({});
    const std::pair<const char*, bool> switches[] = {{"ai", true}, {"clock", true}, {"weather", true}, {"battery", false}, {"notes", true}};
    for (const auto& [id, on] : switches)
        EXPECT_EQ(controller->isOn(id), on) << id;

    EXPECT_EQ(ids(controller->allWidgets()), (std::vector<std::string>{"battery", "clock", "notes", "weather"}));
    EXPECT_EQ(controller->libraryWidgets(), (std::vector<std::string>{"battery", "clock", "weather"}));
    std::vector<std::string> catalogue;
    for (const auto& entry : controller->catalogue())
        catalogue.push_back(entry.id + (entry.isEnabled ? "+" : "-"));
    EXPECT_EQ(catalogue, (std::vector<std::string>{"battery-", "clock+", "notes+", "weather+"}));

    std::vector<app::IslandModel::WidgetEntry> listed = model.widgetList();
    EXPECT_EQ(listed.size(), 3u) << "the island's list holds switched-on widgets only";

    announced = 0;
    controller->setEnabled("clock", true);
    EXPECT_EQ(announced, 0) << "no change, no announcement";
    controller->setEnabled("battery", true);
    EXPECT_EQ(announced, 2) << "before the change, and again after the reload";
    EXPECT_TRUE(controller->isOn("battery"));

    // The search reads the same switches, once per keystroke.
    controller->runtime().open("ai");
    auto found = [&](const char* text) {
        std::vector<std::string> widgets;
        for (const auto& match : model.searchWidgets(QString::fromUtf8(text)))
            widgets.push_back(match.widget);
        return widgets;
    };
    EXPECT_EQ(found("battery"), std::vector<std::string>{"battery"});
    controller->setEnabled("battery", false);
    EXPECT_TRUE(found("battery").empty());

    controller->setPaused(true);
    EXPECT_FALSE(controller->runtime().isEnabled("ai"));
    EXPECT_TRUE(controller->isOn("ai"));
    EXPECT_TRUE(found("clock").empty()) << "a paused island finds no widgets";
}

// The library is read again only when a reload finds the manifest or the shipped folders
// changed; a reload of the user's widgets alone keeps what it says.
TEST_F(ControllerFixture, TheLibraryFollowsItsManifestAndShippedFolders)
{
    make();
    controller->start({});
    ASSERT_FALSE(controller->isOn("battery"));

    struct Step {
        const char* change;
        std::function<void()> make;
        const char* id;
        bool on;
    };
    const Step steps[] = {
        {"a user's widget", [&] { userWidget("notes", widgetJSON("notes", "Notes")); }, "battery", false},
        {"the manifest", [&] { shipped.write("library.json", R"({"on": ["clock", "weather", "battery"]})"); }, "battery", true},
        {"a shipped folder", [&] { shipped.write("library/stocks/widget.json", widgetJSON("stocks", "Stocks")); }, "stocks", false},
    };
    for (const Step& step : steps) {
        step.make();
        controller->runtime().reloadIfChanged(true);
        EXPECT_EQ(controller->isOn(step.id), step.on) << step.change;
    }
    EXPECT_TRUE(controller->isOn("notes"));
}

// The island outlives its controller (the application ends the controller first): once it is
// gone the island's menu, search and hints answer nothing instead of reaching freed objects.
TEST_F(ControllerFixture, TheIslandLetsGoOfAControllerThatEnded)
{
    make();
    controller->start({});
    ASSERT_FALSE(model.widgetList().empty());
    EXPECT_NE(model.widgetHost(), nullptr);
    EXPECT_NE(model.launcherHost(), nullptr);
    controller.reset();
    EXPECT_EQ(model.widgetHost(), nullptr);
    EXPECT_EQ(model.launcherHost(), nullptr);
    EXPECT_TRUE(model.widgetList().empty());
    EXPECT_TRUE(model.searchWidgets(QStringLiteral("clock")).empty());
    EXPECT_EQ(model.askLabel(), QStringLiteral("Ask your agent"));
    model.clickOutside();
    model.openLauncher();
}

TEST_F(ControllerFixture, OrderAndFallback)
{
    userWidget("notes", widgetJSON("notes", "Notes", R"("show_when": {"app": "Editor"})"));
    userWidget("mail", widgetJSON("mail", "Mail", R"("show_when": {"app": "Mail"})"));
    defaults.setBoolMap(QStringLiteral("widgetSwitches"), {{QStringLiteral("battery"), true}, {QStringLiteral("weather"), false}});
    defaults.setStringList(QStringLiteral("widgetOrder"), {QStringLiteral("weather"), QStringLiteral("notes")});
    make();
    controller->start({});
    EXPECT_EQ(ids(controller->ordered()), (std::vector<std::string>{"notes", "mail"}));
    controller->moveInOrder({1}, 0);
    EXPECT_EQ(ids(controller->ordered()), (std::vector<std::string>{"mail", "notes"}));
    EXPECT_EQ(*defaults.stringList(QStringLiteral("widgetOrder")),
              (QStringList{QStringLiteral("mail"), QStringLiteral("notes"), QStringLiteral("weather")}))
        << "the switched-off widget keeps its rank";

    EXPECT_EQ(controller->fallbackID(), "battery") << "equal priorities: the smaller id";
    controller->setFallbackID(std::nullopt);
    EXPECT_EQ(defaults.string(QStringLiteral("fallbackWidget")), QString());
    EXPECT_EQ(controller->fallbackID(), std::nullopt);
    defaults.remove(QStringLiteral("fallbackWidget"));
    EXPECT_EQ(controller->fallbackID(), "battery");
    controller->setFallbackID("gone");
    EXPECT_EQ(controller->fallbackID(), "gone");
    EXPECT_EQ(ids(controller->fallbackChoices()), (std::vector<std::string>{"battery", "clock", "mail", "notes"}));
}

// With no order saved, the pages list the widgets by name and the island shows the first of them,
// whatever their identifiers say; a saved order then decides for both.
TEST_F(ControllerFixture, TheIslandShowsTheWidgetThePagesRankFirst)
{
    userWidget("new-widget", widgetJSON("new-widget", "Tea timer", R"("show_when": {"app": "Editor"})"));
    userWidget("now-playing", widgetJSON("now-playing", "Now Playing", R"("show_when": {"app": "Editor"})"));
    make();
    controller->start({});
    controller->contextChanged(std::nullopt, std::string("Editor"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(controller->ordered()), (std::vector<std::string>{"now-playing", "new-widget", "weather"}));
    EXPECT_EQ(shown(), "now-playing.main");

    controller->moveInOrder({1}, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(controller->ordered()), (std::vector<std::string>{"new-widget", "now-playing", "weather"}));
    EXPECT_EQ(shown(), "new-widget.main");
}

// A widget the user opens takes the keyboard ahead of its field when the field shows now or comes
// as soon as a first state without a card has loaded; not for a field the user must go to.
TEST_F(ControllerFixture, AnOpenedWidgetTakesTheKeyboardAheadOnlyForAFieldThatComes)
{
    const std::string field = R"({"input": {"placeholder": "Add", "do": []}})";
    const auto widget = [&](const std::string& id, const std::string& first, const std::string& second) {
        return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "initial": "first", "states": {"first": )" + first
            + R"(, "second": )" + second + "}}";
    };
    const std::string withField = R"({"compact": {"leading": {"text": "x"}}, "expanded": {"blocks": [)" + field + "]}}";
    const std::string card = R"({"compact": {"leading": {"text": "x"}}, "expanded": {"blocks": [{"button": {"label": "Edit", "do": [{"go": "second"}]}}]}})";
    const std::string loading = R"({"on_enter": [{"run": "load.sh", "then": "second"}], "compact": {"leading": {"text": "x"}}})";
    const std::string waiting = R"({"on_enter": [{"set": {"a": "b"}}], "compact": {"leading": {"text": "x"}}})";
    const struct {
        const char* id;
        std::string json;
        bool ahead;
    } cases[] = {
        {"loads", widget("loads", loading, withField), true},
        {"shows", widget("shows", withField, card), true},
        {"later", widget("later", card, withField), false},
        {"quiet", widget("quiet", waiting, withField), false},
    };
    for (const auto& c : cases) {
        userWidget(c.id, c.json);
        std::ofstream(core::DataPaths::widgets() / c.id / "load.sh") << "sleep 5\n";
    }
    make();
    controller->start({});
    for (const auto& c : cases) {
        ASSERT_TRUE(controller->runtime().widgets().count(c.id)) << c.id;
        panel.keyboardTakesAhead = 0;
        model.openWidget(c.id);
        EXPECT_EQ(shown(), std::string(c.id) + ".first");
        EXPECT_EQ(panel.keyboardTakesAhead, c.ahead ? 1 : 0) << c.id;
        controller->runtime().dismiss("test");
    }
}

TEST_F(ControllerFixture, ContextPreviewAndUpdate)
{
    make();
    controller->start({QStringLiteral("tessellon"), QStringLiteral("--preview"), QStringLiteral("weather"), QStringLiteral("main")});
    EXPECT_EQ(controller->context(), (WidgetRuntime::Values{{"activity", JSONValue(WidgetRuntime::Values{})}}));
    controller->contextChanged(std::string("https://example.com/"), std::string("org.example.Editor"));
    EXPECT_EQ(controller->context().at("app"), JSONValue("org.example.Editor"));
    EXPECT_EQ(controller->context().at("url"), JSONValue("https://example.com/"));

    QCoreApplication::processEvents();
    EXPECT_EQ(controller->previewID(), "weather");
    EXPECT_EQ(shown(), "weather.main");
    EXPECT_TRUE(controller->runtime().previewing());

    controller->showUpdate({"2.1.0", std::nullopt, {"Faster search", "Fixes"}}, false);
    EXPECT_EQ(shown(), "update.ready");
    EXPECT_EQ(controller->runtime().data().at("highlight"), JSONValue("Faster search"));
    controller->showUpdate({"2.1.0", std::nullopt, {}}, true);
    EXPECT_EQ(shown(), "update.updated");
}

TEST_F(ControllerFixture, ABurstOfSwitchesRefreshesTodaysFiguresOnce)
{
    std::atomic<int> computed = 0;
    make(std::make_unique<TodayActivity>(scratch.path() / "activity.sqlite", [&computed] {
        ++computed;
        return std::int64_t(1'700'000'000'000);
    }));
    // Three applications in a second, as a user going through windows does, and the first again.
    for (const char* app : {"org.example.A", "org.example.B", "org.example.C", "org.example.A"}) {
        controller->contextChanged(std::nullopt, std::string(app));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        QCoreApplication::processEvents();
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 4500)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(computed, 1);
}

TEST_F(ControllerFixture, ASearchRecordsBothTheLauncherAndThePickedWidget)
{
    make();
    controller->start({});
    controller->runtime().open("ai");
    spec::WidgetMatch match;
    match.widget = "weather";
    match.title = "Weather";
    controller->runtime().runMatch(match);
    EXPECT_EQ(shown(), "weather.main");
    const auto searched = std::find(logged.begin(), logged.end(), "searched:ai");
    ASSERT_NE(searched, logged.end());
    EXPECT_EQ(recorded[static_cast<std::size_t>(searched - logged.begin())],
              (std::map<std::string, std::string>{{"widget", "ai"}, {"picked", "weather"}, {"command", ""}}));
}

TEST_F(ControllerFixture, AUserWidgetWithAShippedIDTakesItsPlaceTheLaunchersToo)
{
    userWidget("ai", widgetJSON("ai", "My launcher", R"("shortcut": "cmd+space")"));
    userWidget("weather", widgetJSON("weather", "My weather"));
    make();
    controller->start({});
    const auto& widgets = controller->runtime().widgets();
    EXPECT_EQ(widgets.at("ai").spec.name, "My launcher");
    EXPECT_EQ(widgets.at("ai").dir, core::DataPaths::widgets() / "ai");
    EXPECT_EQ(widgets.at("weather").spec.name, "My weather");
    EXPECT_EQ(controller->runtime().errors(), std::vector<std::string>{});
}

TEST_F(ControllerFixture, OnboardingPermissionsLogosAndIdeas)
{
    userWidget("agenda", widgetJSON("agenda", "Agenda", R"("show_when": {"meeting.soon": true}, "description": "Your day", "watch": [{"calendar": "next", "as": "meeting"}])"));
    std::ofstream(core::DataPaths::widgets() / "agenda/play.sh") << "playerctl --player=spotify play-pause\n";
    shipped.write("system/ai/logos/claude.svg", "<svg/>");
    make();
    controller->start({});
    hosts.applicationName = [](const std::string& app) -> std::optional<std::string> {
        return app == "spotify" ? std::optional<std::string>("Spotify") : std::nullopt;
    };
    std::vector<std::string> asks;
    for (const auto& row : controller->onboardingList())
        asks.push_back(row.id + ":" + row.ask);
    ASSERT_FALSE(asks.empty());
    EXPECT_NE(std::find(asks.begin(), asks.end(), "clock:"), asks.end()) << "a widget that needs nothing";
    const auto agenda = std::find_if(asks.begin(), asks.end(), [](const std::string& a) { return a.rfind("agenda:", 0) == 0; });
    ASSERT_NE(agenda, asks.end());
    EXPECT_EQ(agenda->rfind("agenda:Calendar", 0), 0u) << *agenda;

    std::vector<std::string> permitted;
    for (const auto& widget : controller->forPermissions())
        permitted.push_back(widget.name + (widget.readsCalendar ? "*" : ""));
    std::sort(permitted.begin(), permitted.end());
    EXPECT_EQ(permitted, (std::vector<std::string>{"Agenda*", "Clock", "Launcher", "Weather"})) << "switched-off widgets are left out";

    EXPECT_EQ(controller->agentLogos(), (std::vector<WidgetController::AgentLogo>{{shipped.path() / "system/ai/logos/claude.svg", std::string("#D97757")}}));
    EXPECT_FALSE(controller->agentLogo("../../etc/passwd"));

    int published = 0;
    QObject::connect(&model, &app::IslandModel::newIdeasChanged, [&] { ++published; });
    controller->setNewIdeas(2);
    controller->setNewIdeas(2);
    EXPECT_EQ(published, 1);
}

TEST_F(ControllerFixture, HintsFollowTheStoredShortcuts)
{
    make();
    controller->start({});
    const auto defaultsHint = model.switchHint();
    EXPECT_FALSE(defaultsHint.isEmpty());
    EXPECT_TRUE(model.searchHint().has_value()) << "the launcher's own shortcut";
    defaults.setJSON(QStringLiteral("widgetShortcuts"), *JSONValue::parse(R"({"switch.previous": "", "switch.next": "cmd+right", "ai": ""})"));
    EXPECT_FALSE(model.searchHint().has_value());
    EXPECT_FALSE(model.switchHint().contains(QLatin1Char(' '))) << "one key: no blank";
    EXPECT_FALSE(model.switchHint().isEmpty());
    defaults.setJSON(QStringLiteral("widgetShortcuts"), *JSONValue::parse(R"({"switch.previous": "", "switch.next": ""})"));
    EXPECT_EQ(model.switchHint(), QString());
}

} // namespace
} // namespace tessellon::widgets::testing

namespace tessellon::widgets::testing {
namespace {

platform::KeyPress pressOf(const char* text)
{
    return platform::KeyPress{*spec::KeyCombo::parse(text), true, false, 0, false, {}, 0};
}

class KeyFixture : public ControllerFixture {
protected:
    void SetUp() override
    {
        panel.window = 0x4400001; // as the fake tap knows it
        userWidget("alpha", widgetJSON("alpha", "Alpha", R"("shortcut": "cmd+shift+p")"));
        userWidget("beta", widgetJSON("beta", "Beta", R"("shortcut": "cmd+shift+p")"));
        defaults.setString(QStringLiteral("fallbackWidget"), QString()); // an empty island between presses
        make();
        controller->start({QStringLiteral("tessellon"), QStringLiteral("--states")});
        controller->attachKeyTap(&keys);
    }
    // A press as the tap makes it: whether it was kept from the window in front. What it does is
    // posted to the main thread, which then queues it behind the keys before it: both are done.
    bool press(const char* text, bool isRepeat = false)
    {
        // The server gives a press taken on the island's window only while it has the keyboard.
        keys.setKeyboardWindow(panel.keyboard ? panel.window : 0);
        const bool kept = keys.press(pressOf(text), isRepeat);
        for (int turn = 0; turn < 2; ++turn)
            QCoreApplication::sendPostedEvents();
        return kept;
    }
    platform::FakeKeyTap keys;
};

TEST_F(KeyFixture, AShortcutOpensItsWidgetAndFoldsItAwayAndTheFirstSwitchedOnIDWins)
{
    EXPECT_TRUE(press("cmd+shift+p"));
    EXPECT_EQ(shown(), "alpha.main");
    EXPECT_EQ(panel.keyboardTakes, 1);
    EXPECT_TRUE(press("cmd+shift+p"));
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(logged.back(), "dismissed:alpha");

    controller->setEnabled("alpha", false);
    EXPECT_TRUE(press("cmd+shift+p"));
    EXPECT_EQ(shown(), "beta.main") << "a switched-off widget leaves its shortcut to the next";
    EXPECT_TRUE(press("cmd+shift+p", true)) << "a repeat of a held key stays with the tap and is no press";
    EXPECT_EQ(shown(), "beta.main");

    const int before = controller->launcherPresses();
    EXPECT_TRUE(press("cmd+space"));
    EXPECT_EQ(controller->launcherPresses(), before + 1);
    EXPECT_EQ(shown(), "ai.main");
}

// A widget that shows itself on a copy ("Copied", ambient) and opens its history by its shortcut.
class CopiedFixture : public KeyFixture {
protected:
    void SetUp() override
    {
        userWidget("clips", R"({"id": "clips", "name": "Clips", "shortcut": "ctrl+opt+v", "show_when": {"app": {"matches": "^copy"}},
            "initial": "copied", "opens_at": "history", "states": {
            "copied": {"dismiss_after": 2, "compact": {"leading": {"text": "Copied"}}},
            "history": {"task": true, "open": true, "compact": {"leading": {"text": "History"}}, "expanded": {"blocks": [{"text": "texts"}]}}}})");
        KeyFixture::SetUp();
    }
    void copy()
    {
        controller->contextChanged(std::nullopt, "copy-" + std::to_string(++copies));
    }
    int copies = 0;
};

// Copy, then the shortcut while "Copied" still shows: the history opens over the widget that showed
// itself; the next press puts away what the user opened. Then random orders of copies, presses,
// self-dismissals, another widget's shortcut and the front application changing: a press puts
// away the widget only when the user had opened it, and opens its history otherwise.
TEST_F(CopiedFixture, AShortcutOpensAWidgetThatShowedItselfAndPutsAwayOnlyWhatTheUserOpened)
{
    copy();
    ASSERT_EQ(shown(), "clips.copied");
    ASSERT_FALSE(controller->runtime().summoned());
    EXPECT_TRUE(press("ctrl+opt+v"));
    EXPECT_EQ(shown(), "clips.history");
    EXPECT_TRUE(controller->runtime().summoned());
    EXPECT_EQ(logged.back(), "shown:clips");
    EXPECT_TRUE(press("ctrl+opt+v"));
    EXPECT_EQ(logged.back(), "dismissed:clips");
    EXPECT_NE(shown(), "clips.history");

    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    for (int step = 0; step < 200; ++step) {
        switch (random() % 5) {
        case 0:
            copy();
            break;
        case 1:
            controller->contextChanged(std::nullopt, std::string("editor"));
            break;
        case 2:
            controller->runtime().dismiss("timeout");
            break;
        case 3:
            press("cmd+shift+p");
            break;
        default: {
            const bool userOpened = controller->runtime().active() && controller->runtime().active()->id == "clips"
                && controller->runtime().summoned();
            const std::string before = shown();
            EXPECT_TRUE(press("ctrl+opt+v"));
            if (userOpened) {
                EXPECT_EQ(logged.back(), "dismissed:clips") << "step " << step;
                EXPECT_NE(shown(), "clips.history") << "step " << step;
            } else {
                EXPECT_EQ(shown(), "clips.history") << "step " << step << ", over " << before;
                EXPECT_TRUE(controller->runtime().summoned()) << "step " << step;
            }
        }
        }
    }
}

// What the pages say of two of our shortcuts on the same keys is what a press does: random keys
// for the launcher, two widgets and the switching keys, the widgets switched on or off at random
// (seed printed); each switched-on widget's keys open the widget the clash names as acting.
TEST_F(KeyFixture, TheClashOfOurOwnShortcutsNamesTheOneAPressOpens)
{
    const std::vector<std::string> names{"ai", "alpha", "beta", "switch.previous", "switch.next"};
    const std::vector<std::string> texts{"cmd+shift+p", "ctrl+opt+v", "cmd+right", ""};
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 40; ++round) {
        for (const auto& name : names)
            controller->setShortcut(spec::KeyCombo::parse(texts[random() % texts.size()]), name);
        controller->setEnabled("alpha", random() % 3 != 0);
        controller->setEnabled("beta", random() % 3 != 0);
        for (const std::string id : {"ai", "alpha", "beta"}) {
            const auto combo = controller->shortcut(id);
            if (!combo || !controller->isOn(id))
                continue;
            const auto clash = controller->ownClash(id);
            const std::string opens = clash && clash->otherActs ? clash->other : id;
            EXPECT_TRUE(press(combo->text().c_str()));
            EXPECT_EQ(shown(), opens + ".main") << "round " << round << ", " << id << " on " << combo->text();
            while (controller->runtime().active())
                controller->runtime().hide();
        }
    }
}

// The application ends before its controller: from then on the controller gets the answers of
// no application instead of reaching freed objects.
TEST_F(KeyFixture, TheControllerLetsGoOfAnApplicationThatEnded)
{
    int edits = 0;
    {
        tessellon::testing::ControllerHostStub ending(*controller);
        ending.isOwnInput = [](const platform::KeyPress&) { return true; };
        ending.onEditWidget = [&](const std::string&) { ++edits; };
        EXPECT_TRUE(press("cmd+shift+p")) << "our own synthetic input does nothing";
        EXPECT_EQ(shown(), "");
        controller->onEditWidget("alpha");
        EXPECT_EQ(edits, 1);
    }
    EXPECT_EQ(controller->host(), nullptr);
    controller->onEditWidget("alpha");
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(press("cmd+shift+p"));
    EXPECT_EQ(shown(), "alpha.main");
}

TEST_F(KeyFixture, RecordingTakesOnlyTheKeysThatDecideIt)
{
    controller->setRecordingShortcut(std::string("alpha"));
    for (const char* ignored : {"k", "space", "cmd"}) {
        spec::KeyCombo combo = ignored == std::string("cmd") ? spec::KeyCombo{0xffff, {spec::KeyCombo::Modifier::command}}
                                                            : *spec::KeyCombo::parse(ignored);
        EXPECT_FALSE(controller->recordKey(combo)) << ignored << ": left to the window";
    }
    EXPECT_EQ(controller->recordingShortcut(), "alpha") << "an ignored key goes on recording";
    EXPECT_TRUE(controller->recordKey(*spec::KeyCombo::parse("esc")));
    EXPECT_FALSE(controller->recordingShortcut());
    EXPECT_EQ(controller->shortcut("alpha"), spec::KeyCombo::parse("cmd+shift+p")) << "escape changes nothing";
    EXPECT_FALSE(controller->recordKey(*spec::KeyCombo::parse("cmd+k"))) << "nothing is recorded";

    // What the tap only hears was typed for some window, maybe another program's: never recorded.
    controller->setRecordingShortcut(std::string("alpha"));
    EXPECT_FALSE(controller->keyPressed(*spec::KeyCombo::parse("cmd+k"), false));
    EXPECT_EQ(controller->recordingShortcut(), "alpha");
    EXPECT_EQ(controller->shortcut("alpha"), spec::KeyCombo::parse("cmd+shift+p"));

    // A combination we hold reaches the tap instead of the window: it goes to the recording.
    EXPECT_TRUE(press("cmd+space"));
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(controller->shortcut("alpha"), spec::KeyCombo::parse("cmd+space"));

    controller->setRecordingShortcut(std::string("alpha"));
    EXPECT_TRUE(controller->recordKey(*spec::KeyCombo::parse("delete")));
    EXPECT_FALSE(controller->shortcut("alpha")) << "removed, the widget's own shortcut included";
    EXPECT_EQ(defaults.json(QStringLiteral("widgetShortcuts"))->write(), R"({"alpha":""})");
}

TEST_F(KeyFixture, TheStateTesterShowsPreviewStatesByDigit)
{
    // The tested widget is the first loaded one, "ai", with the states main, ready and updated.
    EXPECT_TRUE(controller->keyPressed(*spec::KeyCombo::parse("cmd+2"), false));
    EXPECT_EQ(shown(), "ai.ready");
    EXPECT_TRUE(controller->runtime().previewing());
    EXPECT_EQ(controller->previewID(), "ai");
    EXPECT_TRUE(controller->keyPressed(*spec::KeyCombo::parse("cmd+5"), false)) << "beyond the states: used, nothing shown";
    EXPECT_EQ(shown(), "ai.ready");
    controller->keyPressed(*spec::KeyCombo::parse("cmd+shift+3"), false);
    EXPECT_EQ(shown(), "ai.ready") << "not a state key";
    EXPECT_TRUE(controller->keyPressed(*spec::KeyCombo::parse("cmd+3"), false));
    EXPECT_EQ(shown(), "ai.updated");
    EXPECT_TRUE(controller->keyPressed(*spec::KeyCombo::parse("cmd+0"), false));
    EXPECT_EQ(shown(), "") << "0 hides";
}

TEST_F(KeyFixture, AUsedSwitchingKeyIsWithheldFromTheFrontApplication)
{
    controller->setEnabled("battery", true); // one more widget in the ring
    controller->runtime().open("alpha");
    EXPECT_TRUE(press("cmd+right")) << "grabbed and used: swallowed";
    EXPECT_NE(shown(), "alpha.main");
    while (controller->runtime().active())
        controller->runtime().hide();
    EXPECT_FALSE(press("cmd+right")) << "nothing to switch: it goes on";
}

TEST_F(KeyFixture, ListenedKeysAndTheLaunchersClash)
{
    // Escape is held while a task shows: it closes the task and is withheld; then it is free.
    controller->runtime().open("alpha");
    EXPECT_TRUE(press("esc"));
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(press("esc"));

    // This machine's own desktop settings stay out of it.
    hosts.desktopShortcuts = [] { return std::vector<std::string>{}; };
    hosts.ulauncherHotkey = [] { return std::optional<std::string>(); };
    ASSERT_TRUE(hosts.readDesktopKeys());
    EXPECT_FALSE(controller->launcherClash());
    hosts.desktopShortcuts = [] { return std::vector<std::string>{"<Super>space"}; };
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    int changed = 0;
    QObject::connect(controller.get(), &WidgetController::launcherClashChanged, [&] { ++changed; });
    ASSERT_TRUE(hosts.readDesktopKeys());
    EXPECT_EQ(controller->launcherClash(), "GNOME");
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(hosts.readDesktopKeys());
    EXPECT_EQ(changed, 1) << "the same answer is not announced again";
    hosts.desktopShortcuts = [] { return std::vector<std::string>{}; };
    ASSERT_TRUE(hosts.readDesktopKeys());
    EXPECT_EQ(changed, 2);
    platform::FakeKeyTap other;
    other.holdElsewhere(*spec::KeyCombo::parse("cmd+space"));
    controller->attachKeyTap(&other);
    EXPECT_EQ(controller->launcherClash(), "another program");
    controller->attachKeyTap(nullptr);
}

// Right, the switching key and Right again, all decided on the tap's thread before the main thread
// gets to them: both Rights were decided for the card that showed and both act on it, the second
// too although the switch came before it; the switch then moves the island on. With the keys a
// moment apart, the second Right is the next widget's.
TEST_F(KeyFixture, AKeyDecidedBeforeASwitchActsOnTheWidgetItWasDecidedFor)
{
    userWidget("deck", R"({"id": "deck", "name": "Deck", "initial": "main", "states": {"main": {"task": true, "open": true,
        "compact": {"leading": {"text": "d"}}, "expanded": {"blocks": [{"text": "Deck"}]},
        "keys": [{"key": "right", "do": [{"set": {"hits": "{{ hits | }}r"}}]}]}}})");
    userWidget("other", R"({"id": "other", "name": "Other", "initial": "main", "states": {"main": {
        "compact": {"leading": {"text": "o"}}, "expanded": {"blocks": [{"text": "Other"}]},
        "keys": [{"key": "right", "do": [{"set": {"hits": "{{ hits | }}o"}}]}]}}})");
    controller->runtime().reloadIfChanged(true);
    controller->setEnabled("deck", true);
    controller->setEnabled("other", true);
    const auto hitsOf = [&](const std::string& id) {
        std::optional<JSONValue> found = controller->runtime().field(id, "hits");
        return found && found->string() ? *found->string() : std::string();
    };
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "decided before the main thread turns" : "a moment apart");
        while (controller->runtime().active())
            controller->runtime().hide();
        controller->runtime().endTask("deck");
        WidgetRuntime::Opening how;
        how.asTask = true;
        how.opensCard = true;
        ASSERT_TRUE(controller->runtime().open("deck", how));
        const auto deckBefore = hitsOf("deck");
        model.setHovering(true);
        for (const char* key : {"right", "cmd+right", "right"}) {
            EXPECT_TRUE(keys.press(pressOf(key))) << key;
            if (!atOnce)
                for (int turn = 0; turn < 3; ++turn)
                    QCoreApplication::sendPostedEvents();
        }
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents();
        EXPECT_EQ(shown(), "other.main");
        EXPECT_EQ(hitsOf("deck"), deckBefore + (atOnce ? "rr" : "r"));
        // Its one hit is from the round a moment apart (its data may be kept since).
        if (atOnce)
            EXPECT_LE(hitsOf("other").size(), 1u) << hitsOf("other");
        else
            EXPECT_EQ(hitsOf("other"), "o");
        model.setHovering(false);
    }
}

// The island's keys are taken from the tap only while a press of them would act, so that one that
// acts is withheld from the window in front and every other press goes on to it.
TEST_F(KeyFixture, TheIslandHoldsItsKeysOnlyWhileTheyCouldAct)
{
    userWidget("deck", R"({"id": "deck", "name": "Deck", "initial": "main", "states": {"main": {
        "compact": {"leading": {"text": "d"}}, "expanded": {"blocks": [{"text": "Deck"}]},
        "keys": [{"key": "space", "do": []}, {"key": "ctrl+e", "do": []},
                 {"key": "ctrl+c", "when": "nothing_copied", "do": []}]}}})");
    controller->runtime().reloadIfChanged(true);
    ASSERT_TRUE(controller->runtime().widgets().count("deck"));
    const struct {
        const char* situation;
        bool shown;
        bool task;
        bool hovering;
        bool keyboard;
        const char* held; // of space, ctrl+e, ctrl+c, esc
    } cases[] = {
        {"nothing shown", false, false, false, false, "----"},
        {"shown by itself, card closed", true, false, false, false, "----"},
        {"card open under the pointer", true, false, true, false, "HH-H"},
        {"a task, pointer away", true, true, false, false, "-H-H"},
        {"a task holding the keyboard", true, true, false, true, "HH-H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        panel.keyboard = c.keyboard;
        while (controller->runtime().active())
            controller->runtime().hide();
        if (c.shown) {
            WidgetRuntime::Opening how;
            how.asTask = c.task;
            how.opensCard = c.task;
            ASSERT_TRUE(controller->runtime().open("deck", how));
        }
        if (c.hovering) {
            model.setExpanded(true);
            model.openedByHover = true;
        }
        model.setHovering(c.hovering);
        std::string held;
        for (const char* key : {"space", "ctrl+e", "ctrl+c", "esc"})
            held += press(key) ? 'H' : '-';
        EXPECT_EQ(held, c.held);
        model.setHovering(false);
    }
}

// A plain key the shown task binds is taken from the window in front only while the pointer is over
// the island or the island's window has the keyboard; a task the user opened, its card with its
// hints in sight, is no exception. Random orders of the user opening and closing it by its
// shortcut, it showing by itself, its card opening and folding, the pointer coming and going, the
// keyboard going to the island or elsewhere, clicks into another window and the task going; after
// each the one rule decides the key. TESSELLON_SEED repeats a run.
TEST_F(KeyFixture, APlainKeyIsTakenOnlyUnderThePointerOrWithTheIslandsKeyboard)
{
    userWidget("deck", R"({"id": "deck", "name": "Deck", "shortcut": "ctrl+opt+d", "initial": "main", "states": {"main": {
        "task": true, "open": true, "stays_on_click_outside": true,
        "compact": {"leading": {"text": "d"}}, "expanded": {"blocks": [{"text": "Deck"}]},
        "keys": [{"key": "s", "label": "Stop", "do": []}]}}})");
    controller->runtime().reloadIfChanged(true);
    ASSERT_TRUE(controller->runtime().widgets().count("deck"));
    const auto deckShown = [&] { return shown() == "deck.main"; };

    // The order of the fault: opened by the user, its card and hint in sight, the keyboard elsewhere.
    ASSERT_TRUE(press("ctrl+opt+d"));
    ASSERT_TRUE(deckShown() && model.isExpanded());
    EXPECT_FALSE(press("s")) << "typed into the window that has the keyboard";
    EXPECT_EQ(keys.grabbedOn(*spec::KeyCombo::parse("s")), panel.window) << "taken only where the island has the keyboard";
    panel.keyboard = true;
    EXPECT_TRUE(press("s")) << "the island's window has the keyboard";
    panel.keyboard = false;
    model.setHovering(true);
    EXPECT_TRUE(press("s")) << "under the pointer";
    EXPECT_EQ(keys.grabbedOn(*spec::KeyCombo::parse("s")), 0u) << "taken wherever the keyboard is";
    model.setHovering(false);
    EXPECT_FALSE(press("s"));
    controller->runtime().dismiss("test");

    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    for (int step = 0; step < 300; ++step) {
        const bool wasShown = deckShown();
        std::string what;
        switch (random() % 8) {
        case 0:
            what = "shortcut";
            press("ctrl+opt+d");
            break;
        case 1: {
            what = "shows by itself";
            WidgetRuntime::Opening byItself;
            byItself.asTask = random() % 2 == 0;
            byItself.opensCard = random() % 2 == 0;
            if (!wasShown)
                controller->runtime().open("deck", byItself);
            break;
        }
        case 2:
            what = "card opens";
            model.setExpanded(true);
            break;
        case 3:
            what = "card folds";
            model.setExpanded(false);
            break;
        case 4:
            what = "pointer";
            model.setHovering(!model.hovering());
            break;
        case 5:
            what = "click elsewhere";
            model.clickOutside();
            panel.keyboard = false;
            break;
        case 6:
            what = "keyboard";
            panel.keyboard = !panel.keyboard;
            break;
        default:
            what = "goes";
            controller->runtime().dismiss("timeout");
            break;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        const bool inUse = controller->runtime().showingTask() || model.isExpanded();
        const bool mayAct = deckShown() && inUse && (model.hovering() || panel.keyboard);
        EXPECT_EQ(press("s"), mayAct) << "shown " << deckShown() << ", in use " << inUse << ", hovering " << model.hovering()
                                      << ", the island's keyboard " << panel.keyboard;
    }
    panel.keyboard = false;
    model.setHovering(false);
}

// A combination whose grab another program won is that program's: heard, it opens nothing, and a
// recording that hears it says who holds it instead of waiting for it.
TEST_F(KeyFixture, KeysAnotherProgramHoldsAreLeftToIt)
{
    platform::FakeKeyTap other;
    other.holdElsewhere(*spec::KeyCombo::parse("cmd+shift+p"));
    other.holdElsewhere(*spec::KeyCombo::parse("cmd+k"));
    controller->attachKeyTap(&other);
    EXPECT_FALSE(other.press(pressOf("cmd+shift+p")));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), "") << "the other program got it";

    controller->setRecordingShortcut(std::string("alpha"));
    EXPECT_FALSE(controller->recordingRefused());
    EXPECT_FALSE(other.press(pressOf("cmd+j")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->recordingRefused()) << "a free combination comes to the window";
    EXPECT_FALSE(other.press(pressOf("cmd+k")));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->recordingRefused(), spec::KeyCombo::parse("cmd+k"));
    EXPECT_EQ(controller->recordingShortcut(), "alpha") << "the recording goes on";
    EXPECT_EQ(controller->shortcut("alpha"), spec::KeyCombo::parse("cmd+shift+p"));
    controller->setRecordingShortcut(std::nullopt);
    EXPECT_FALSE(controller->recordingRefused());
    controller->attachKeyTap(nullptr);
}

// Counts the calls queued to an object (the key tap's hand-overs to the main thread); with
// `eat` they are counted and never delivered.
class QueuedCalls : public QObject {
public:
    int count = 0;
    bool eat = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        const bool call = event->type() == QEvent::MetaCall;
        count += call;
        return call && eat;
    }
};

// A tap that remembers the last listener it was given, as a real tap's thread may still be
// calling one it took before the listener was taken away.
class KeptTap final : public platform::KeyTap {
public:
    bool isSupported() const override { return true; }
    void setListener(Listener given) override
    {
        if (given)
            kept = given;
        listener = std::move(given);
    }
    int addListener(Listener) override { return 0; }
    void removeListener(int) override {}
    void setDecider(Decider given) override { decider = std::move(given); }
    platform::GrabResult grab(const spec::KeyCombo& combo, quint64) override
    {
        grabbed.insert(combo);
        return platform::GrabResult::grabbed;
    }
    void ungrab(const spec::KeyCombo& combo) override { grabbed.erase(combo); }

    Listener listener;
    Listener kept;
    Decider decider;
    std::unordered_set<spec::KeyCombo> grabbed;
};

// A runtime that runs a test's step while the controller that owns it is being destroyed.
class RuntimeWithLastWords final : public WidgetRuntime {
public:
    using WidgetRuntime::WidgetRuntime;
    ~RuntimeWithLastWords() override
    {
        if (lastWords)
            lastWords();
    }
    std::function<void()> lastWords;
};

TEST_F(ControllerFixture, AKeyHeardWhileTheControllerEndsReachesNothingAndTheTapIsLetGo)
{
    userWidget("alpha", widgetJSON("alpha", "Alpha", R"("shortcut": "cmd+shift+p")"));
    auto owned = std::make_unique<RuntimeWithLastWords>(model, std::make_unique<FakeScheduler>());
    auto* runtime = owned.get();
    controller = std::make_unique<WidgetController>(panel, defaults, shipped.path(), nullptr, WidgetController::Log{}, nullptr,
                                                    std::move(owned));
    controller->start({QStringLiteral("tessellon"), QStringLiteral("--states")}); // every key is heard
    KeptTap tap;
    controller->attachKeyTap(&tap);
    ASSERT_TRUE(tap.listener && tap.decider && !tap.grabbed.empty());

    QueuedCalls queued;
    queued.eat = true;
    controller->installEventFilter(&queued);
    QObject* ending = controller.get();
    runtime->lastWords = [&] {
        // The tap's thread hears a key in the middle of the controller's end.
        std::thread([&] { tap.kept(pressOf("a")); }).join();
        QCoreApplication::sendPostedEvents(ending, QEvent::MetaCall);
    };
    controller.reset();
    EXPECT_EQ(queued.count, 0) << "nothing is posted to a controller on its way out";
    EXPECT_FALSE(tap.listener);
    EXPECT_FALSE(tap.decider);
    EXPECT_TRUE(tap.grabbed.empty()) << "its shortcuts are given back";
}

// Without test states, typing while nothing shows stays on the tap's thread; a key that can still
// do something is heard: a shortcut another program holds, Escape on a shown widget.
TEST_F(ControllerFixture, HeardKeysReachTheMainThreadOnlyWhenTheyCanAct)
{
    userWidget("alpha", widgetJSON("alpha", "Alpha", R"("shortcut": "cmd+shift+p")"));
    defaults.setString(QStringLiteral("fallbackWidget"), QString());
    make();
    controller->start({QStringLiteral("tessellon")});
    platform::FakeKeyTap keys;
    keys.holdElsewhere(*spec::KeyCombo::parse("cmd+shift+p"));
    controller->attachKeyTap(&keys);
    QueuedCalls queued;
    controller->installEventFilter(&queued);
    const auto press = [&](const char* key) {
        keys.press(pressOf(key));
        QCoreApplication::processEvents();
    };

    for (const char* key : {"a", "shift+b", "space", "esc"})
        press(key);
    EXPECT_EQ(queued.count, 0);
    EXPECT_EQ(shown(), "");

    press("cmd+shift+p");
    EXPECT_EQ(queued.count, 0);
    EXPECT_EQ(shown(), "") << "the shortcut another program holds is that program's";

    // A recording takes its keys from the main window: of the heard keys only a deciding
    // combination reaches the main thread, to tell whether another program holds it.
    controller->setRecordingShortcut(std::string("alpha"));
    queued.count = 0;
    press("cmd+k");
    press("a");
    EXPECT_EQ(queued.count, 1);
    EXPECT_EQ(controller->shortcut("alpha"), spec::KeyCombo::parse("cmd+shift+p"));
    EXPECT_EQ(controller->recordingShortcut(), "alpha");
    controller->attachKeyTap(nullptr);
}

} // namespace
} // namespace tessellon::widgets::testing

#include "Tessellon/Widgets/Controller/DesktopShortcuts.h"

namespace tessellon::widgets::testing {
namespace {

TEST(DesktopShortcuts, ReadsTheDesktopsAcceleratorsFromItsTools)
{
    const std::string gsettings = "org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Alt>Tab']\n"
                                  "org.gnome.desktop.wm.keybindings panel-run-dialog ['<Alt>F2']\n"
                                  "org.gnome.desktop.wm.keybindings minimize @as []\n"
                                  "org.gnome.settings-daemon.plugins.media-keys screenshot ['Print']\n";
    EXPECT_EQ(DesktopShortcuts::fromGsettings(gsettings), (std::vector<std::string>{"<Super>Tab", "<Alt>Tab", "<Alt>F2"}));
    const std::string xfconf = "/commands/custom/<Primary><Alt>Delete      xfce4-session-logout\n"
                               "/commands/custom/override                  true\n"
                               "/xfwm4/custom/<Super>space                 cycle_windows_key\n"
                               "/commands/default/Print                    xfce4-screenshooter\n";
    EXPECT_EQ(DesktopShortcuts::fromXfconf(xfconf), (std::vector<std::string>{"<Primary><Alt>Delete", "<Super>space"}));
    EXPECT_TRUE(DesktopShortcuts::fromGsettings("").empty());
}

} // namespace
} // namespace tessellon::widgets::testing
