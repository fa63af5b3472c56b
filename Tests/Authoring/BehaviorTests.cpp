// SPDX-License-Identifier: MIT
#include "EditorSetup.h"

#include "IslandSpec/WidgetBehavior.h"
#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/App/Authoring/BehaviorPicture.h"
#include "Tessellon/App/Authoring/BehaviorSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tessellon::app {
namespace {

using Kind = spec::WidgetBehavior::Kind;
using testing::EditorSetup;
using tessellon::testing::savePicture;

QPalette darkPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
    palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    return palette;
}

struct EnglishLocale {
    EnglishLocale() : before(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(before); }
    QLocale before;
};

TEST(BehaviorSection, SaysHowEachKindShowsWithItsPhrasesJoined)
{
    const EnglishLocale english;
    struct Case {
        Kind kind;
        std::vector<std::string> when;
        const char* title;
        const char* detail;
    };
    const Case cases[] = {
        {Kind::onDemand, {}, "When you open it", "With its shortcut, from search, or when your agent opens it."},
        {Kind::ambient, {"A", "B"}, "On its own", "While A and B. Anything you open goes in front of it."},
        {Kind::alwaysOn, {}, "Always there",
            "Your fallback: it fills the island whenever nothing else is showing. Change it in Settings."},
        {Kind::popsUp, {"a meeting starts"}, "Pops up",
            "Comes to the front when a meeting starts, and stays until it's done or you dismiss it."},
    };
    for (const Case& c : cases) {
        spec::WidgetBehavior behavior;
        behavior.kind = c.kind;
        behavior.when = c.when;
        EXPECT_EQ(BehaviorSection::title(c.kind).toStdString(), c.title);
        EXPECT_EQ(BehaviorSection::detail(behavior).toStdString(), c.detail) << c.title;
    }
    const QString three = BehaviorSection::joined({"A", "B", "C"});
    EXPECT_TRUE(three.startsWith(QStringLiteral("A, B"))) << three.toStdString();
    EXPECT_TRUE(three.endsWith(QStringLiteral("and C"))) << three.toStdString();
    EXPECT_EQ(BehaviorSection::triggerLine({"snooze_menu", {"you are idle"}}), QStringLiteral("Jumps to Snooze Menu when you are idle."));
}

// The phrases stand in an English sentence whatever locale the session runs in: the C locale
// alone would join them with a bare comma.
TEST(BehaviorSection, JoinsPhrasesAsEnglishInEveryLocale)
{
    const QLocale before;
    struct Case {
        QLocale locale;
        std::vector<std::string> when;
        const char* line;
    };
    const Case cases[] = {
        {QLocale::c(), {"left.sh reports it", "set.sh reports it"}, "Jumps to Done when left.sh reports it and set.sh reports it."},
        {QLocale(QLocale::German, QLocale::Germany), {"A", "B"}, "Jumps to Done when A and B."},
        {QLocale(QLocale::English, QLocale::UnitedStates), {"A", "B", "C"}, "Jumps to Done when A, B, and C."},
        {QLocale::c(), {"A"}, "Jumps to Done when A."},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(BehaviorSection::triggerLine({"done", c.when}).toStdString(), c.line) << c.locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

// The Timer's own trigger watches two scripts' outputs: one sentence names both.
TEST(BehaviorSection, TheTimersTriggerReadsAsOneSentence)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const auto timer = spec::WidgetSpec::fromJSON(R"({"id": "timer", "initial": "idle",
        "watch": [{"script": "left.sh", "every": 1, "as": "timer"}, {"script": "set.sh", "on": ["file:end"], "as": "timer_set"}],
        "triggers": [{"when": {"timer_set.set": true, "timer.done": true}, "open": "done"}],
        "states": {"idle": {}, "done": {}}})");
    const spec::WidgetBehavior behavior = spec::behavior(timer, {});
    ASSERT_EQ(behavior.comesBack.size(), 1u);
    EXPECT_EQ(BehaviorSection::triggerLine(behavior.comesBack[0]).toStdString(),
        "Jumps to Done when left.sh reports it and set.sh reports it.");
    QLocale::setDefault(before);
}

spec::WidgetSpec widget(const std::string& extra, const std::string& idle = "")
{
    return spec::WidgetSpec::fromJSON(R"({"id": "w", "name": "W", )" + extra + R"("initial": "idle", "states": {
        "idle": {)" + idle + R"("compact": {"leading": {"text": "x"}}}}})");
}

TEST(BehaviorSection, OffersTheTwoTilesOnlyForAFileThatDeclaresShowWhen)
{
    struct Case {
        const char* name;
        spec::WidgetSpec spec;
        Kind kind;
        std::vector<std::pair<Kind, bool>> tiles; // kind, selected
    };
    const std::string showWhen = R"("show_when": {"focus_minutes": {">": 0}}, )";
    const Case cases[] = {
        {"no show_when", widget(R"("only_when_opened": true, )"), Kind::onDemand, {}},
        {"only when opened", widget(showWhen + R"("only_when_opened": true, )"), Kind::onDemand,
            {{Kind::onDemand, true}, {Kind::ambient, false}}},
        {"on its own", widget(showWhen), Kind::ambient, {{Kind::onDemand, false}, {Kind::ambient, true}}},
        {"task", widget(showWhen, R"("task": true, )"), Kind::popsUp, {{Kind::onDemand, false}, {Kind::popsUp, true}}},
        {"task false", widget(showWhen, R"("task": false, )"), Kind::ambient, {{Kind::onDemand, false}, {Kind::ambient, true}}},
    };
    for (const Case& c : cases) {
        spec::WidgetBehavior behavior;
        behavior.kind = c.kind;
        behavior.comesBack = {{"snooze_menu", {"A"}}, {"done", {"B"}}, {"snooze_menu", {"C"}}};
        std::vector<bool> chosen;
        BehaviorSection section(behavior, c.spec, [&](bool byItself) { chosen.push_back(byItself); });
        std::vector<std::pair<Kind, bool>> tiles;
        for (const BehaviorOption* tile : section.options())
            tiles.emplace_back(tile->kind(), tile->selected());
        EXPECT_EQ(tiles, c.tiles) << c.name;
        ASSERT_EQ(section.lines().size(), 4u) << c.name;
        EXPECT_EQ(section.lines()[1]->text(), QStringLiteral("Jumps to Snooze Menu when A.")) << c.name;
        EXPECT_EQ(section.lines()[3]->text(), QStringLiteral("Jumps to Snooze Menu when C.")) << c.name;
        // A click calls back also on the selected tile; the section itself changes nothing.
        for (BehaviorOption* tile : section.options()) {
            tile->click();
            tile->click();
        }
        if (!c.tiles.empty()) {
            EXPECT_EQ(chosen, (std::vector<bool>{false, false, true, true})) << c.name;
            EXPECT_EQ(section.options()[0]->selected(), c.tiles[0].second) << c.name;
        }
    }
}

TEST(BehaviorPicture, EachKindDrawsItsOwnPicture)
{
    std::vector<QImage> drawn;
    for (const Kind kind : {Kind::onDemand, Kind::ambient, Kind::alwaysOn, Kind::popsUp}) {
        BehaviorPicture picture(kind);
        EXPECT_EQ(picture.size(), QSize(72, 46));
        QImage image(72, 46, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        picture.render(&image);
        // The notch (or the opened island) is black at the top centre.
        EXPECT_EQ(QColor(image.pixel(36, 2)), QColor(Qt::black)) << int(kind);
        for (const QImage& other : drawn)
            EXPECT_NE(image, other) << int(kind);
        drawn.push_back(image);
    }
    // The ambient island's dot is green; the always-on one's is not.
    const auto greenish = [](const QImage& image) {
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 72; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > 150 && c.red() < 120)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(greenish(drawn[1]));
    EXPECT_FALSE(greenish(drawn[2]));
}

class EditorPictures : public EditorSetup {};

TEST_F(EditorPictures, LightAndDark)
{
    userWidget("timer", R"({"id": "timer", "name": "Focus Timer", "description": "A 25-minute focus timer.",
        "show_when": {"focus_minutes": {">": 0}}, "initial": "idle",
        "commands": {"start": {"description": "Starts a focus session", "do": []}, "stop_timer": {"do": []}},
        "triggers": [{"when": {"focus_minutes": {">": 50}}, "open": "take_break"}],
        "states": {
          "idle": {"compact": {"leading": {"symbol": "timer"}, "trailing": {"text": "25:00"}},
                   "expanded": {"header": {"title": "Focus", "symbol": "timer", "tint": "orange"}, "blocks": []}},
          "take_break": {"compact": {"leading": {"symbol": "cup.and.saucer"}, "trailing": {"text": "Break"}}}}})");
    userWidget("notes", R"({"id": "notes", "name": "Notes", "show_when": {"focus_minutes": {">": 0}}, "initial": "main",
        "states": {"main": {"compact": {"leading": {"text": "n"}}}}})");
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        // The page is made under the palette in force, as the application makes it.
        QApplication::setPalette(dark ? darkPalette(light) : light);
        WidgetEditor& editor = open("timer");
        editor.resize(1280, 1300);
        editor.form().setProblem(QStringLiteral("Couldn't save the name: Permission denied"));
        settle(100);
        const QImage picture = savePicture(editor, dark ? "editor-dark" : "editor-light");
        EXPECT_FALSE(picture.isNull());
        ASSERT_NE(editor.behaviorSection(), nullptr);
        savePicture(*editor.sideColumn(), dark ? "editor-side-dark" : "editor-side-light");
        editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
        savePicture(editor, dark ? "editor-settings-dark" : "editor-settings-light");
        controller->setEnabled("timer", false);
        settle(50);
        savePicture(*editor.sideColumn(), dark ? "editor-side-off-dark" : "editor-side-off-light");
        controller->setEnabled("timer", true);
    }
    QApplication::setPalette(light);
    // Every kind's picture, large, light and dark.
    for (const bool dark : {false, true}) {
        QWidget strip;
        if (dark)
            strip.setPalette(darkPalette(strip.palette()));
        strip.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&strip);
        for (const Kind kind : {Kind::onDemand, Kind::ambient, Kind::alwaysOn, Kind::popsUp})
            row->addWidget(new BehaviorOption(kind, BehaviorSection::title(kind), kind == Kind::ambient));
        strip.resize(520, 110);
        strip.show();
        const QImage small = savePicture(strip, dark ? "behavior-pictures-dark" : "behavior-pictures-light");
        small.scaled(small.size() * 3).save(tessellon::testing::picturesFolder()
            + (dark ? QStringLiteral("/behavior-pictures-dark-3x.png") : QStringLiteral("/behavior-pictures-light-3x.png")));
    }
}

} // namespace
} // namespace tessellon::app
