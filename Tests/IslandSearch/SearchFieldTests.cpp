// SPDX-License-Identifier: MIT
// The island's search field as the user meets it: typed into on a real island view whose model
// a real widget runtime fills, over fixture widgets and a temporary XDG application tree, with
// applications launched by their desktop entries.
#include "IslandSpec/KeyCombo.h"
#include "Platform/Xdg/XdgApplications.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/InputField.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Runtime/PlatformServices.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "Support/IslandHostsStub.h"
#include "Support/RuntimeHostsStub.h"
#include "Support/EventWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tessellon;
using namespace tessellon::app;
using widgets::WidgetRuntime;

namespace {

// The launcher names the key as the cards' keycaps do: one word for it everywhere.
const std::string returnKey = spec::KeyCombo::parse("return")->caps().back();

const GlyphWidths& widths()
{
    static const QtTextMeasurer measurer([](std::string_view name) { return SymbolSet::standard().contains(name); });
    static const GlyphWidths shared(measurer);
    return shared;
}

QString screenshotPath(const QString& name)
{
    QDir folder(QStringLiteral(TESSELLON_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(name + QStringLiteral(".png"));
}

void write(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// The view at twice its size over a desktop colour, saved under `name` for a look.
QImage snapshot(IslandView& view, const QString& name)
{
    // Pictures load on worker threads; give them a moment to arrive.
    tessellon::testing::runEventsFor(300);
    view.settle();
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(92, 112, 140));
    QPainter painter(&image);
    view.render(&painter);
    painter.end();
    EXPECT_TRUE(image.save(screenshotPath(name)));
    return image;
}

// Turns the event loop until `done` holds or two seconds pass.
bool waitFor(const std::function<bool()>& done)
{
    return tessellon::testing::waitForEvents(done, 2000);
}

// The launcher (its head row sets "asked" instead of asking an agent), widgets with commands,
// phrases, pictures, one switched off; three applications, one of them hidden from menus.
class SearchField : public ::testing::Test {
protected:
    QTemporaryDir tree;
    QString widgetRoot;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
    std::unique_ptr<ImageStore> images;
    IslandModel model{nullptr, widths()};
    std::unique_ptr<platform::XdgApplications> apps;
    tessellon::testing::RuntimeHostStub host;
    std::unique_ptr<WidgetRuntime> runtime;
    std::unique_ptr<IslandView> view;
    std::vector<std::string> logged;

    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid());
        widgetRoot = tree.filePath(QStringLiteral("widgets"));
        const QString data = tree.filePath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_DATA_DIRS", tree.filePath(QStringLiteral("nothing")).toUtf8());
        writeWidgets();
        writeApplications(data + QStringLiteral("/applications"));

        apps = std::make_unique<platform::XdgApplications>();
        images = std::make_unique<ImageStore>(ImageStore::Limits{}, nullptr, apps.get());
        runtime = std::make_unique<WidgetRuntime>(model);
        widgets::PlatformParts parts;
        parts.applications = apps.get();
        parts.images = images.get();
        runtime->setServices(widgets::platformServices(parts));
        host.attach(*runtime);
        host.roots = [this] { return std::vector<std::filesystem::path>{widgetRoot.toStdString()}; };
        host.isEnabled = [](const std::string& id) { return id != "off"; };
        host.log = [this](const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields) {
            std::string line = event + ":" + id;
            for (const auto& [key, value] : fields)
                line += " " + key + "=" + value;
            logged.push_back(line);
        };
        runtime->reloadIfChanged(true);
        ASSERT_TRUE(runtime->errors().empty()) << runtime->errors().front();

        model.screenWidth = 1000;
        view = std::make_unique<IslandView>(model, *images);
        view->resize(1000, 700);
        view->show();
        QApplication::setActiveWindow(view.get());
        openLauncher();
    }

    void TearDown() override
    {
        view.reset();
        runtime.reset();
        qputenv("XDG_DATA_HOME", savedDataHome);
        qputenv("XDG_DATA_DIRS", savedDataDirs);
    }

    void writeWidgets()
    {
        auto widget = [&](const QString& folder, const QByteArray& json) {
            write(widgetRoot + QLatin1Char('/') + folder + QStringLiteral("/widget.json"), json);
        };
        widget(QStringLiteral("ai"), R"({"id": "ai", "name": "Launcher", "initial": "search",
            "states": {"search": {"task": true, "open": true, "compact": {"leading": {"symbol": "sparkles"}},
              "expanded": {"blocks": [{"input": {"placeholder": "Search widgets and apps", "search_widgets": true,
                "do": [{"set": {"asked": "{{ item.text }}"}}]}}]}}}})");
        widget(QStringLiteral("timer"), R"({"id": "timer", "name": "Timer", "description": "Counts down", "icon": "timer",
            "initial": "main", "states": {"main": {"compact": {"leading": {"text": "{{ minutes | idle }}"}}}},
            "commands": {
              "start": {"phrase": "timer {minutes} minutes", "description": "Start a countdown",
                        "inputs": {"minutes": {"type": "number"}}, "do": [{"set": {"started": "yes"}}]},
              "stop": {"description": "Stop the countdown", "do": [{"set": {"stopped": "yes"}}]}}})");
        widget(QStringLiteral("notes"), R"({"id": "notes", "name": "Notes", "description": "Small notes", "icon": "note.svg",
            "initial": "main", "states": {"main": {"compact": {"leading": {"text": "notes"}}}},
            "commands": {"remember": {"phrase": "remember {what} at {when}", "description": "Keep a note for later",
              "inputs": {"what": {"type": "string"}, "when": {"type": "string"}}, "do": [{"set": {"kept": "{{ input.what }}"}}]}}})");
        widget(QStringLiteral("tea"), R"json({"id": "tea", "name": "Tea", "description": "Steeps tea", "initial": "main",
            "states": {"main": {"compact": {"leading": {"text": "tea"}}}},
            "commands": {"steep": {"phrase": "steep for {length}", "description": "Steep a pot",
              "inputs": {"length": {"type": "string", "description": "how long, such as 5m, 90s, 1h30m, 10:00 or 25 (minutes)"}},
              "do": [{"set": {"steeping": "{{ input.length }}"}}]}}})json");
        widget(QStringLiteral("weather"), R"({"id": "weather", "name": "Weather", "description": "Today's forecast",
            "icon": "cover.png", "initial": "main", "states": {"main": {"compact": {"leading": {"text": "sun"}}}}})");
        widget(QStringLiteral("deploy"), R"({"id": "deploy", "name": "Deploy", "initial": "main",
            "states": {"main": {"compact": {"leading": {"text": "ok"}}}},
            "commands": {"ship_it": {"do": [{"set": {"shipped": "yes"}}]}}})");
        widget(QStringLiteral("off"), R"({"id": "off", "name": "Timer twin", "initial": "main",
            "states": {"main": {"compact": {"leading": {"text": "x"}}}}})");
        QImage cover(48, 48, QImage::Format_ARGB32);
        cover.fill(QColor(220, 120, 40));
        ASSERT_TRUE(cover.save(widgetRoot + QStringLiteral("/weather/cover.png")));
        write(widgetRoot + QStringLiteral("/notes/note.svg"),
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect x="2" y="1" width="12" height="14" rx="2" fill="black"/></svg>)");
    }

    void writeApplications(const QString& folder)
    {
        QImage icon(64, 64, QImage::Format_ARGB32);
        icon.fill(QColor(60, 140, 230));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString iconPath = tree.filePath(QStringLiteral("editor-icon.png"));
        ASSERT_TRUE(icon.save(iconPath));
        // The editor's program leaves a mark, so the test sees that the entry really started it.
        const QString program = tree.filePath(QStringLiteral("editor.sh"));
        write(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/editor-started\"\n", true);
        write(folder + QStringLiteral("/org.example.Editor.desktop"),
            "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=" + program.toUtf8() + " %F\nIcon=" + iconPath.toUtf8() + "\n");
        write(folder + QStringLiteral("/org.example.Stopwatch.desktop"),
            "[Desktop Entry]\nType=Application\nName=Stopwatch Timer\nExec=true\nIcon=no-such-icon-anywhere\n");
        write(folder + QStringLiteral("/org.example.Hidden.desktop"),
            "[Desktop Entry]\nType=Application\nName=Hidden Timer\nExec=true\nNoDisplay=true\n");
    }

    void openLauncher()
    {
        ASSERT_TRUE(runtime->open("ai"));
        view->settle();
        ASSERT_TRUE(field());
    }

    InputFieldItem* input() const { return dynamic_cast<InputFieldItem*>(view->item("0.input")); }
    QLineEdit* field() const { return input() ? input()->searchField() : nullptr; }

    void type(const QString& text)
    {
        field()->clear();
        QTest::keyClicks(field(), text);
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& row : input()->rows())
            out.push_back(row.title.toStdString());
        return out;
    }
    std::vector<std::string> hints() const
    {
        std::vector<std::string> out;
        for (const auto& row : input()->rows())
            out.push_back(row.hint.toStdString());
        return out;
    }

    QLineEdit* focusedBlank() const
    {
        const auto name = input()->focusedBlank();
        if (!name)
            return nullptr;
        for (QLineEdit* blank : input()->blanks())
            if (blank && blank->accessibleName().toStdString() == *name)
                return blank;
        return nullptr;
    }

    // Starts filling the phrase of result n and waits for the first blank to take the keyboard.
    void fill(const QString& query, int n)
    {
        type(query);
        QTest::keyClick(field(), Qt::Key_0 + n, Qt::ControlModifier);
        ASSERT_TRUE(input()->isFilling());
        ASSERT_TRUE(waitFor([&] { return focusedBlank() != nullptr; }));
    }

    std::string data(const std::string& key) const
    {
        const auto found = runtime->data().find(key);
        return found != runtime->data().end() && found->second.string() ? *found->second.string() : "<none>";
    }

    std::string shown() const { return runtime->active() ? runtime->active()->id : ""; }

    QImage render(const QString& name) { return snapshot(*view, name); }
};

TEST_F(SearchField, ListsWidgetsCommandsAndApplicationsBestFirst)
{
    struct Case {
        const char* query;
        std::vector<std::string> titles; // the head row (the typed text) first
    };
    const Case cases[] = {
        // The launcher itself, the switched-off twin and the entry hidden from menus never show.
        {"timer", {"timer", "Timer", "Stopwatch Timer", "Timer: Stop", "timer … minutes"}},
        {"timer 5", {"timer 5", "timer 5 minutes"}},
        {"  weather ", {"weather", "Weather"}},
        {"editor", {"editor", "Text Editor"}},
        {"remember milk", {"remember milk", "remember milk at …"}},
        {"tessellon", {"tessellon", "Tessellon"}},
        {"zzqx", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        type(QString::fromUtf8(c.query));
        EXPECT_EQ(titles(), c.titles);
    }
    type(QStringLiteral("weather"));
    EXPECT_EQ(input()->rows()[1].image, widgetRoot + QStringLiteral("/weather/cover.png")) << "pictures come absolute";
    type(QStringLiteral("o"));
    render(QStringLiteral("search-results-pictures"));

    type(QStringLiteral("timer"));
    EXPECT_EQ(hints(), (std::vector<std::string>{returnKey, "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}));
    const auto rows = input()->rows();
    EXPECT_EQ(rows[0].symbol, QStringLiteral("sparkles"));
    EXPECT_EQ(rows[0].subtitle, QStringLiteral("Ask your agent"));
    EXPECT_EQ(rows[1].symbol, QStringLiteral("timer")) << "an icon that names a symbol is drawn as the symbol";
    EXPECT_FALSE(rows[1].image);
    EXPECT_EQ(rows[2].app, QStringLiteral("org.example.Stopwatch"));
    EXPECT_EQ(rows[2].symbol, QStringLiteral("app")) << "drawn when the application's icon is not found";
    EXPECT_EQ(rows[3].symbol, QStringLiteral("timer")) << "a command shows its widget's icon";
    EXPECT_EQ(rows[3].subtitle, QStringLiteral("Stop the countdown"));
    type(QStringLiteral("ship"));
    ASSERT_EQ(titles(), (std::vector<std::string>{"ship", "Deploy: Ship It"}));
    EXPECT_EQ(input()->rows()[1].symbol, QStringLiteral("bolt.fill")) << "a command of a widget without icon or symbol";
}

TEST_F(SearchField, ArrowsMoveTheHighlightAndTypingBringsItBack)
{
    type(QStringLiteral("timer"));
    ASSERT_EQ(input()->matches().size(), 4u);
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(input()->selected(), 0) << "up on the head row stays there";
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(field(), Qt::Key_Down);
    EXPECT_EQ(input()->selected(), 4) << "down on the last result stays there";
    EXPECT_EQ(hints(), (std::vector<std::string>{returnKey, "Ctrl+1", "Ctrl+2", "Ctrl+3", returnKey}));
    EXPECT_TRUE(input()->rows()[4].selected);
    QTest::keyClicks(field(), QStringLiteral(" "));
    EXPECT_EQ(input()->selected(), 0);

    // Without results the arrows go on unhandled and the highlight stays on the head row.
    type(QStringLiteral("zzqx"));
    QTest::keyClick(field(), Qt::Key_Down);
    EXPECT_EQ(input()->selected(), 0);
}

TEST_F(SearchField, TheHeadRowHandsTheTypedTextToTheBlock)
{
    type(QStringLiteral("what is a monad "));
    QTest::keyClick(field(), Qt::Key_Return); // nothing found: the head row is not even shown
    EXPECT_TRUE(waitFor([&] { return data("asked") == "what is a monad"; }));
    EXPECT_TRUE(field()->text().isEmpty());

    type(QStringLiteral("weather"));
    ASSERT_FALSE(input()->matches().empty());
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return data("asked") == "weather"; })) << "Return on the head row submits, it does not pick";
    EXPECT_EQ(shown(), "ai");
}

// A sentence typed at the launcher and Return, with no agent chosen and with one: the head row
// takes it as it says, although a note command's phrase fits the sentence ("is" occurs inside
// "this") and lists first among the results; nothing is filed. A result runs only when the user
// highlights it or presses its number.
TEST_F(SearchField, ReturnOnASentenceIsTheHeadRowsWithOrWithoutAnAgent)
{
    write(widgetRoot + QStringLiteral("/jot/widget.json"), R"({"id": "jot", "name": "App Notes", "initial": "main",
        "states": {"main": {"compact": {"leading": {"text": "jot"}}}},
        "commands": {"add": {"phrase": "Note for this app {line}", "description": "Add a line to the note of the application in front",
          "inputs": {"line": {"type": "string"}}, "do": [{"set": {"filed": "{{ input.line }}"}}]}}})");
    runtime->reloadIfChanged(true);
    ASSERT_TRUE(runtime->widgets().count("jot"));
    const QString sentence = QStringLiteral("what is up today");
    const struct {
        const char* agent; // its name; none: no agent chosen
        const char* label;
    } agents[] = {{nullptr, "Ask your agent"}, {"Claude", "Ask Claude"}};
    for (const auto& agent : agents) {
        SCOPED_TRACE(agent.label);
        host.context = [&agent] {
            widgets::WidgetRuntime::Values values;
            if (agent.agent)
                values.emplace("agent_name", core::JSONValue(std::string(agent.agent)));
            return values;
        };
        openLauncher();
        type(sentence);
        ASSERT_EQ(titles(), (std::vector<std::string>{"what is up today", "Note for this app what up today"}))
            << "the fault's order: the note command fits the sentence";
        EXPECT_EQ(input()->selected(), 0) << "the head row holds the highlight";
        EXPECT_EQ(input()->rows()[0].subtitle, QString::fromUtf8(agent.label));
        EXPECT_EQ(hints(), (std::vector<std::string>{returnKey, "Ctrl+1"}));
        if (!agent.agent)
            render(QStringLiteral("search-sentence-without-agent"));
        QTest::keyClick(field(), Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return data("asked") == sentence.toStdString(); })) << data("asked");
        EXPECT_EQ(shown(), "ai");
        EXPECT_EQ(data("filed"), "<none>") << "nothing filed";
        runtime->hide();

        // Highlighted by the user, the result runs; so it does by its number.
        openLauncher();
        type(sentence);
        QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return data("filed") == "what up today"; })) << data("filed");
        EXPECT_EQ(shown(), "jot");
        runtime->hide();
        openLauncher();
        type(QStringLiteral("weather"));
        QTest::keyClick(field(), Qt::Key_1, Qt::ControlModifier);
        EXPECT_EQ(shown(), "weather");
        runtime->hide();
    }
}

TEST_F(SearchField, CtrlDigitsPickTheirResult)
{
    type(QStringLiteral("weather"));
    QTest::keyClick(field(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(shown(), "ai") << "Ctrl+5 with one result does nothing";
    QTest::keyClick(field(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shown(), "weather");
    EXPECT_NE(std::find(logged.begin(), logged.end(), "searched:ai command= widget=weather"), logged.end());

    openLauncher();
    type(QStringLiteral("timer"));
    QTest::keyClick(field(), Qt::Key_Down);
    QTest::keyClick(field(), Qt::Key_3, Qt::ControlModifier); // whatever row is highlighted
    EXPECT_TRUE(waitFor([&] { return data("stopped") == "yes"; }));
    EXPECT_EQ(shown(), "timer");
}

TEST_F(SearchField, ACommandWithItsInputsTypedRunsAtOnce)
{
    type(QStringLiteral("timer 5"));
    QTest::keyClick(field(), Qt::Key_Down);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_FALSE(input() && input()->isFilling());
    EXPECT_TRUE(waitFor([&] { return shown() == "timer" && data("started") == "yes"; }));
    EXPECT_EQ(logged.back().rfind("command:timer", 0), 0u) << logged.back();
}

TEST_F(SearchField, TabCyclesThroughThePhraseBlanks)
{
    fill(QStringLiteral("remember"), 1);
    EXPECT_TRUE(model.fillingCommand());
    EXPECT_EQ(input()->blankNames(), (std::vector<std::string>{"what", "when"}));
    EXPECT_EQ(input()->hintLine(), QStringLiteral("Tab next  ·  %1 run  ·  Esc back").arg(QString::fromStdString(returnKey)));
    EXPECT_FALSE(field()->isVisible());
    EXPECT_EQ(input()->focusedBlank(), "what");
    QTest::keyClick(focusedBlank(), Qt::Key_Tab);
    EXPECT_EQ(input()->focusedBlank(), "when");
    QTest::keyClick(focusedBlank(), Qt::Key_Tab);
    EXPECT_EQ(input()->focusedBlank(), "what") << "Tab on the last blank goes to the first";
    QTest::keyClick(focusedBlank(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(input()->focusedBlank(), "when") << "Shift+Tab on the first goes to the last";
    render(QStringLiteral("search-phrase-two-blanks"));

    // A word taken from the search fills its blank, and the keyboard starts in the next one.
    model.cancelFill();
    fill(QStringLiteral("remember milk"), 1);
    EXPECT_EQ(input()->blanks()[0]->text(), QStringLiteral("milk"));
    EXPECT_EQ(input()->focusedBlank(), "when");

    // One blank: Tab keeps the keyboard there.
    model.cancelFill();
    fill(QStringLiteral("timer"), 4);
    EXPECT_EQ(input()->hintLine(), QStringLiteral("%1 run  ·  Esc back").arg(QString::fromStdString(returnKey)));
    QTest::keyClick(focusedBlank(), Qt::Key_Tab);
    EXPECT_EQ(input()->focusedBlank(), "minutes");
}

TEST_F(SearchField, ACheckThatFailsShowsItsSentenceAndKeepsThePhrase)
{
    fill(QStringLiteral("timer"), 4);
    QTest::keyClicks(focusedBlank(), QStringLiteral("soon"));
    QTest::keyClick(focusedBlank(), Qt::Key_Return);
    EXPECT_EQ(input()->problem(), QStringLiteral("minutes should be a number, not \"soon\""));
    EXPECT_TRUE(input()->isFilling());
    render(QStringLiteral("search-phrase-problem"));

    QTest::keyClick(focusedBlank(), Qt::Key_Backspace);
    EXPECT_FALSE(input()->problem()) << "an edit hides the sentence";

    // Spaces alone are no value: the required input is reported as missing.
    focusedBlank()->clear();
    QTest::keyClicks(focusedBlank(), QStringLiteral("  "));
    QTest::keyClick(focusedBlank(), Qt::Key_Return);
    EXPECT_EQ(input()->problem(), QStringLiteral("start needs minutes (number)"));
    EXPECT_EQ(shown(), "ai");
}

// A check's sentence can be long (an input's whole description): it is shown as it stands, over
// as many lines as it needs within the card.
TEST_F(SearchField, ALongCheckSentenceWrapsAndIsShownWhole)
{
    fill(QStringLiteral("steep"), 1);
    QTest::keyClick(focusedBlank(), Qt::Key_Return);
    const QString sentence = QStringLiteral("steep needs length (string): how long, such as 5m, 90s, 1h30m, 10:00 or 25 (minutes)");
    ASSERT_EQ(input()->problem(), sentence);
    const QStringList lines = input()->problemLines();
    EXPECT_GE(lines.size(), 2) << "wider than the card, so it wraps";
    EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), sentence) << "every word of it, nothing cut";
    const double width = input()->frame().width();
    for (const QString& line : lines)
        EXPECT_LE(paint::textWidth(line.trimmed(), paint::font(12)), width) << line.toStdString();
    render(QStringLiteral("search-phrase-long-problem"));
    EXPECT_LE(view->itemRect("0.input")->bottom(), view->islandRect().bottom()) << "the card grew to hold it";
}

// An empty blank with the keyboard shows its name beside the caret, not under it.
TEST_F(SearchField, TheCaretStandsBeforeABlanksName)
{
    fill(QStringLiteral("steep"), 1);
    QLineEdit* blank = focusedBlank();
    ASSERT_TRUE(blank);
    ASSERT_TRUE(blank->hasFocus());
    ASSERT_TRUE(blank->text().isEmpty());
    const QImage image = render(QStringLiteral("search-phrase-caret"));
    // At twice the size: the caret is a light line, the name a dimmer white on the blank's grey.
    const QRect box(blank->geometry().topLeft() * 2, blank->geometry().size() * 2);
    int caretRight = -1;
    int nameLeft = image.width();
    for (int x = box.left(); x <= box.right(); ++x) {
        int bright = 0;
        bool name = false;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const int grey = qGray(image.pixel(x, y));
            bright += grey >= 175;
            name = name || (grey > 95 && grey < 170);
        }
        if (bright >= box.height() / 2)
            caretRight = x;
        else if (name)
            nameLeft = std::min(nameLeft, x);
    }
    ASSERT_GE(caretRight, 0) << "the caret shows";
    ASSERT_LT(nameLeft, image.width()) << "the name shows";
    EXPECT_LT(caretRight + 1, nameLeft) << "the caret stands clear of the name's first letter";
}

TEST_F(SearchField, ReturnRunsTheFilledCommandThroughTheRuntime)
{
    fill(QStringLiteral("timer"), 4);
    QTest::keyClicks(focusedBlank(), QStringLiteral("25"));
    render(QStringLiteral("search-phrase"));
    QTest::keyClick(focusedBlank(), Qt::Key_Return);
    EXPECT_FALSE(model.fillingCommand());
    EXPECT_TRUE(waitFor([&] { return shown() == "timer" && data("started") == "yes"; }));
    EXPECT_EQ(logged.back().rfind("command:timer", 0), 0u) << logged.back();
    EXPECT_TRUE(runtime->paused().empty()) << "the launcher's task ended after another widget's command";
}

TEST_F(SearchField, EscapeGoesBackToTheSearchAsItWas)
{
    fill(QStringLiteral("remember"), 1);
    QTest::keyClicks(focusedBlank(), QStringLiteral("bread"));
    // Escape reaches the runtime through the key tap, not the field.
    EXPECT_TRUE(runtime->handle(*spec::KeyCombo::parse("esc")));
    EXPECT_FALSE(input()->isFilling());
    EXPECT_FALSE(model.fillingCommand());
    EXPECT_EQ(field()->text(), QStringLiteral("remember"));
    EXPECT_TRUE(field()->isVisible());
    EXPECT_EQ(titles().size(), 2u);
    EXPECT_EQ(shown(), "ai");

    // Picked again, the phrase starts from the match's values, not the abandoned ones.
    QTest::keyClick(field(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(input()->isFilling());
    EXPECT_TRUE(input()->blanks()[0]->text().isEmpty());
}

TEST_F(SearchField, AnApplicationStartsFromItsDesktopEntry)
{
    type(QStringLiteral("edit"));
    ASSERT_EQ(titles(), (std::vector<std::string>{"edit", "Text Editor"}));
    const QImage image = render(QStringLiteral("search-results-application"));
    // The row shows the icon its entry names once it has arrived, not the stand-in symbol.
    auto* row = dynamic_cast<SearchRowItem*>(view->item("search.row.1"));
    ASSERT_TRUE(row);
    const QPointF origin = view->itemRect("search.row.1")->topLeft() - row->frame().topLeft();
    const QPointF centre = row->parts().picture.translated(origin).center() * 2;
    EXPECT_EQ(image.pixelColor(centre.toPoint()), QColor(60, 140, 230));
    QTest::keyClick(field(), Qt::Key_Down);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(logged.back(), "searched:ai app=org.example.Editor");
    EXPECT_EQ(shown(), "") << "the launcher's task ended";
    EXPECT_TRUE(waitFor([&] { return QFile::exists(tree.filePath(QStringLiteral("editor-started"))); }))
        << "the entry's program ran";
}

TEST_F(SearchField, RowsAreLaidOutInsideTheCard)
{
    type(QStringLiteral("t"));
    const QImage image = render(QStringLiteral("search-results"));
    const QRectF island = view->islandRect();
    const auto rows = input()->rows();
    ASSERT_GE(rows.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string identity = "search.row." + std::to_string(i);
        const auto rect = view->itemRect(identity);
        ASSERT_TRUE(rect);
        EXPECT_TRUE(island.contains(*rect));
        auto* row = dynamic_cast<SearchRowItem*>(view->item(identity));
        ASSERT_TRUE(row);
        const auto parts = row->parts();
        EXPECT_LE(parts.title.right() + 8, parts.hint.left() + 0.5) << "texts stop before the hint";
        EXPECT_NEAR(parts.hint.right(), row->frame().right() - 8, 0.5);
        EXPECT_NEAR(parts.picture.center().y(), row->frame().center().y(), 0.5);
    }
    // The rows after the head row carry pictures: some ink in each picture square.
    auto ink = [&](const QRectF& rect) {
        int count = 0;
        const QRect pixels = QRectF(rect.topLeft() * 2, rect.size() * 2).toAlignedRect().intersected(image.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                count += qGray(image.pixel(x, y)) > 40 ? 1 : 0;
        return count;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* row = dynamic_cast<SearchRowItem*>(view->item("search.row." + std::to_string(i)));
        const QPointF origin = view->itemRect("search.row." + std::to_string(i))->topLeft() - row->frame().topLeft();
        EXPECT_GT(ink(row->parts().picture.translated(origin)), 40) << rows[i].title.toStdString();
    }

    // A click in the empty stretch between a row's title and its hint picks it.
    auto* weather = dynamic_cast<SearchRowItem*>(view->item("search.row.1"));
    ASSERT_TRUE(weather);
    const QPointF origin = view->itemRect("search.row.1")->topLeft() - weather->frame().topLeft();
    const QPointF gap((weather->parts().hint.left() - 20), weather->frame().center().y());
    const std::string picked = input()->matches().front().widget;
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, (gap + origin).toPoint());
    EXPECT_EQ(shown(), picked);
}

} // namespace

namespace {

// The field on a plain model whose search answers what the test sets, for the rows' own rules.
class SearchRows : public ::testing::Test {
protected:
    QTemporaryDir folder;
    ImageStore images;
    IslandModel model{nullptr, widths()};
    tessellon::testing::IslandHostsStub hosts{model};
    std::unique_ptr<IslandView> view;
    std::vector<spec::WidgetMatch> results;
    std::vector<spec::WidgetMatch> ran;

    void SetUp() override
    {
        hosts.search = [this](const QString& text) {
            return text.isEmpty() ? std::vector<spec::WidgetMatch>{} : results;
        };
        hosts.runMatch = [this](const spec::WidgetMatch& match) { ran.push_back(match); };
        model.screenWidth = 1000;
        view = std::make_unique<IslandView>(model, images);
        view->resize(1000, 900);
        spec::Rendered rendered;
        rendered.expanded = spec::Rendered::Expanded{};
        rendered.expanded->blocks.push_back({spec::Rendered::Block::Input{spec::UnicodeText("Search"), {}, true}});
        IslandContent content;
        content.rendered = rendered;
        content.base = folder.path();
        content.key = QStringLiteral("launcher.search");
        model.setContent(content);
        model.setExpanded(true);
        view->settle();
    }

    InputFieldItem* input() const { return dynamic_cast<InputFieldItem*>(view->item("0.input")); }

    static spec::WidgetMatch widgetMatch(const std::string& title)
    {
        spec::WidgetMatch match;
        match.widget = title;
        match.title = title;
        return match;
    }
};

TEST_F(SearchRows, NineResultsAtMostWithTheirDigits)
{
    for (int i = 1; i <= 12; ++i)
        results.push_back(widgetMatch("Widget " + std::to_string(i)));
    QTest::keyClicks(input()->searchField(), QStringLiteral("w"));
    const auto rows = input()->rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[9].title, QStringLiteral("Widget 9"));
    EXPECT_EQ(rows[9].hint, QStringLiteral("Ctrl+9"));
    EXPECT_EQ(rows[1].symbol, QStringLiteral("square.on.square"));
    QTest::keyClick(input()->searchField(), Qt::Key_9, Qt::ControlModifier);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front().title, "Widget 9");
    EXPECT_TRUE(input()->searchField()->text().isEmpty()) << "what runs empties the field";

    // The island window takes Ctrl with a digit before any field sees it and tells the model.
    QTest::keyClicks(input()->searchField(), QStringLiteral("w"));
    emit model.pickResult(10);
    emit model.pickResult(0);
    EXPECT_EQ(ran.size(), 1u) << "no result has that number";
    emit model.pickResult(2);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran.back().title, "Widget 2");
}

TEST_F(SearchRows, PicturesTitlesAndHintsKeepTheirPlaces)
{
    QImage png(40, 20, QImage::Format_ARGB32);
    png.fill(QColor(40, 200, 120));
    const QString picture = folder.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(png.save(picture));

    auto withApp = widgetMatch("An application with a picture too");
    withApp.widget.clear();
    withApp.app = "org.example.NotInstalledAnywhere";
    withApp.image = picture.toStdString();
    auto long_ = widgetMatch(std::string(200, 'W'));
    long_.subtitle = std::string(300, 's');
    long_.image = picture.toStdString();
    auto emptySubtitle = widgetMatch("No second line");
    emptySubtitle.subtitle = "";
    results = {withApp, long_, emptySubtitle};
    QTest::keyClicks(input()->searchField(), QStringLiteral("x"));
    const auto rows = input()->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].app, QStringLiteral("org.example.NotInstalledAnywhere"));
    EXPECT_EQ(rows[1].symbol, QStringLiteral("app"));

    const QImage image = snapshot(*view, QStringLiteral("search-rows-edges"));

    auto* longRow = dynamic_cast<SearchRowItem*>(view->item("search.row.2"));
    auto* shortRow = dynamic_cast<SearchRowItem*>(view->item("search.row.3"));
    ASSERT_TRUE(longRow && shortRow);
    EXPECT_NEAR(longRow->parts().hint.right(), shortRow->parts().hint.right(), 0.5) << "a long title leaves the hint in place";
    EXPECT_LE(longRow->parts().title.right(), longRow->parts().hint.left() - 8 + 0.5);
    EXPECT_TRUE(shortRow->parts().subtitle.isNull()) << "an empty subtitle draws no second line";
    EXPECT_LT(shortRow->frame().height(), longRow->frame().height());
    // The picture fills its square with the green of the file.
    const QPointF origin = view->itemRect("search.row.2")->topLeft() - longRow->frame().topLeft();
    const QPointF centre = (longRow->parts().picture.center() + origin) * 2;
    EXPECT_EQ(QColor(image.pixel(centre.toPoint())).green(), 200);
}

} // namespace
