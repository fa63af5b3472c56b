// SPDX-License-Identifier: MIT
#include "Settings/SettingsSupport.h"

#include "Support/AccessibleEventLog.h"
#include "Support/ScreenReader.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/ChoiceMenu.h"
#include "Tessellon/App/Settings/ChoiceTile.h"
#include "Tessellon/App/Settings/IslandStylePicture.h"
#include "Tessellon/App/Settings/LogoImage.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace tessellon::app::testing {
namespace {

using Options = std::vector<ChoiceMenu<int>::Option>;

struct MenuCase {
    const char* name;
    Options options;
    int selection;
    bool divider;
    QString title;
    std::vector<bool> checked;
    bool dividerShown;
};

TEST(ChoiceMenuItems, TitleChecksAndDivider)
{
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    for (const MenuCase& m : std::vector<MenuCase>{
             {"selected second", {{a, 1}, {b, 2}, {c, 3}}, 2, false, b, {false, true, false}, false},
             {"no option equals: first title, no mark", {{a, 1}, {b, 2}}, 9, true, a, {false, false}, true},
             {"no options: empty title", {}, 1, true, QString(), {}, false},
             {"two options share the value: both marked, first named", {{a, 1}, {b, 2}, {c, 2}}, 2, false, b, {false, true, true}, false},
             {"divider needs two options", {{a, 1}}, 1, true, a, {true}, false},
         }) {
        int selection = m.selection;
        ChoiceMenu<int> menu([&selection] { return selection; }, [&selection](const int& v) { selection = v; }, m.options, m.divider);
        EXPECT_EQ(menu.title(), m.title) << m.name;
        EXPECT_EQ(menu.text(), m.title) << m.name;
        std::vector<bool> checked;
        for (const auto& item : menu.items())
            checked.push_back(item.checked);
        EXPECT_EQ(checked, m.checked) << m.name;
        EXPECT_EQ(menu.dividerAfterFirst(), m.dividerShown) << m.name;

        QMenu* open = menu.openMenu();
        ASSERT_NE(open, nullptr);
        int separators = 0;
        std::vector<bool> marks;
        for (QAction* action : open->actions()) {
            if (action->isSeparator())
                ++separators;
            else
                marks.push_back(!action->icon().isNull());
        }
        EXPECT_EQ(marks, m.checked) << m.name;
        EXPECT_EQ(separators, m.dividerShown ? 1 : 0) << m.name;
        EXPECT_EQ(!m.dividerShown || open->actions().at(1)->isSeparator(), true) << m.name;
        open->close();
    }
}

TEST(ChoiceMenuItems, ChoosingWritesThroughTheSetterEvenWhenUnchanged)
{
    int selection = 2;
    std::vector<int> written;
    ChoiceMenu<int> menu([&selection] { return selection; },
        [&](const int& v) {
            written.push_back(v);
            selection = v;
        },
        {{QStringLiteral("One"), 1}, {QStringLiteral("Two"), 2}}, false);
    QMenu* open = menu.openMenu();
    open->actions().at(1)->trigger();
    open = menu.openMenu();
    open->actions().at(0)->trigger();
    EXPECT_EQ(written, (std::vector<int>{2, 1}));
    EXPECT_EQ(menu.text(), QStringLiteral("One")) << "the pill follows the choice";
}

TEST(ChoiceMenuItems, OptionalValuesWithNothingFirst)
{
    std::optional<std::string> fallback = std::string("gone"); // names no option
    ChoiceMenu<std::optional<std::string>> menu([&fallback] { return fallback; },
        [&fallback](const std::optional<std::string>& v) { fallback = v; },
        {{QStringLiteral("Nothing"), std::nullopt}, {QStringLiteral("Clock"), std::string("clock")}}, true);
    EXPECT_EQ(menu.title(), QStringLiteral("Nothing"));
    EXPECT_FALSE(menu.items()[0].checked);
    menu.choose(0);
    EXPECT_EQ(fallback, std::nullopt);
    menu.refresh();
    EXPECT_TRUE(menu.items()[0].checked);
}

TEST(MenuLabelLook, SizeAndHover)
{
    QWidget window;
    ChoiceMenu<int> menu([] { return 1; }, [](const int&) {}, {{QStringLiteral("Main Display"), 1}}, false);
    QFont font = menu.font();
    const int textWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Main Display"))));
    EXPECT_EQ(menu.sizeHint(), QSize(textWidth + 6 + 8 + 24, 28));
    ChoiceMenu<int> empty([] { return 1; }, [](const int&) {}, {}, false);
    EXPECT_EQ(empty.sizeHint(), QSize(8 + 24, 28)) << "only the chevron";

    menu.setParent(&window);
    menu.resize(menu.sizeHint());
    window.show();
    EXPECT_DOUBLE_EQ(menu.fillOpacity(), 0.07);
    QEnterEvent enter(QPointF(3, 14), QPointF(3, 14), QPointF(3, 14));
    QCoreApplication::sendEvent(&menu, &enter);
    EXPECT_DOUBLE_EQ(menu.fillOpacity(), 0.11);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&menu, &leave);
    EXPECT_DOUBLE_EQ(menu.fillOpacity(), 0.07);
    // The side padding takes the click; the rounded corner does not.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(4, 14));
    ASSERT_NE(menu.shownMenu(), nullptr);
    menu.shownMenu()->close();
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(1, 0)); // (0, 0) would mean the middle to QTest
    EXPECT_EQ(menu.shownMenu(), nullptr);
}

TEST(ChoiceTileLook, FillBadgeAndCheckMark)
{
    struct Case {
        bool selected;
        bool hovered;
        std::optional<QString> badge;
        double fill;
        QString corner;
    };
    const QString badge = QStringLiteral("arrow.down.circle");
    for (const Case& c : {Case{false, false, std::nullopt, 0.04, QString()}, Case{false, true, badge, 0.06, badge},
                         Case{true, false, badge, 0.08, QStringLiteral("checkmark.circle.fill")},
                         Case{true, true, std::nullopt, 0.08, QStringLiteral("checkmark.circle.fill")}}) {
        QWidget window;
        auto* tile = new ChoiceTile(QStringLiteral("Codex"), c.badge, c.selected, new LogoImage(std::nullopt), &window);
        tile->resize(300, tile->sizeHint().height());
        window.show();
        if (c.hovered) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(tile, &enter);
        }
        EXPECT_DOUBLE_EQ(tile->fillOpacity(), c.fill);
        EXPECT_EQ(tile->cornerSymbol(), c.corner);
    }
}

TEST(ChoiceTileLook, TakesTheWidthAndItsContentPlusForty)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new IslandStylePicture(true);
    auto* tile = new ChoiceTile(QStringLiteral("Pill Below Menu Bar"), std::nullopt, false, picture);
    layout->addWidget(tile);
    window.resize(500, 200);
    window.show();
    EXPECT_EQ(tile->width(), 500);
    const int name = tile->findChild<QLabel*>()->sizeHint().height();
    EXPECT_EQ(tile->height(), 56 + 12 + name + 40);
    int clicks = 0;
    QObject::connect(tile, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(250, 5));
    EXPECT_EQ(clicks, 1) << "the whole tile takes the click";
}

// The darkest text the tile's name draws, as the share of the text colour that shows through.
double nameInk(ChoiceTile& tile)
{
    QLabel* name = tile.findChild<QLabel*>();
    QImage image(tile.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    tile.render(&image);
    int darkest = 255;
    const QRect area = name->geometry();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, qRed(image.pixel(x, y)));
    return 1.0 - darkest / 255.0;
}

TEST(ChoiceTileLook, NameInThePrimaryColourOnlyWhenChosen)
{
    QPalette colors;
    colors.setColor(QPalette::WindowText, Qt::black);
    QWidget window;
    window.setPalette(colors);
    auto* layout = new QHBoxLayout(&window);
    auto* chosen = new ChoiceTile(QStringLiteral("Notch"), std::nullopt, true, new IslandStylePicture(false));
    auto* other = new ChoiceTile(QStringLiteral("Pill Below Menu Bar"), std::nullopt, false, new IslandStylePicture(true));
    layout->addWidget(chosen);
    layout->addWidget(other);
    window.show();
    EXPECT_GT(nameInk(*chosen), 0.85);
    EXPECT_LT(nameInk(*other), 0.7) << "the secondary colour";
    chosen->setSelected(false);
    other->setSelected(true);
    EXPECT_LT(nameInk(*chosen), 0.7);
    EXPECT_GT(nameInk(*other), 0.85);
}

TEST(StylePicture, NotchOnTheEdgePillBelowTheMenuBar)
{
    const IslandStylePicture notch(false);
    const IslandStylePicture pill(true);
    EXPECT_EQ(notch.size(), QSize(120, 56));
    EXPECT_EQ(pill.size(), QSize(120, 56));
    EXPECT_EQ(notch.shapeRect(), QRectF(26, 0, 68, 13));
    EXPECT_EQ(pill.shapeRect(), QRectF(31, 14, 58, 14)) << "5 below the 9-pixel menu bar";
}

TEST(LogoImageLook, TemplateInTheTextColourOrTheTerminal)
{
    tessellon::testing::TemporaryFolder folder;
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            logo.setPixelColor(x, y, QColor(0, 200, 0)); // its own colour never shows
    const QString file = QString::fromStdString((folder / "logo.png").string());
    ASSERT_TRUE(logo.save(file));
    folder.write("broken.png", "no picture");

    struct Case {
        std::optional<QString> file;
        bool fallback;
    };
    for (const Case& c : {Case{file, false}, Case{QString::fromStdString((folder / "broken.png").string()), true},
                         Case{QString::fromStdString((folder / "missing.png").string()), true}, Case{std::nullopt, true}}) {
        LogoImage view(c.file, QSize(40, 40));
        QPalette colors = view.palette();
        colors.setColor(QPalette::WindowText, QColor(200, 0, 0));
        view.setPalette(colors);
        ASSERT_TRUE(waitFor([&view] { return view.isLoaded(); }));
        EXPECT_EQ(view.showsFallback(), c.fallback);
        QImage shot(view.size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        view.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        int ink = 0, green = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor color = shot.pixelColor(x, y);
                ink += color.alpha() > 128 && color.red() > 150;
                green += color.green() > 100;
            }
        EXPECT_GT(ink, 20);
        EXPECT_EQ(green, 0);
        if (!c.fallback) {
            // The 2:1 logo fits the square: left half inked, right half empty, centred vertically.
            EXPECT_GT(shot.pixelColor(10, 20).alpha(), 200);
            EXPECT_EQ(shot.pixelColor(30, 20).alpha(), 0);
            EXPECT_EQ(shot.pixelColor(10, 5).alpha(), 0);
        }
    }
}

} // namespace
} // namespace tessellon::app::testing

namespace tessellon::app::testing {
namespace {

// A switch acts the same whichever way it is changed: whoever listens for `clicked` hears the
// pointer, the keyboard and a screen reader's toggle, with the new state; a page setting it to
// show a stored value is no change of the user's.
TEST(SwitchActions, EveryWayOfChangingItClicksIt)
{
    // A screen reader listens from the first switch made on.
    tessellon::testing::AccessibleEventLog listening;
    struct Way {
        const char* name;
        std::function<void(Switch&)> change;
    };
    const Way ways[] = {
        {"pointer", [](Switch& toggle) { QTest::mouseClick(&toggle, Qt::LeftButton); }},
        {"space", [](Switch& toggle) { QTest::keyClick(&toggle, Qt::Key_Space); }},
        {"screen reader", [](Switch& toggle) { ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(&toggle)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Switch toggle(QStringLiteral("Record activity"));
        toggle.show();
        std::vector<bool> heard;
        QObject::connect(&toggle, &QAbstractButton::clicked, [&](bool on) { heard.push_back(on); });
        way.change(toggle);
        way.change(toggle);
        EXPECT_EQ(heard, (std::vector<bool>{true, false}));
        EXPECT_FALSE(toggle.isChecked());
        toggle.setChecked(true);
        EXPECT_EQ(heard.size(), 2u) << "a stored value shown is no click";
    }
    // What a screen reader is told of it.
    Switch toggle(QStringLiteral("Record activity"));
    toggle.setChecked(true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Record activity"));
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
    toggle.setEnabled(false);
    EXPECT_FALSE(tessellon::testing::toggleAsScreenReader(&toggle)) << "a disabled switch offers no toggle";
}

} // namespace
} // namespace tessellon::app::testing
