// SPDX-License-Identifier: MIT
#include "Screen/Screen.h"

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeApplications.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Platform/Fake/FakeSyntheticInput.h"
#include "Platform/Fake/FakeWindowTracker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace tessellon::platform;
using tessellon::screen::Screen;
using tessellon::spec::KeyCombo;

namespace {

constexpr qint64 editorPid = 42;

AccessibleElement element(int depth, const char* role, const QString& name, QRect frame = {}, QStringList actions = {})
{
    AccessibleElement e;
    e.depth = depth;
    e.role = QString::fromLatin1(role);
    e.name = name;
    e.frame = frame;
    e.actions = std::move(actions);
    return e;
}

std::string inputFailureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const Screen::Failure& failure) {
        return failure.description();
    }
    return "(no failure)";
}

// The editor in front, its window's elements and input known to the fakes.
class ScreenActions : public ::testing::Test {
protected:
    ScreenActions()
    {
        applications.setInstalled({InstalledApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), {}, {}, {}},
            InstalledApp{QStringLiteral("org.example.Vault"), QStringLiteral("Vault"), {}, {}, {}}});
        windows.open(WindowInfo{1, QStringLiteral("notes.txt"), QStringLiteral("org.example.Editor"), editorPid,
            QRect(0, 0, 800, 600), false});
        windows.focus(1);
    }

    void frontPrivate()
    {
        windows.open(WindowInfo{2, QStringLiteral("secrets"), QStringLiteral("org.example.Vault"), 77, QRect(0, 0, 800, 600), false});
        windows.focus(2);
    }

    FakeWindowTracker windows;
    FakeScreens screens;
    FakeScreenCapture capture;
    FakeApplications applications;
    FakeAccessibility accessibility;
    FakeSyntheticInput input;
    Screen screen{{windows, screens, capture, &applications, &accessibility, &input}, {QStringLiteral("org.example.Vault")}};
};

TEST(ScreenWords, RoleWordsSplitCamelCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AXPopUpButton", "pop up button"}, {"AXCheckBox", "check box"}, {"AXWebArea", "web area"},
        {"AXButton", "button"}, {"", ""}, {"Custom", "custom"},
    };
    for (const auto& [role, words] : cases)
        EXPECT_EQ(Screen::roleWords(QString::fromLatin1(role)), QString::fromLatin1(words)) << role;
}

TEST(ScreenWords, KeyTextsReadCmdAsControlAndSuperAsTheSuperKey)
{
    const auto combo = [](const char* text) { return KeyCombo::parse(text); };
    const std::pair<const char*, std::optional<KeyCombo>> cases[] = {
        {"cmd+s", combo("ctrl+s")},
        {"CMD+Shift+T", combo("ctrl+shift+t")},
        {"super+l", combo("cmd+l")},
        {"cmd+ctrl+k", combo("ctrl+k")},
        {"alt+tab", combo("opt+tab")},
        {"return", combo("return")},
        {"cmd", std::nullopt},
        {"hyper+x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Screen::keyCombo(QString::fromLatin1(text)), expected) << text;
}

TEST_F(ScreenActions, OutlineListsLabelledAndActionableElementsByListedDepth)
{
    AccessibleElement text = element(2, "AXStaticText", {});
    text.value = QStringLiteral("first line\nsecond \"quoted\"");
    AccessibleElement described = element(2, "AXImage", {});
    described.description = QStringLiteral("logo");
    accessibility.setWindow(editorPid, {
        element(0, "AXWindow", QStringLiteral("notes.txt")),
        element(1, "AXGroup", {}),                                      // unlabelled: not listed, adds no depth
        element(2, "AXButton", QStringLiteral("Save"), QRect(10, 20, 80, 30)),
        text,
        described,
        element(2, "AXGroup", {}),
        element(3, "AXTextField", {}, QRect(-150, 0, 99, 20)),           // centre x -100.5
        element(1, "AXSlider", {}),
    });
    EXPECT_EQ(screen.outline(400).toStdString(),
        "Editor — notes.txt\n"
        "e1 window \"notes.txt\"\n"
        "  e2 button \"Save\" @ 50,35 80×30\n"
        "  e3 static text \"first line second \"quoted\"\"\n"
        "  e4 image \"logo\"\n"
        "  e5 text field @ -100,10 99×20\n"
        "  e6 slider");
}

TEST_F(ScreenActions, OutlineRedactsSecretsInTitlesLabelsAndCutValues)
{
    AccessibleElement field = element(1, "AXTextField", {});
    // The value is cut at 120 characters, five into the key: too few for the key's rule alone.
    field.value = QString(106, QLatin1Char('x')) + QStringLiteral(" key sk-abcdefghijklmnopqrstuvwxyz");
    AccessibleElement described = element(1, "AXImage", {});
    described.description = QStringLiteral("Authorization: Bearer abc.def-123");
    accessibility.setWindow(editorPid, {
        element(0, "AXWindow", QStringLiteral("db_password=hunter2 — notes")),
        element(1, "AXStaticText", QStringLiteral("postgres://app:Tr0ub4dor@db/orders")),
        field,
        described,
    });
    EXPECT_EQ(screen.outline(400).toStdString(),
        "Editor — db_password=[secret] — notes\n"
        "e1 window \"db_password=[secret] — notes\"\n"
        "  e2 static text \"postgres://app:[secret]@db/orders\"\n"
        "  e3 text field \"" + std::string(106, 'x') + " key [secret]\"\n"
        "  e4 image \"Authorization: Bearer [secret]\"");
}

TEST_F(ScreenActions, OutlineStopsAtItsLimitsAndSaysSo)
{
    struct Case {
        const char* name;
        int elements;
        int maxElements;
        bool more;
    };
    const Case cases[] = {
        {"under the limit", 3, 400, false},
        {"exactly the limit", 4, 4, true},
        {"over the limit", 9, 4, true},
    };
    for (const auto& c : cases) {
        QList<AccessibleElement> tree{element(0, "AXWindow", {})};
        for (int i = 0; i < c.elements; ++i)
            tree << element(1, "AXButton", QString::number(i));
        accessibility.setWindow(editorPid, tree);
        const QStringList lines = screen.outline(c.maxElements).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 1 + std::min(c.elements, c.maxElements) + (c.more ? 1 : 0)) << c.name;
        EXPECT_EQ(lines.back() == QStringLiteral("… (more elements not shown)"), c.more) << c.name;
    }
}

TEST_F(ScreenActions, OutlineListsThirtyLevelsIndentedAtMostTwelve)
{
    QList<AccessibleElement> tree;
    for (int depth = 0; depth < 40; ++depth)
        tree << element(depth, "AXGroup", QStringLiteral("level %1").arg(depth));
    accessibility.setWindow(editorPid, tree);
    const QStringList lines = screen.outline(400).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1 + 30);
    EXPECT_EQ(lines.back(), QString(24, QLatin1Char(' ')) + QStringLiteral("e30 group \"level 29\""));
}

TEST_F(ScreenActions, OutlineFailuresKeepTheLastElements)
{
    accessibility.setWindow(editorPid, {element(0, "AXWindow", QStringLiteral("w")), element(1, "AXButton", QStringLiteral("OK"), {}, {QStringLiteral("press")})});
    screen.outline(400);

    accessibility.setWindow(editorPid, {});
    EXPECT_EQ(inputFailureOf([&] { screen.outline(400); }), "Editor has no focused window");
    // An application with nothing on the accessibility bus: started while accessibility was off.
    accessibility.setWindow(999, {element(0, "AXWindow", QStringLiteral("elsewhere"))});
    EXPECT_EQ(inputFailureOf([&] { screen.outline(400); }),
        "Editor shows nothing to accessibility; if it started before accessibility was on, start it again");
    accessibility.setSupported(false);
    EXPECT_EQ(inputFailureOf([&] { screen.outline(400); }), "Tessellon needs Accessibility access to read the screen");
    accessibility.setSupported(true);
    frontPrivate();
    EXPECT_EQ(inputFailureOf([&] { screen.outline(400); }), "Vault is private; Tessellon doesn't look at it");

    windows.focus(1);
    EXPECT_EQ(screen.click(QStringLiteral("e2"), std::nullopt), QStringLiteral("pressed e2"));
}

TEST_F(ScreenActions, ClickPressesOutlinedElementsOrClicksPoints)
{
    accessibility.setWindow(editorPid, {
        element(0, "AXWindow", QStringLiteral("notes.txt")),
        element(1, "AXButton", QStringLiteral("Save"), QRect(10, 20, 81, 30), {QStringLiteral("press")}),
        element(1, "AXCell", {}, QRect(100, 100, 40, 20)),
        element(1, "AXRow", {}),
    });
    screen.outline(400);

    struct Case {
        std::optional<QString> element;
        std::optional<QPointF> at;
        std::string result; // or the failure
        std::optional<QPoint> clicked;
    };
    const Case cases[] = {
        {QStringLiteral("e2"), QPointF(1, 1), "pressed e2", std::nullopt}, // the element wins over the point
        {QStringLiteral("e3"), std::nullopt, "clicked e3", QPoint(120, 110)},
        {QStringLiteral("e4"), std::nullopt, "e4 has no position", std::nullopt},
        {QStringLiteral("e9"), std::nullopt, "no element e9; read the screen first", std::nullopt},
        {std::nullopt, QPointF(10.9, -3.7), "clicked 10,-3", QPoint(10, -3)},
        {std::nullopt, std::nullopt, "give an element id or x and y", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto before = input.clicks().size();
        std::string result;
        try {
            result = screen.click(c.element, c.at).toStdString();
        } catch (const Screen::Failure& failure) {
            result = failure.description();
        }
        EXPECT_EQ(result, c.result);
        if (c.clicked) {
            ASSERT_EQ(input.clicks().size(), before + 1) << c.result;
            EXPECT_EQ(input.clicks().back().point, *c.clicked);
        } else {
            EXPECT_EQ(input.clicks().size(), before) << c.result;
        }
    }
    EXPECT_EQ(accessibility.performed().size(), 1);
}

TEST_F(ScreenActions, InputGoesOnlyToAnAllowedFrontApplication)
{
    screen.type(QStringLiteral("héllo ✓ 👋🏽"));
    screen.press(QStringLiteral("cmd+s"));
    EXPECT_EQ(input.typed(), QStringLiteral("héllo ✓ 👋🏽"));
    ASSERT_EQ(input.pressed().size(), 1);
    EXPECT_EQ(input.pressed().front(), KeyCombo::parse("ctrl+s"));
    EXPECT_EQ(inputFailureOf([&] { screen.press(QStringLiteral("cmd+hyper")); }), "unknown key: cmd+hyper");

    frontPrivate();
    EXPECT_EQ(inputFailureOf([&] { screen.type(QStringLiteral("x")); }), "Vault is private; Tessellon doesn't look at it");
    EXPECT_EQ(inputFailureOf([&] { screen.press(QStringLiteral("return")); }), "Vault is private; Tessellon doesn't look at it");
    EXPECT_EQ(inputFailureOf([&] { screen.click(std::nullopt, QPointF(5, 5)); }), "Vault is private; Tessellon doesn't look at it");
    windows.close(2);
    EXPECT_EQ(inputFailureOf([&] { screen.type(QStringLiteral("x")); }), "no app in front");
    EXPECT_EQ(input.typed(), QStringLiteral("héllo ✓ 👋🏽"));
    EXPECT_TRUE(input.clicks().isEmpty());

    windows.open(WindowInfo{1, QStringLiteral("notes.txt"), QStringLiteral("org.example.Editor"), editorPid, QRect(0, 0, 800, 600), false});
    windows.focus(1);
    input.setSupported(false);
    EXPECT_EQ(inputFailureOf([&] { screen.type(QStringLiteral("x")); }), "input can't be sent without an X11 session");
}

TEST_F(ScreenActions, OpenTakesAddressesFilesThenApplications)
{
    QTemporaryDir folder;
    QFile note(folder.filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("hi");
    note.close();

    struct Case {
        QString target;
        std::string result;
    };
    const Case cases[] = {
        {QStringLiteral("https://example.com/a?b=c"), "opened https://example.com/a?b=c"},
        {note.fileName(), "opened " + note.fileName().toStdString()},
        {QStringLiteral("org.example.Editor"), "opened org.example.Editor"},
        {QStringLiteral("editor"), "opened org.example.Editor"},
        {QStringLiteral("nothing here"), "no app, file or URL called nothing here"},
        {QStringLiteral("javascript:alert(1)"), "only web, mail, file and tessellon addresses are opened"},
    };
    for (const auto& c : cases) {
        std::string result;
        try {
            result = screen.open(c.target).toStdString();
        } catch (const Screen::Failure& failure) {
            result = failure.description();
        }
        EXPECT_EQ(result, c.result) << c.target.toStdString();
    }
    ASSERT_EQ(applications.opened().size(), 2);
    EXPECT_EQ(applications.opened()[0], QUrl(QStringLiteral("https://example.com/a?b=c")));
    EXPECT_EQ(applications.opened()[1], QUrl::fromLocalFile(note.fileName()));
    EXPECT_EQ(applications.launched().size(), 2);

    // Opening needs no front application, private or not.
    frontPrivate();
    EXPECT_EQ(screen.open(QStringLiteral("mailto:a@example.com")), QStringLiteral("opened mailto:a@example.com"));
}

} // namespace
