// SPDX-License-Identifier: MIT
// The island's cards as a screen reader reaches them over AT-SPI: each shipped card's texts, its
// buttons with their names and a press that does what a click does, and its key hints.
#include "PlatformX11/XSession.h"
#include "Support/AtspiReader.h"
#include "Support/EventWait.h"
#include "Support/IslandHostsStub.h"
#include "Support/PicturesFolder.h"

#include "IslandSpec/Rendering.h"
#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessellon::app {
namespace {

using tessellon::testing::AtspiReader;
using tessellon::testing::waitForEvents;

const GlyphWidths& widths()
{
    static const QtTextMeasurer measurer([](std::string_view name) { return SymbolSet::standard().contains(name); });
    static const GlyphWidths shared(measurer);
    return shared;
}

spec::WidgetSpec shipped(const std::string& folder)
{
    std::ifstream file(std::string(SHIPPED_WIDGETS) + "/" + folder + "/widget.json", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return spec::WidgetSpec::fromJSON(bytes.str());
}

// What the reader must find: a role and a name (a name ending in ": " + label for a key hint).
struct Seen {
    const char* role;
    QString name;
};

class IslandOnAtspi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(tessellon::testing::XSession::instance().unavailable(), "");
        hosts.clicked = [this](const std::vector<spec::Action>& actions, const ClickValues& values) {
            clicks.push_back({actions, values});
        };
        model.screenWidth = 900;
        view = std::make_unique<IslandView>(model, images);
        view->setWindowTitle(QStringLiteral("Tessellon Island"));
        view->resize(900, 760);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void show(const std::string& folder, const std::string& state)
    {
        const spec::WidgetSpec widget = shipped(folder);
        show(folder, state, widget.preview && widget.preview->data ? *widget.preview->data : core::JSONValue());
    }
    void show(const std::string& folder, const std::string& state, const core::JSONValue& data, bool open = true)
    {
        const spec::WidgetSpec widget = shipped(folder);
        const auto rendered = spec::render(widget, state, data);
        ASSERT_TRUE(rendered) << folder << " " << state;
        IslandContent content;
        content.rendered = *rendered;
        content.base = QString::fromStdString(std::string(SHIPPED_WIDGETS) + "/" + folder);
        content.key = QString::fromStdString(folder + "." + state);
        model.setContent(content);
        model.setExpanded(open);
        view->settle();
    }

    // The nodes as a failure lists them: role and name, a line each.
    static std::string listed(const std::vector<AtspiReader::Node>& nodes)
    {
        std::string lines;
        for (const auto& node : nodes)
            lines += "\n  " + node.role.toStdString() + " \"" + node.name.toStdString() + "\"";
        return lines;
    }

    static const AtspiReader::Node* find(const std::vector<AtspiReader::Node>& nodes, const Seen& seen)
    {
        for (const auto& node : nodes)
            if (node.role == QLatin1String(seen.role) && (node.name == seen.name || (seen.name.startsWith(QLatin1Char(':')) && node.name.endsWith(seen.name))))
                return &node;
        return nullptr;
    }

    struct Clicked {
        std::vector<spec::Action> actions;
        ClickValues values;
    };
    ImageStore images;
    IslandModel model{nullptr, widths()};
    tessellon::testing::IslandHostsStub hosts{model};
    std::unique_ptr<IslandView> view;
    std::vector<Clicked> clicks;
};

// Every shipped card reads whole: texts, named buttons that press, named text fields and its key
// hints; the press reaches the widget as the click does.
TEST_F(IslandOnAtspi, EveryCardReadsItsTextsButtonsAndKeyHints)
{
    ASSERT_TRUE(waitForEvents([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    AtspiReader reader;
    ASSERT_TRUE(reader.connected()) << "no accessibility bus";
    ASSERT_TRUE(reader.findBridge()) << "this process is not on the accessibility bus";
    const QString press = QAccessibleActionInterface::pressAction();
    struct Case {
        const char* folder;
        const char* state;
        std::vector<Seen> seen;
        QString pressed;              // the button pressed through AT-SPI
        spec::Action::Kind action;    // the first action the press sends
        QString field = {};           // the name of the card's text field; empty: it has none
    };
    const Case cases[] = {
        {"system/ai", "answered",
            {{"label", QStringLiteral("Why does the build fail on CI?")},
                {"label", QStringLiteral("The CI image has CMake 3.25, but CMakePresets.json asks for 3.28. Lower cmakeMinimumRequired or update the image.")},
                {"push button", QStringLiteral("Copy")}, {"push button", QStringLiteral("New question")},
                {"push button", QStringLiteral("Close")}, {"label", QStringLiteral(": New question")}},
            QStringLiteral("Copy"), spec::Action::Kind::copy, QStringLiteral("Ask a follow-up")},
        {"library/timer", "idle",
            {{"label", QStringLiteral("Timer")}, {"push button", QStringLiteral("5 min")}, {"push button", QStringLiteral("25 min")}},
            QStringLiteral("5 min"), spec::Action::Kind::set, QStringLiteral("5m, 90s, 1h30m or 25")},
        {"library/timer", "running",
            {{"label", QStringLiteral("Ends at 14:05")}, {"label", QStringLiteral("3:12")}, {"label", QStringLiteral("36%")},
                {"push button", QStringLiteral("1 min")}, {"push button", QStringLiteral("Stop")},
                {"label", QStringLiteral(": Stop")}, {"label", QStringLiteral(": One more minute")}},
            QStringLiteral("Stop"), spec::Action::Kind::run},
        {"library/next-meeting", "main",
            {{"label", QStringLiteral("Design review")}, {"label", QStringLiteral("in 5 min")}, {"label", QStringLiteral("14:00")},
                {"push button", QStringLiteral("Join")}, {"label", QStringLiteral(": Join")}},
            QStringLiteral("Join"), spec::Action::Kind::openURL},
        {"library/now-playing", "main",
            {{"label", QStringLiteral("Blue in Green")}, {"label", QStringLiteral("Miles Davis")}, {"label", QStringLiteral("Kind of Blue")},
                {"push button", QStringLiteral("backward")}, {"push button", QStringLiteral("play pause")},
                {"push button", QStringLiteral("forward")}, {"label", QStringLiteral(": Play or pause")},
                {"label", QStringLiteral(": Next")}, {"label", QStringLiteral(": Previous")}},
            QStringLiteral("forward"), spec::Action::Kind::set},
        {"library/app-notes", "note",
            {{"label", QStringLiteral("Notes for Files")}, {"label", QStringLiteral("Ctrl+L types a path\nF9 shows the sidebar")},
                {"push button", QStringLiteral("Copy")}, {"push button", QStringLiteral("Clear")}},
            QStringLiteral("Copy"), spec::Action::Kind::copy, QStringLiteral("Add a line for Files")},
        {"library/clipboard", "history",
            {{"label", QStringLiteral("Copied lately")}, {"push button", QStringLiteral("git rebase -i HEAD~3")},
                {"push button", QStringLiteral("Thanks, that fixed it!")}, {"push button", QStringLiteral("Clear")},
                {"label", QStringLiteral(": Copy the newest")}},
            QStringLiteral("git rebase -i HEAD~3"), spec::Action::Kind::copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.state);
        show(c.folder, c.state);
        std::vector<AtspiReader::Node> nodes;
        ASSERT_TRUE(waitForEvents([&] {
            nodes = reader.tree(view.get());
            return std::all_of(c.seen.begin(), c.seen.end(), [&](const Seen& seen) { return find(nodes, seen) != nullptr; });
        }, 10000)) << listed(nodes);
        for (const auto& node : nodes) {
            if (node.role == QLatin1String("push button")) {
                EXPECT_FALSE(node.name.isEmpty()) << "every button has a name";
                EXPECT_TRUE(node.actions.contains(press)) << node.name.toStdString();
            }
        }
        // A field reads by what its placeholder asks for, as a sighted user reads it.
        std::vector<std::string> fields;
        for (const auto& node : nodes)
            if (node.role == QLatin1String("text"))
                fields.push_back(node.name.toStdString());
        EXPECT_EQ(fields, c.field.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{c.field.toStdString()});
        const AtspiReader::Node* button = find(nodes, {"push button", c.pressed});
        ASSERT_NE(button, nullptr);
        clicks.clear();
        ASSERT_TRUE(reader.doActionAt(button->path, press));
        ASSERT_TRUE(waitForEvents([&] { return !clicks.empty(); }, 5000)) << "the press reached the widget";
        ASSERT_FALSE(clicks.front().actions.empty());
        EXPECT_EQ(clicks.front().actions.front().kind(), c.action);
    }
}

// Folded, the island reads as it is drawn beside the notch: each shipped widget's compact texts
// and percentages, so that a screen reader tells the meeting's time or the charge left without
// the card being opened.
TEST_F(IslandOnAtspi, TheFoldedIslandReadsItsCompactGlyphs)
{
    ASSERT_TRUE(waitForEvents([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    AtspiReader reader;
    ASSERT_TRUE(reader.connected()) << "no accessibility bus";
    ASSERT_TRUE(reader.findBridge()) << "this process is not on the accessibility bus";
    struct Case {
        const char* folder;
        const char* state;
        std::vector<Seen> seen;
    };
    const Case cases[] = {
        {"library/next-meeting", "main", {{"label", QStringLiteral("in 5 min")}}},
        {"library/battery", "main", {{"label", QStringLiteral("18%")}}},
        {"library/timer", "running", {{"label", QStringLiteral("36%")}, {"label", QStringLiteral("3:12")}}},
        {"library/system-load", "main", {{"label", QStringLiteral("37%")}}},
        {"library/clipboard", "copied", {{"label", QStringLiteral("Copied")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.state);
        const spec::WidgetSpec widget = shipped(c.folder);
        show(c.folder, c.state, widget.preview && widget.preview->data ? *widget.preview->data : core::JSONValue(), false);
        std::vector<AtspiReader::Node> nodes;
        EXPECT_TRUE(waitForEvents([&] {
            nodes = reader.tree(view.get());
            return std::all_of(c.seen.begin(), c.seen.end(), [&](const Seen& seen) { return find(nodes, seen) != nullptr; });
        }, 10000)) << listed(nodes);
        EXPECT_EQ(find(nodes, {"push button", QStringLiteral("Close")}), nullptr) << "folded, nothing of a card";
    }
}

// Next Meeting's card drawn again for another meeting: its Join button and Return hint are in the
// tree exactly while the meeting shown has a link.
TEST_F(IslandOnAtspi, TheJoinButtonComesAndGoesWithTheMeetingsLink)
{
    ASSERT_TRUE(waitForEvents([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    AtspiReader reader;
    ASSERT_TRUE(reader.connected() && reader.findBridge());
    const spec::WidgetSpec widget = shipped("library/next-meeting");
    ASSERT_TRUE(widget.preview && widget.preview->data && widget.preview->data->object());
    const core::JSONValue linked = *widget.preview->data;
    core::JSONValue unlinked = linked;
    auto* meeting = (*unlinked.object())["meeting"].object();
    ASSERT_NE(meeting, nullptr);
    meeting->erase("join");
    (*meeting)["title"] = core::JSONValue("Stand-up");
    const struct {
        const char* name;
        const core::JSONValue* data;
        QString title;
        bool join;
    } steps[] = {
        {"next-meeting-unlinked", &unlinked, QStringLiteral("Stand-up"), false},
        {"next-meeting-linked", &linked, QStringLiteral("Design review"), true},
        {"next-meeting-unlinked-again", &unlinked, QStringLiteral("Stand-up"), false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        show("library/next-meeting", "main", *step.data);
        std::vector<AtspiReader::Node> nodes;
        const auto matches = [&] {
            nodes = reader.tree(view.get());
            return find(nodes, {"label", step.title}) && (find(nodes, {"push button", QStringLiteral("Join")}) != nullptr) == step.join
                && (find(nodes, {"push button", QStringLiteral("Copy link")}) != nullptr) == step.join
                && (find(nodes, {"label", QStringLiteral(": Join")}) != nullptr) == step.join;
        };
        EXPECT_TRUE(waitForEvents(matches, 10000)) << listed(nodes);
        view->grab().save(tessellon::testing::picturesFolder() + QLatin1Char('/') + QLatin1String(step.name) + QStringLiteral(".png"));
    }
}

// The launcher's rows read as buttons named by their title and what they are, each described by
// its key; a press runs the row as a click does.
TEST_F(IslandOnAtspi, TheLaunchersRowsReadAsButtons)
{
    ASSERT_TRUE(waitForEvents([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    AtspiReader reader;
    ASSERT_TRUE(reader.connected() && reader.findBridge());
    spec::WidgetMatch weather;
    weather.widget = "weather";
    weather.title = "Weather";
    weather.subtitle = "Widget";
    weather.symbol = "cloud.sun";
    hosts.search = [&](const QString&) { return std::vector<spec::WidgetMatch>{weather}; };
    std::vector<spec::WidgetMatch> ran;
    hosts.runMatch = [&](const spec::WidgetMatch& match) { ran.push_back(match); };
    show("system/ai", "search");
    QLineEdit* field = view->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("wea"));
    std::vector<AtspiReader::Node> nodes;
    ASSERT_TRUE(waitForEvents([&] {
        nodes = reader.tree(view.get());
        return find(nodes, {"push button", QStringLiteral("Weather, Widget")}) != nullptr;
    }, 10000));
    const AtspiReader::Node* row = find(nodes, {"push button", QStringLiteral("Weather, Widget")});
    ASSERT_TRUE(reader.doActionAt(row->path, QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(waitForEvents([&] { return !ran.empty(); }, 5000));
    EXPECT_EQ(ran.front().widget, "weather");
}

} // namespace
} // namespace tessellon::app
