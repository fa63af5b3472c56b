// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"
#include "Support/PicturesFolder.h"
#include "Settings/SettingsSupport.h"

#include "Platform/Fake/FakeDesktopPicture.h"
#include "Platform/Fake/FakeScreens.h"
#include "Support/ScreenReader.h"
#include "Support/TemporaryFolder.h"
#include "Support/ZipMaker.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/WidgetsPage.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"
#include "TessellonCore/DataPaths.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <fstream>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessellon::app::testing {
namespace {

using Entry = tessellon::testing::ZipEntry;
using tessellon::testing::makeZip;

std::string widget(const std::string& id, const std::string& name)
{
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "description": "About )" + name
        + R"(", "initial": "main", "states": {"main": {"compact": {"leading": {"text": ")" + name + R"("}}}}})";
}

std::vector<std::string> ids(const QList<WidgetCard*>& cards)
{
    std::vector<std::string> result;
    for (const auto* card : cards)
        result.push_back(card->id());
    return result;
}

class WidgetsPageTest : public MainWindowSetup {
protected:
    WidgetsPageTest()
    {
        // The library: two shipped widgets, "notes" on by default.
        writeShipped("library/notes/widget.json", widget("notes", "Notes"));
        writeShipped("library/timer/widget.json", widget("timer", "Timer"));
        writeShipped("library.json", R"({"on": ["notes"]})");
        userWidget("build", widget("build", "Build Status"));
        userWidget("clock", widget("clock", "Clock"));
        defaults.setBoolMap(QStringLiteral("widgetSwitches"), {{QStringLiteral("build"), false}});
        make();
        screens.setDisplays({{QStringLiteral("edid-a"), QStringLiteral("HDMI-1"), {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}});
    }
    ~WidgetsPageTest() override
    {
        page.reset();
        imports.reset();
    }
    void writeShipped(const std::string& path, const std::string& text)
    {
        const auto file = home / "shipped" / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    WidgetsPage& makePage()
    {
        imports = std::make_unique<ImportFlow>(temporary.path());
        page = std::make_unique<WidgetsPage>(model(), *controller, *imports, WidgetCard::Parts{picture, images, widths});
        page->resize(1100, 900);
        page->show();
        // On screen, with the layouts asked for before it done.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get(), 30000));
        return *page;
    }
    std::filesystem::path zip(const std::vector<Entry>& entries)
    {
        const auto file = work.path() / ("shared" + std::to_string(++made) + ".zip");
        makeZip(file, entries);
        return file;
    }
    // What is left in the temporary folder.
    std::vector<std::string> leftOver() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    bool importDone() { return waitFor([&] { return !imports->busy(); }, 10000); }

    platform::FakeScreens screens;
    platform::FakeDesktopPicture source;
    DesktopPicture picture{&source, &screens};
    ImageStore images;
    tessellon::testing::TemporaryFolder temporary;
    tessellon::testing::TemporaryFolder work;
    int made = 0;
    std::unique_ptr<ImportFlow> imports;
    std::unique_ptr<WidgetsPage> page;
};

TEST_F(WidgetsPageTest, ListsYoursOnFirstThenTheLibraryAndSearches)
{
    makePage();
    ASSERT_TRUE(controller->runtime().widgets().count("notes"));
    EXPECT_EQ(page->matches(), (std::vector<std::string>{"clock", "build"})) << "on first, each group by name";
    EXPECT_EQ(ids(page->mainCards()), (std::vector<std::string>{"clock", "build"}));
    EXPECT_EQ(page->mainCards()[1]->trailing(), QStringLiteral("Off"));
    EXPECT_TRUE(page->showsLibrary());
    EXPECT_EQ(ids(page->libraryCards()), (std::vector<std::string>{"notes", "timer"}));

    const auto glass = page->searchField()->findChild<QAction*>(QStringLiteral("searchGlass"));
    ASSERT_NE(glass, nullptr) << "the search field shows its magnifying glass";
    EXPECT_FALSE(glass->icon().isNull());
    page->searchField()->setText(QStringLiteral("not"));
    settle(30);
    EXPECT_EQ(page->matches(), std::vector<std::string>{"notes"}) << "a search looks through the library too";
    EXPECT_FALSE(page->showsLibrary());
    page->searchField()->setText(QStringLiteral("zzz"));
    settle(30);
    EXPECT_TRUE(page->matches().empty());
    EXPECT_EQ(page->mainCards().size(), 0);
    EXPECT_TRUE(page->newWidgetCard()) << "the new-widget card stays alone";
    page->searchField()->setText(QStringLiteral("  "));
    settle(30);
    EXPECT_EQ(page->matches().size(), 4u) << "only spaces: every widget, library ones included";
}

TEST_F(WidgetsPageTest, ASwitchTurnsAWidgetOffAndOnAndTheCardFollows)
{
    makePage();
    WidgetCard* timer = page->libraryCards()[1];
    ASSERT_EQ(timer->id(), "timer");
    EXPECT_FALSE(controller->isOn("timer"));
    EXPECT_TRUE(timer->greyed());
    QTest::mouseClick(timer->onSwitch(), Qt::LeftButton);
    EXPECT_TRUE(controller->isOn("timer"));
    settle(30);
    EXPECT_FALSE(page->libraryCards()[1]->greyed());
    QTest::mouseClick(page->libraryCards()[1]->onSwitch(), Qt::LeftButton);
    EXPECT_FALSE(controller->isOn("timer"));

    // A screen reader's toggle (as AT-SPI reaches it) switches it the same way.
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(page->libraryCards()[1]->onSwitch()));
    EXPECT_TRUE(controller->isOn("timer"));
    settle(30);
    EXPECT_FALSE(page->libraryCards()[1]->greyed());
    ASSERT_TRUE(tessellon::testing::toggleAsScreenReader(page->libraryCards()[1]->onSwitch()));
    EXPECT_FALSE(controller->isOn("timer"));
}

// Two of our shortcuts on the same keys: the card of the widget they open shows them as its own;
// the other card says whose they are. Looked at in a picture.
TEST_F(WidgetsPageTest, ACardSaysWhoseKeysItsShortcutOpensWhenAnotherOfOursHasThem)
{
    writeShipped("system/ai/widget.json", widget("ai", "Launcher"));
    controller->runtime().reloadIfChanged(true);
    makePage();
    const auto card = [&](const std::string& id) -> WidgetCard* {
        for (WidgetCard* shown : page->mainCards() + page->libraryCards())
            if (shown->id() == id)
                return shown;
        return nullptr;
    };
    const QString keys = QString::fromStdString(spec::KeyCombo::parse("ctrl+opt+v")->symbol());
    controller->setShortcut(spec::KeyCombo::parse("ctrl+opt+v"), "notes");
    settle(30);
    ASSERT_NE(card("notes"), nullptr);
    EXPECT_EQ(card("notes")->trailing(), keys);
    controller->setShortcut(spec::KeyCombo::parse("ctrl+opt+v"), "clock");
    settle(30);
    EXPECT_EQ(card("clock")->trailing(), keys) << "the first by id acts";
    EXPECT_EQ(card("notes")->trailing(), keys + QStringLiteral(" opens Clock"));
    controller->setShortcut(spec::KeyCombo::parse("ctrl+opt+v"), widgets::WidgetController::launcherID);
    settle(30);
    EXPECT_EQ(card("clock")->trailing(), keys + QStringLiteral(" opens Tessellon"));
    EXPECT_EQ(card("notes")->trailing(), keys + QStringLiteral(" opens Tessellon"));
    QImage image(card("notes")->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    card("notes")->render(&image);
    EXPECT_TRUE(image.save(tessellon::testing::picturesFolder() + QStringLiteral("/card-shortcut-taken.png")));
    controller->setShortcut(std::nullopt, widgets::WidgetController::launcherID);
    settle(30);
    EXPECT_EQ(card("clock")->trailing(), keys);
}

// A screen reader tells the cards' switches apart by their widget, and names the search field's
// two symbol buttons.
TEST_F(WidgetsPageTest, SwitchesAndSearchButtonsAreNamed)
{
    makePage();
    QStringList switches;
    for (WidgetCard* card : page->libraryCards() + page->mainCards())
        if (card->onSwitch())
            switches << QAccessible::queryAccessibleInterface(card->onSwitch())->text(QAccessible::Name);
    ASSERT_FALSE(switches.isEmpty());
    EXPECT_TRUE(switches.contains(QStringLiteral("Turn Timer on or off"))) << switches.join(u", ").toStdString();
    EXPECT_EQ(QSet<QString>(switches.begin(), switches.end()).size(), switches.size()) << "each its own name";

    page->searchField()->setText(QStringLiteral("ti"));
    QStringList buttons;
    for (QAbstractButton* button : page->searchField()->findChildren<QAbstractButton*>())
        buttons << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Clear search"), QStringLiteral("Search widgets")}));
}

TEST_F(WidgetsPageTest, NewWidgetOpensTheEditorAndAFailureSaysSo)
{
    makePage();
    QTest::mouseClick(page->newWidgetCard(), Qt::LeftButton);
    EXPECT_EQ(model().page(), AppModel::Page::widget);
    ASSERT_TRUE(model().editingWidget());
    const QString first = *model().editingWidget();
    EXPECT_TRUE(controller->runtime().widgets().count(first.toStdString())) << "loaded at once";
    settle(30);
    QTest::mouseClick(page->newWidgetCard(), Qt::LeftButton);
    EXPECT_NE(*model().editingWidget(), first);
    EXPECT_TRUE(page->problem().isEmpty());

    // The widgets folder can't be written: a file stands in its place (modes do not stop root).
    model().setPage(AppModel::Page::widgets);
    const auto folder = core::DataPaths::widgets();
    std::filesystem::rename(folder, folder.string() + ".away");
    std::ofstream(folder) << "in the way";
    settle(30);
    QTest::mouseClick(page->newWidgetCard(), Qt::LeftButton);
    std::filesystem::remove(folder);
    std::filesystem::rename(folder.string() + ".away", folder);
    EXPECT_EQ(model().page(), AppModel::Page::widgets);
    EXPECT_EQ(page->problem(), QStringLiteral("Couldn't make a new widget: your widgets folder can't be written."));
}

TEST_F(WidgetsPageTest, AGoodImportReachesTheReviewAndReplacesTheOneBefore)
{
    makePage();
    int ready = 0;
    QObject::connect(imports.get(), &ImportFlow::ready, [&] { ++ready; });
    page->importFile(zip({{"weather/", "", AE_IFDIR}, {"weather/widget.json", widget("weather", "Weather")}}));
    ASSERT_TRUE(importDone());
    ASSERT_TRUE(imports->pending());
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(imports->pending()->review.name, "Weather");
    const auto firstRoot = imports->pending()->root;
    EXPECT_EQ(firstRoot.parent_path(), temporary.path());
    struct stat info {};
    ASSERT_EQ(::stat(firstRoot.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Two widgets at the top: the first by name, whatever order the file system lists them.
    for (const auto& [first, second] : {std::pair{"alpha", "zeta"}, std::pair{"zeta", "alpha"}}) {
        page->importFile(zip({{std::string(first) + "/widget.json", widget(first, first)},
                              {std::string(second) + "/widget.json", widget(second, second)}}));
        ASSERT_TRUE(importDone());
        ASSERT_TRUE(imports->pending());
        EXPECT_EQ(imports->pending()->review.id, "alpha") << first << " unpacked first";
    }
    ASSERT_TRUE(importDone());
    ASSERT_TRUE(imports->pending());
    EXPECT_EQ(imports->pending()->review.id, "alpha");
    EXPECT_FALSE(std::filesystem::exists(firstRoot)) << "the import before is discarded";
    EXPECT_EQ(leftOver().size(), 1u);
    imports->discard();
    EXPECT_TRUE(leftOver().empty());
}

TEST_F(WidgetsPageTest, RefusedImportsSayWhyAndLeaveNothingBehind)
{
    makePage();
    std::vector<Entry> flood;
    for (int i = 0; i < 10000; ++i)
        flood.push_back({"w/f" + std::to_string(i), "x"});
    flood.push_back({"w/widget.json", widget("w", "W")});
    std::ofstream(work.path() / "notes.txt") << "not a zip";
    struct Case {
        std::filesystem::path file;
        const char* problem;
    };
    const Case cases[] = {
        {zip({{"w/widget.json", widget("w", "W")}, {"w/link", "", AE_IFLNK, "/etc"}, {"w/link/passwd", "x"}}),
            "\u201Cw/link/passwd\u201D would be written through a link."},
        {zip({{"w/widget.json", widget("w", "W")}, {"w/../../escape", "x"}}),
            "\u201Cw/../../escape\u201D would land outside the widget's folder."},
        {zip(flood), "It has more than 5000 entries, too many for a widget."},
        {work.path() / "notes.txt", "It isn't a zip that could be opened."},
        {zip({{"a/b/widget.json", widget("w", "W")}}), "There's no widget.json in it."},
        {zip({{"w/widget.json", "{\"id\": 3}"}}), nullptr},
    };
    for (const Case& c : cases) {
        page->importFile(c.file);
        ASSERT_TRUE(importDone());
        const QString expected = QStringLiteral("Couldn't import ") + QString::fromStdString(c.file.filename().string())
            + QStringLiteral(": ");
        EXPECT_TRUE(page->problem().startsWith(expected)) << page->problem().toStdString();
        if (c.problem) {
            EXPECT_EQ(page->problem(), expected + QString::fromUtf8(c.problem));
        }
        EXPECT_FALSE(imports->pending());
        EXPECT_TRUE(leftOver().empty()) << c.file;
        EXPECT_FALSE(std::filesystem::exists(temporary.path().parent_path() / "escape"));
    }
}

TEST_F(WidgetsPageTest, AFailedReviewLeavesNoDiscardedImportPending)
{
    makePage();
    page->importFile(zip({{"weather/widget.json", widget("weather", "Weather")}}));
    ASSERT_TRUE(importDone());
    ASSERT_TRUE(imports->pending());
    int changes = 0;
    QObject::connect(imports.get(), &ImportFlow::pendingChanged, [&] { ++changes; });
    page->importFile(zip({{"broken/widget.json", "{ not json"}}));
    ASSERT_TRUE(importDone());
    EXPECT_FALSE(imports->pending()) << "the discarded import is no longer pending";
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(leftOver().empty());
    EXPECT_FALSE(page->problem().isEmpty());

    // A zip that does not unpack leaves the pending import alone.
    page->importFile(zip({{"weather/widget.json", widget("weather", "Weather")}}));
    ASSERT_TRUE(importDone());
    page->importFile(work.path() / "missing.zip");
    ASSERT_TRUE(importDone());
    EXPECT_TRUE(imports->pending());
    EXPECT_TRUE(page->problem().isEmpty() == false);
}

// A library widget whose compact look has an equaliser, playing (or not) in its preview's data.
std::string player(const std::string& id, bool playing)
{
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "initial": "main", "states": {"main": {"compact": {)"
        + R"("leading": {"symbol": "music.note"}, "trailing": {"equalizer": {"active_when": {"player.playing": true}}}}}},)"
        + R"("preview": {"data": {"player": {"playing": )" + (playing ? "true" : "false") + "}}}}";
}

// Where a widget's view was drawn again, and how often.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* view) { view->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            drawn += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    void clear()
    {
        paints = 0;
        drawn = QRegion();
    }
    int paints = 0;
    QRegion drawn;
};

class PreviewMotionTest : public WidgetsPageTest {
protected:
    // The library's "playing" and "paused" players and a "loading" widget with a spinner, all on.
    void makeLibrary()
    {
        writeShipped("library/playing/widget.json", player("playing", true));
        writeShipped("library/paused/widget.json", player("paused", false));
        writeShipped("library/loading/widget.json",
            R"({"id": "loading", "name": "Loading", "initial": "main", "states": {"main": {"compact": {)"
            R"("leading": {"symbol": "tray"}, "trailing": "spinner"}}}})");
        writeShipped("library.json", R"({"on": ["notes", "playing", "paused", "loading"]})");
        make();
        makePage();
    }
    IslandView* view(const char* id) const
    {
        for (WidgetCard* card : page->libraryCards())
            if (card->id() == id)
                return card->findChild<IslandView*>();
        return nullptr;
    }
    // The island shows the widget as the user would have it: opened, on its own data.
    void show(const std::string& id, bool playing)
    {
        widgets::WidgetRuntime::Opening how;
        how.data = {{"player", core::JSONValue::object({{"playing", playing}})}};
        ASSERT_TRUE(runtime().open(id, how));
    }
};

// A preview whose widget plays in the island shows its equaliser moving, drawing again only the
// equaliser's pixels at each frame; while none of it is on screen, or its widget is off, its
// frames stop, and they go on when it shows again. A preview whose widget does not play has no
// frames at all.
TEST_F(PreviewMotionTest, APlayingPreviewRedrawsOnlyItsEqualizerAndOnlyWhileSeen)
{
    makeLibrary();
    show("playing", true);
    IslandView* playing = view("playing");
    IslandView* paused = view("paused");
    ASSERT_TRUE(playing && paused);
    PaintLog log(playing);
    PaintLog still(paused);
    // The still one's bars first settle to rest.
    EXPECT_TRUE(waitFor([&] { return !paused->isAnimating(); }, 3000)) << "a widget that does not play does not move";
    settle(100);
    ASSERT_TRUE(playing->isAnimating());
    log.clear();
    still.clear();
    EXPECT_TRUE(waitFor([&] { return log.paints > 5; }, 3000)) << "the equaliser moves";
    const QRect drawn = log.drawn.boundingRect();
    EXPECT_LE(drawn.width(), 30) << "only the equaliser: " << drawn.width() << "×" << drawn.height();
    EXPECT_LE(drawn.height(), 22);
    const auto equalizer = playing->itemRect("equalizer");
    ASSERT_TRUE(equalizer);
    EXPECT_TRUE(log.drawn.contains(equalizer->toAlignedRect())) << "all of the equaliser";
    EXPECT_EQ(still.paints, 0) << "nothing of the still preview is drawn again";
    // Two moments of the window as it stands, drawn frame by frame: only the equaliser differs.
    const QString path = tessellon::testing::picturesFolder();
    for (const char* name : {"/widgets-page-playing-1.png", "/widgets-page-playing-2.png"}) {
        EXPECT_TRUE(page->screen()->grabWindow(page->winId()).save(path + QString::fromUtf8(name)));
        settle(130);
    }

    struct Case {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"page hidden", [&] { page->hide(); }, [&] { page->show(); }},
        {"window minimised", [&] { page->showMinimized(); }, [&] { page->showNormal(); }},
        // Greyed, it would be drawn whole at every frame; and a widget that is off does not play.
        {"widget off", [&] { controller->setEnabled("playing", false); },
            [&] {
                controller->setEnabled("playing", true);
                show("playing", true);
            }},
        {"scrolled away",
            [&] {
                page->resize(1100, 200);
                page->verticalScrollBar()->setValue(0);
            },
            [&] { page->ensureWidgetVisible(playing); }},
    };
    for (const Case& c : cases) {
        c.away();
        EXPECT_TRUE(waitFor([&] { return !playing->isAnimating(); }, 3000)) << c.name << ": no frames";
        settle(100);
        log.clear();
        settle(200);
        EXPECT_EQ(log.paints, 0) << c.name;
        c.back();
        EXPECT_TRUE(waitFor([&] { return playing->isAnimating() && log.paints > 3; }, 3000))
            << c.name << ": it moves again once seen";
    }
}

// A preview moves its clock-driven glyphs only while the island shows its widget moving them on
// the widget's own data; otherwise they are drawn at rest and no timer runs. Played in order, as
// the island's widget comes, changes and goes.
TEST_F(PreviewMotionTest, APreviewMovesOnlyWhileTheIslandShowsItsWidgetMoving)
{
    makeLibrary();
    IslandView* playing = view("playing");
    IslandView* loading = view("loading");
    ASSERT_TRUE(playing && loading);
    PaintLog playingLog(playing);
    PaintLog loadingLog(loading);

    struct Step {
        const char* name;
        std::function<void()> act;
        bool playingMoves;
        bool loadingMoves;
    };
    const Step steps[] = {
        {"nothing in the island", [] {}, false, false},
        {"shown, not playing", [&] { show("playing", false); }, false, false},
        {"starts playing", [&] { runtime().deliver("playing", {{"player", core::JSONValue::object({{"playing", true}})}}, std::nullopt); },
            true, false},
        {"the island stowed", [&] { controller->island().setStowed(true); }, false, false},
        {"the island back", [&] { controller->island().setStowed(false); }, true, false},
        {"another widget in front", [&] { show("loading", false); }, false, true},
        {"that one hidden: the player resumes", [&] { runtime().hide(); }, true, false},
        {"its preview data shown in the island", [&] {
             widgets::WidgetRuntime::Opening how;
             how.preview = true;
             how.asTask = false;
             ASSERT_TRUE(runtime().open("playing", how));
         }, false, false},
        {"all hidden", [&] {
             for (int i = 0; i < 4 && runtime().active(); ++i)
                 runtime().hide();
             ASSERT_FALSE(runtime().active());
         }, false, false},
    };
    struct Preview {
        IslandView* view;
        PaintLog* log;
        bool moves;
    };
    for (const Step& step : steps) {
        step.act();
        for (const Preview& preview : {Preview{playing, &playingLog, step.playingMoves}, Preview{loading, &loadingLog, step.loadingMoves}}) {
            IslandView* view = preview.view;
            PaintLog* log = preview.log;
            if (preview.moves) {
                log->clear();
                EXPECT_TRUE(waitFor([&] { return view->isAnimating() && log->paints > 3; }, 3000)) << step.name;
                continue;
            }
            // At rest: the equaliser's bars first settle; then nothing runs or is drawn again,
            // and the glyph stands as it is drawn at rest, not frozen in motion.
            EXPECT_TRUE(waitFor([&] { return !view->isAnimating(); }, 3000)) << step.name << ": no timer";
            settle(50);
            log->clear();
            settle(150);
            EXPECT_EQ(log->paints, 0) << step.name;
            const QImage first = view->grab().toImage();
            settle(70);
            EXPECT_TRUE(view->grab().toImage() == first) << step.name << ": drawn at rest";
            EXPECT_FALSE(view->isAnimating()) << step.name << ": drawing it starts no timer";
        }
    }
}

// The page in light and dark, written as PNGs to look at.
TEST_F(WidgetsPageTest, ScrollsOnlyAsFarAsTheCardsGo)
{
    makePage();
    const struct {
        int width;
        int height;
        bool scrolls;
    } sizes[] = {{1100, 900, false}, {420, 500, true}, {1100, 900, false}};
    for (const auto& size : sizes) {
        page->resize(size.width, size.height);
        const QScrollBar* bar = page->verticalScrollBar();
        // The window manager gives the size in its own time, and the page is laid out after it.
        EXPECT_TRUE(waitFor([&] { return page->size() == QSize(size.width, size.height) && (bar->maximum() > 0) == size.scrolls; },
            30000))
            << size.width << "x" << size.height;
        // Scrolled to the end, the last card is in view and no empty screenful follows it.
        const QWidget* last = page->libraryCards().back();
        const int lastBottom = last->mapTo(page->widget(), QPoint(0, last->height())).y();
        EXPECT_LE(page->widget()->height() - lastBottom, std::max(40, size.height - lastBottom))
            << size.width << "x" << size.height;
    }
}

TEST_F(WidgetsPageTest, ACardShowsAtMostTwoLinesOfItsDescriptionEndingInAnEllipsisWhenCut)
{
    const QString longText = QStringLiteral("A note for each application: open it over any application to read or add the lines you "
                                            "keep for it, and find them again the next time it is in front.");
    const struct {
        const char* name;
        QString description;
        int width;
        int lines;
        bool cut;
    } cases[] = {
        {"short", QStringLiteral("About Notes"), 330, 1, false},
        {"long", longText, 330, 2, true},
        {"long, wide enough", longText, 1400, 1, false},
        {"one long word", QString(200, QLatin1Char('w')), 330, 2, true},
    };
    for (const auto& c : cases) {
        GridCard card(QStringLiteral("App Notes"), c.description, std::nullopt, std::nullopt, false, nullptr, picture);
        card.resize(c.width, card.sizeHint().height());
        card.show();
        QCoreApplication::processEvents();
        QLabel* shown = nullptr;
        for (QLabel* label : card.findChildren<QLabel*>())
            if (label->text().startsWith(c.description.left(4)))
                shown = label;
        ASSERT_NE(shown, nullptr) << c.name;
        const QStringList lines = shown->text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << c.name << ": " << shown->text().toStdString();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut) << c.name;
        for (const QString& line : lines)
            EXPECT_LE(shown->fontMetrics().horizontalAdvance(line), c.width) << c.name;
        EXPECT_EQ(card.accessibleDescription(), c.description) << c.name;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name), c.description) << c.name << ": read whole";
    }
}

class WidgetsPicture : public WidgetsPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WidgetsPicture, WidgetsPage)
{
    QPalette colors = QApplication::style()->standardPalette();
    if (GetParam()) {
        colors.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        colors.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
        colors.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
        colors.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
        colors.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
        colors.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    }
    QApplication::setPalette(colors);
    core::PixelBuffer wall = solid(1920, 1080, 0x2d5f8b);
    source.setRootPixmap(wall);
    makePage();
    waitFor([&] { return !picture.image().isNull(); }, 3000);
    imports->setProblem(QStringLiteral("Couldn't import shared.zip: There's no widget.json in it."));
    settle(80);
    page->setAutoFillBackground(true);
    QImage image(page->size(), QImage::Format_ARGB32);
    page->render(&image);
    const QString path = tessellon::testing::picturesFolder();
    EXPECT_TRUE(image.save(path + (GetParam() ? QStringLiteral("/widgets-page-dark.png") : QStringLiteral("/widgets-page-light.png"))));
    // The search field's placeholder reads on the page.
    const QColor placeholder = page->searchField()->palette().color(QPalette::PlaceholderText);
    const int ground = qGray(page->palette().color(QPalette::Window).rgb());
    const double shown = placeholder.alphaF() * qGray(placeholder.rgb()) + (1 - placeholder.alphaF()) * ground;
    EXPECT_GE(std::abs(shown - ground), 60) << placeholder.name(QColor::HexArgb).toStdString();

    // A card with a note: the raised hand stands before the note, which replaces the shortcut.
    GridCard noted(QStringLiteral("Meeting Notes"), QStringLiteral("Opens the notes of the meeting you are in, with its agenda, who comes, the links its invitation shares and what was said last time"),
                   QStringLiteral("Ctrl+M"), QStringLiteral("Asks for Calendar"), false, nullptr, picture);
    noted.setAutoFillBackground(true);
    noted.resize(330, noted.sizeHint().height());
    noted.show();
    settle(40);
    EXPECT_EQ(noted.trailing(), QStringLiteral("Asks for Calendar"));
    QImage card(noted.size(), QImage::Format_ARGB32);
    noted.render(&card);
    EXPECT_TRUE(card.save(path + (GetParam() ? QStringLiteral("/card-note-dark.png") : QStringLiteral("/card-note-light.png"))));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, WidgetsPicture, ::testing::Values(false, true),
    [](const auto& param) { return param.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace tessellon::app::testing
