// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"
#include "Support/PicturesFolder.h"

#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/ColoredText.h"
#include "Tessellon/Stats/DayTimeline.h"
#include "Tessellon/Stats/HoursChart.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/PermissionBanner.h"
#include "Tessellon/Stats/RecentList.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/Tooltip.h"
#include "Tessellon/Stats/YearGrid.h"
#include "TessellonCore/CalendarDays.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace tessellon::stats::testing {
namespace {

using namespace Qt::StringLiterals;
using Target = ActivityShell::Target;

QPalette activityDarkPalette()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    return palette;
}

// The application as the page sees it, with what the page asked of it.
class FakeShell : public ActivityShell {
public:
    State now;
    std::vector<Target> opened;
    std::vector<PermissionGap> explained;
    int recordingTurnedOn = 0;
    int loginTurnedOn = 0;
    int dismissed = 0;

    State state() const override { return now; }
    void turnOnRecording() override { ++recordingTurnedOn; }
    void turnOnLoginItem() override { ++loginTurnedOn; }
    void dismissLoginNotice() override { ++dismissed; }
    void open(Target target) override { opened.push_back(target); }
    void explain(const PermissionGap& gap) override { explained.push_back(gap); }

    void publish(State state)
    {
        now = std::move(state);
        emit changed();
    }
};

// A year of activity in Berlin up to Tue 2 April 2024, 12:00: every day some time in one of
// five applications, more on weekdays; today a morning across four applications and a private one.
struct YearFixture {
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    tessellon::testing::TemporaryFolder folder;
    std::filesystem::path database = folder / "activity.sqlite";
    std::int64_t now = localTime(2024, 4, 2, 12);

    YearFixture()
    {
        const core::CalendarDays days;
        const char* apps[] = {"org.gnome.TextEditor", "firefox", "org.gnome.Terminal", "thunderbird", "code"};
        std::vector<core::Event> events;
        const std::int64_t today = days.startOfDay(now);
        for (int back = 372; back >= 1; --back) {
            const std::int64_t day = days.addDays(today, -back);
            const int weekday = back % 7;
            if (back % 11 == 3)
                continue; // a day off now and then
            const std::int64_t start = day + 9 * hour;
            const std::int64_t length = (weekday < 5 ? 2 * hour : 30 * minute) + (back % 5) * 20 * minute;
            events.push_back(activityEvent(start, Kind::appActivate, std::string(apps[back % 5]), "Work"));
            events.push_back(activityEvent(start + length / 2, Kind::appActivate, std::string(apps[(back + 2) % 5]), "More work"));
            events.push_back(activityEvent(start + length, Kind::idleStart, std::string(apps[(back + 2) % 5]), "More work", std::nullopt,
                {{"idle_ms", core::JSONValue(0)}}));
        }
        const auto at = [&](int h, int m) { return localTime(2024, 4, 2, h, m); };
        const std::optional<std::string> editor = "org.gnome.TextEditor";
        const std::optional<std::string> browser = "firefox";
        const std::optional<std::string> terminal = "org.gnome.Terminal";
        const std::optional<std::string> mail = "thunderbird";
        events.push_back(activityEvent(at(8, 40), Kind::idleEnd, editor, "notes.md"));
        events.push_back(activityEvent(at(9, 25), Kind::appActivate, browser, "Release notes <b>bold</b> – Mozilla Firefox"));
        events.push_back(activityEvent(at(9, 50), Kind::appActivate, terminal, "~/src/tessellon"));
        events.push_back(activityEvent(at(10, 35), Kind::appActivate, editor, "notes.md"));
        events.push_back(activityEvent(at(10, 50), Kind::privateActive));
        events.push_back(activityEvent(at(11, 0), Kind::appActivate, mail, "Inbox"));
        events.push_back(activityEvent(at(11, 12), Kind::appActivate, terminal, "~/src/tessellon"));
        events.push_back(activityEvent(at(11, 40), Kind::appActivate, browser, ""));
        core::EventStore store(database);
        store.append(events);
        store.upsertApp("org.gnome.TextEditor", std::string("Text Editor"), std::nullopt, std::nullopt);
        store.upsertApp("firefox", std::string("Firefox"), std::nullopt, std::nullopt);
        store.upsertApp("org.gnome.Terminal", std::string("Terminal <b>"), std::nullopt, std::nullopt);
        store.upsertApp("thunderbird", std::string("Thunderbird"), std::nullopt, std::nullopt);
    }
};

class ActivityPageTest : public ::testing::Test, protected YearFixture {
protected:
    void SetUp() override { QApplication::setPalette(m_light); }
    void TearDown() override
    {
        m_page.reset();
        QApplication::setPalette(m_light);
    }

    OverviewModel& model()
    {
        if (!m_model) {
            auto [today, days] = OverviewModel::storeLoaders(database, [this] { return now; });
            m_model = std::make_unique<OverviewModel>(today, days, [this] { return now; });
        }
        return *m_model;
    }

    // The page in a window 1100 wide, its figures loaded.
    ActivityPage& show(int width = 1100, int height = 1000)
    {
        QSignalSpy days(&model(), &OverviewModel::daysChanged);
        m_page = std::make_unique<ActivityPage>(shell, model(), &icons);
        m_page->resize(width, height);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return days.count() >= 1; }, 10000));
        QApplication::processEvents();
        return *m_page;
    }

    // The page as the window shows it, hover labels included, with no control focused.
    QImage shoot(const QString& name)
    {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QApplication::processEvents();
        const QImage image = m_page->grab().toImage();
        image.save(tessellon::testing::picturesFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    // The model over loaders that wait until `gate` opens; the today loader throws when `fails`.
    OverviewModel& gatedModel(std::shared_future<void> gate, bool fails = false)
    {
        auto [today, days] = OverviewModel::storeLoaders(database, [this] { return now; });
        m_model = std::make_unique<OverviewModel>(
            [today, gate, fails](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
                gate.wait();
                if (fails)
                    throw core::StoreError("file is not a database");
                return today(from, to, calendar);
            },
            [days, gate, fails](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
                gate.wait();
                if (fails)
                    throw core::StoreError("file is not a database");
                return days(from, to, calendar);
            },
            [this] { return now; });
        return *m_model;
    }

    // The page over the model, shown in a window of its usual size.
    bool showPage()
    {
        m_page = std::make_unique<ActivityPage>(shell, model(), &icons);
        m_page->resize(1100, 1000);
        m_page->show();
        return QTest::qWaitForWindowExposed(m_page.get());
    }

    static void moveTo(QWidget& widget, QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }

    FakeShell shell;
    AppIcons icons{nullptr};
    std::unique_ptr<OverviewModel> m_model;
    std::unique_ptr<ActivityPage> m_page;
    QPalette m_light = QApplication::palette();
};

TEST_F(ActivityPageTest, ShowsTodayFromTheStoreAndReloadsEachTimeItComesOnScreen)
{
    shell.now.startsAtLogin = false;
    ActivityPage& page = show();
    EXPECT_EQ(page.summary()->accessibleName(), u"Active for 3h20m today across 5 apps, mostly Terminal <b>."_s);
    EXPECT_EQ(page.summary()->text(), page.summary()->accessibleName()) << "a name is shown as text, not markup";
    const QString shown = page.summary()->text();
    EXPECT_EQ(page.summary()->colorAt(shown.indexOf(u"Terminal"_s)), primaryColor(page.palette()));
    EXPECT_EQ(page.summary()->colorAt(0), secondaryColor(page.palette()));
    std::vector<std::pair<QString, QString>> tiles;
    for (const Tile* tile : page.tiles())
        tiles.emplace_back(tile->value(), tile->label());
    EXPECT_EQ(tiles, (std::vector<std::pair<QString, QString>>{{u"3h20m"_s, u"Active"_s}, {u"45m"_s, u"Longest focus"_s},
                         {u"4"_s, u"Focus blocks (25m+)"_s}, {u"7"_s, u"App switches"_s}, {u"0"_s, u"Keystrokes"_s}}));

    ASSERT_EQ(page.recentList()->rows().size(), 4u);
    EXPECT_EQ(page.recentList()->rows()[0].title, u"Firefox"_s) << "an empty title counts as none";
    EXPECT_EQ(page.recentList()->rows()[1].title, u"~/src/tessellon"_s);
    EXPECT_EQ(page.recentList()->rows()[3].title, u"Private"_s);

    EXPECT_EQ(page.timeline()->blocks().size(), 8u);
    EXPECT_EQ(page.timeline()->topApps(), (std::vector<std::string>{"org.gnome.Terminal", "org.gnome.TextEditor", "firefox"}));
    // Weeks start on Sunday here: 52 weeks, then Sunday to Tuesday.
    EXPECT_EQ(page.yearGrid()->days().size(), 367u);

    QSignalSpy today(&model(), &OverviewModel::todayChanged);
    page.hide();
    page.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return today.count() >= 1; }, 5000)) << "coming on screen again reloads";

    shoot(u"activity-page-light"_s);
}

// In the narrowest main window (900 wide, 669 of it for the page) the Recent card's texts stay
// readable: each is whole or keeps four characters before its ellipsis, and a name that could not
// is left out beside its title. In the usual window every name shows.
TEST_F(ActivityPageTest, TheRecentRowsStayReadableInTheNarrowestWindow)
{
    {
        core::EventStore store(database);
        const auto at = [&](int m) { return localTime(2024, 4, 2, 11, m); };
        store.append({activityEvent(at(44), Kind::appActivate, std::string("code"), "RecentList.cpp - tessellon - Visual Studio Code"),
            activityEvent(at(48), Kind::appActivate, std::string("libreoffice-writer"), "Quarterly report.odt - LibreOffice Writer"),
            activityEvent(at(52), Kind::appActivate, std::string("org.gnome.Nautilus"), "Downloads"),
            activityEvent(at(56), Kind::appActivate, std::string("org.gnome.Evolution"), "Inbox (3 unread) - Evolution")});
        store.upsertApp("code", std::string("Visual Studio Code"), std::nullopt, std::nullopt);
        store.upsertApp("libreoffice-writer", std::string("LibreOffice Writer"), std::nullopt, std::nullopt);
        store.upsertApp("org.gnome.Nautilus", std::string("Files"), std::nullopt, std::nullopt);
        store.upsertApp("org.gnome.Evolution", std::string("Evolution"), std::nullopt, std::nullopt);
    }
    const auto readable = [](const QString& shown, const QString& whole) {
        return shown == whole || (shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)) && shown.size() >= 5);
    };
    for (const int width : {669, 869}) {
        SCOPED_TRACE(width);
        const RecentList& recent = *show(width).recentList();
        shoot(u"activity-page-%1"_s.arg(width));
        ASSERT_EQ(recent.rows().size(), 4u);
        const auto shown = recent.shown();
        ASSERT_EQ(shown.size(), 4u);
        int names = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const RecentRow& row = recent.rows()[i];
            EXPECT_TRUE(readable(shown[i].title, row.title)) << shown[i].title.toStdString() << " for " << row.title.toStdString();
            if (shown[i].appName) {
                ++names;
                EXPECT_TRUE(readable(*shown[i].appName, *row.appName))
                    << shown[i].appName->toStdString() << " for " << row.appName->toStdString();
            }
        }
        if (width == 869) {
            EXPECT_EQ(names, 4);
        }
        m_page.reset();
    }
}

TEST_F(ActivityPageTest, TheDarkPageAndItsHoverLabels)
{
    QApplication::setPalette(activityDarkPalette());
    shell.now.recordsActivity = true;
    shell.now.missingPermissions = 1;
    shell.now.gaps = permissionGaps({false, u"Log in to an X11 session."_s}, {}, {}, {});
    ActivityPage& page = show();
    ASSERT_TRUE(page.banner());

    // Hovering the first block of the timeline: its application, window and times.
    // The band shows 8:00 to 12:00; the marker's room is above it.
    QWidget& chart = *page.timeline()->chart();
    moveTo(chart, QPointF(chart.width() * 50.0 / 240, 18));
    ASSERT_TRUE(page.timeline()->hover().value());
    ASSERT_TRUE(page.timeline()->tooltip());
    EXPECT_TRUE(page.timeline()->tooltip()->isVisible());
    EXPECT_EQ(page.timeline()->tooltip()->lines(), (QStringList{u"Text Editor"_s, u"notes.md"_s, u"8:40\u202fAM\u20139:25\u202fAM \u00b7 45m"_s}));
    moveTo(chart, QPointF(chart.width() * 50.0 / 240, 40));
    EXPECT_FALSE(page.timeline()->hover().value()) << "the hour labels hover nothing";

    // Hovering today's square of the year.
    YearGrid& grid = *page.yearGrid();
    const QRectF squares = grid.squaresRect();
    const double pitch = grid.cellSize() + 4;
    moveTo(grid, squares.topLeft() + QPointF(52 * pitch + 2, 2 * pitch + 2));
    ASSERT_TRUE(grid.hover().value());
    EXPECT_EQ(grid.tooltip()->lines(), (QStringList{u"Tuesday, Apr 2"_s, u"3h20m"_s}));
    moveTo(grid, squares.topLeft() + QPointF(52 * pitch + 2, 3 * pitch + 2));
    EXPECT_FALSE(grid.hover().value()) << "tomorrow is not there";
    moveTo(grid, squares.topLeft() + QPointF(10 * pitch + 2, 3 * pitch + 2));
    shoot(u"activity-page-dark"_s);
}

TEST_F(ActivityPageTest, NoticesFollowTheApplication)
{
    ActivityPage& page = show();
    const auto texts = [&] {
        QStringList shown;
        for (const Notice* notice : page.notices())
            shown << notice->text();
        if (page.banner())
            shown << u"banner of %1"_s.arg(page.banner()->gaps().size());
        return shown;
    };
    EXPECT_TRUE(texts().isEmpty());

    ActivityShell::State state;
    state.recordsActivity = false;
    state.missingPermissions = 3;
    state.gaps = permissionGaps({false, {}}, {false, {}}, {false, {}}, {});
    state.startsAtLogin = false;
    shell.publish(state);
    EXPECT_EQ(texts(), (QStringList{u"Activity recording is off, so nothing new shows up here and Tessellon can't find widget ideas in what you do."_s,
                           u"Tessellon doesn't open when you log in, so widgets and recording stop after a restart until you open it."_s}));

    // Turning recording on brings the banner.
    state.recordsActivity = true;
    shell.publish(state);
    EXPECT_EQ(texts(), (QStringList{u"Tessellon doesn't open when you log in, so widgets and recording stop after a restart until you open it."_s,
                           u"banner of 3"_s}));
    page.banner()->grantButtons()[1]->click();
    ASSERT_EQ(shell.explained.size(), 1u);
    EXPECT_EQ(shell.explained[0].name, u"Input Monitoring"_s);

    // The login notice: its close button dismisses only, the notice turns the item on.
    Notice* login = page.notices()[0];
    ASSERT_TRUE(login->closeButton());
    login->closeButton()->click();
    EXPECT_EQ(shell.dismissed, 1);
    EXPECT_EQ(shell.loginTurnedOn, 0);
    login->button()->click();
    EXPECT_EQ(shell.loginTurnedOn, 1);

    state.gaps = permissionGaps({}, {}, {}, {{"firefox", u"Firefox"_s, {}}});
    state.missingPermissions = 0;
    state.deniedBrowsers = 1;
    state.loginNoticeDismissed = true;
    state.developerMode = true;
    state.widgetErrors = 3;
    state.openIdeas = 1;
    shell.publish(state);
    EXPECT_EQ(texts(), (QStringList{u"1 new widget idea from your activity"_s, u"3 widgets have errors"_s, u"banner of 1"_s}));
    page.notices()[1]->button()->click();
    page.notices()[0]->button()->click();
    EXPECT_EQ(shell.opened, (std::vector<Target>{Target::developer, Target::widgets}));

    state.developerMode = false;
    state.openIdeas = 0;
    state.recordsActivity = false;
    shell.publish(state);
    page.notices()[0]->button()->click();
    EXPECT_EQ(shell.recordingTurnedOn, 1);
    EXPECT_EQ(page.notices().size(), 1u);
}

// In a window shorter than the page the column scrolls; nothing in it is squeezed, also when the
// page is made inside a window that is not showing yet and its notices arrive later, as the
// main window does.
TEST_F(ActivityPageTest, AShortWindowScrollsRatherThanSqueezes)
{
    shell.now.startsAtLogin = false;
    QWidget window;
    auto* area = new QVBoxLayout(&window);
    area->setContentsMargins(0, 0, 0, 0);
    QSignalSpy days(&model(), &OverviewModel::daysChanged);
    auto* page = new ActivityPage(shell, model(), &icons, &window);
    area->addWidget(page);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ActivityShell::State state;
    state.startsAtLogin = false;
    state.missingPermissions = 2;
    state.gaps = permissionGaps({}, {false, {}}, {false, {}}, {});
    shell.publish(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return days.count() >= 1; }, 10000));
    QTest::qWait(50);

    QWidget* column = page->widget();
    EXPECT_GE(column->height(), column->minimumSizeHint().height());
    ASSERT_TRUE(page->banner());
    EXPECT_GE(page->banner()->height(), page->banner()->minimumSizeHint().height());
    for (Card* card : page->cards())
        EXPECT_EQ(card->content()->height(), card->content()->parentWidget()->height() - 2 * Card::padding);
    EXPECT_GT(column->height(), page->viewport()->height());
    window.grab().toImage().save(tessellon::testing::picturesFolder() + u"/activity-page-short.png"_s);
}

TEST_F(ActivityPageTest, CardsOpenThePagesBehindThem)
{
    ActivityPage& page = show();
    ASSERT_EQ(page.cards().size(), 4u);
    for (Card* card : page.cards()) {
        card->header()->click();
        QTest::mouseClick(card->content(), Qt::LeftButton); // the panel opens nothing
    }
    page.timeline()->heading()->click();
    EXPECT_EQ(shell.opened, (std::vector<Target>{Target::trend, Target::hours, Target::apps, Target::sessions, Target::sessions}));
    for (Card* card : page.cards()) {
        EXPECT_FALSE(card->header()->accessibleName().isEmpty());
        EXPECT_EQ(card->content()->height(), card->content()->parentWidget()->height() - 2 * Card::padding);
    }
}

TEST_F(ActivityPageTest, ABusyDaysTimelineShowsEachBlockInItsColour)
{
    // Ten hours of one-minute spans two minutes apart, Terminal and Firefox by turns: each block
    // far narrower than its rounding, the first of the top two blue, the second orange.
    const std::int64_t start = localTime(2024, 4, 2, 1);
    now = start + 10 * hour;
    core::RangeStats figures;
    for (int i = 0; i < 300; ++i) {
        const std::string app = i % 2 ? "firefox" : "org.gnome.Terminal";
        figures.spans.push_back({start + i * 2 * minute, start + i * 2 * minute + minute, app, "Work", std::nullopt});
        figures.stats.timePerApp[app] += minute;
    }
    m_model = std::make_unique<OverviewModel>([figures](std::int64_t, std::int64_t, const icu::Calendar&) { return figures; },
        [](std::int64_t, std::int64_t, const icu::Calendar&) { return std::vector<core::DayTotal>(); }, [this] { return now; });
    QSignalSpy today(m_model.get(), &OverviewModel::todayChanged);
    DayTimeline timeline(*m_model, &icons);
    timeline.resize(640, 140);
    timeline.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline));
    m_model->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return today.count() >= 1; }, 10000));
    QApplication::processEvents();
    ASSERT_EQ(timeline.blocks().size(), 300u);
    ASSERT_EQ(timeline.topApps().size(), 2u);

    QWidget& chart = *timeline.chart();
    const QImage image = chart.grab().toImage();
    image.save(tessellon::testing::picturesFolder() + u"/activity-timeline-busy.png"_s);
    const auto window = timelineWindow(timeline.blocks(), now, core::CalendarDays());
    ASSERT_TRUE(window);
    int wrong = 0;
    for (const DayBlock& block : timeline.blocks()) {
        // The first pixel column of the block, halfway down the band.
        const auto [left, width] = blockSpan(block, *window, chart.width());
        const QColor seen = image.pixelColor(int(left), 3 + 4 + 11);
        const bool blue = seen.blue() > seen.red() + 40;
        const bool orange = seen.red() > seen.blue() + 40;
        if (block.app == timeline.topApps().front() ? !blue : !orange)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "blocks not seen in their colour";
}

TEST_F(ActivityPageTest, AnEmptyDay)
{
    now = localTime(2024, 4, 4, 12);
    ActivityPage& page = show(900);
    EXPECT_EQ(page.summary()->accessibleName(), u"Nothing recorded yet today."_s);
    EXPECT_FALSE(page.timeline()->chart()->isVisible());
    EXPECT_TRUE(page.recentList()->rows().empty());
    for (const double minutes : page.hoursChart()->barMinutes())
        EXPECT_DOUBLE_EQ(minutes, HoursChart::stubMinutes);
    shoot(u"activity-page-empty-day"_s);
}

TEST_F(ActivityPageTest, UntilTheFiguresComeThePageSaysItLoads)
{
    std::promise<void> open;
    gatedModel(open.get_future().share());
    ASSERT_TRUE(showPage());
    ActivityPage& page = *m_page;

    // A reader that comes now reads that the figures are on their way, never an empty day.
    EXPECT_EQ(page.summary()->accessibleName(), u"Loading today's activity\u2026"_s);
    for (const Tile* tile : page.tiles())
        EXPECT_EQ(tile->value(), u"\u2026"_s) << tile->label().toStdString();
    QWidget* views[] = {page.yearGrid(), page.hoursChart(), page.recentList(), page.cards()[2]->content()};
    for (QWidget* view : views)
        EXPECT_EQ(view->accessibleDescription(), u"Loading\u2026"_s) << view->accessibleName().toStdString();
    EXPECT_EQ(page.timeline()->findChild<QLabel*>()->text(), u"Loading\u2026"_s);
    shoot(u"activity-page-loading"_s);

    QSignalSpy days(&model(), &OverviewModel::daysChanged);
    open.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return days.count() >= 1; }, 10000));
    EXPECT_EQ(page.summary()->accessibleName(), u"Active for 3h20m today across 5 apps, mostly Terminal <b>."_s);
    EXPECT_EQ(page.tiles().front()->value(), u"3h20m"_s);
    EXPECT_EQ(page.yearGrid()->accessibleDescription(), u"367 days, 333 with activity"_s);
    EXPECT_TRUE(page.recentList()->accessibleDescription().startsWith(u"Firefox, "_s));
}

// The figures are painted a few turns after they come in, once the page has drawn them ahead;
// whatever happens in the turn they come or the turn after, the window ends up showing them.
TEST_F(ActivityPageTest, FiguresThatComeInReachTheScreen)
{
    enum class Then { nothing, reloads, hides, reloadsNextTurn, hidesNextTurn };
    for (const Then then : {Then::nothing, Then::reloads, Then::hides, Then::reloadsNextTurn, Then::hidesNextTurn}) {
        SCOPED_TRACE(int(then));
        m_page.reset();
        std::promise<void> open;
        gatedModel(open.get_future().share());
        ASSERT_TRUE(showPage());
        QSignalSpy days(&model(), &OverviewModel::daysChanged);
        // In the turn the figures come in, after the page has taken them.
        QObject::connect(&model(), &OverviewModel::daysChanged, m_page.get(), [&, then] {
            if (days.count() > 1)
                return;
            if (then == Then::reloads)
                model().reload();
            if (then == Then::hides)
                m_page->hide();
            QTimer::singleShot(0, m_page.get(), [&, then] {
                if (then == Then::reloadsNextTurn)
                    model().reload();
                if (then == Then::hidesNextTurn)
                    m_page->hide();
            });
        });
        open.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return days.count() >= 1; }, 10000));
        if (then == Then::hides || then == Then::hidesNextTurn) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->isHidden(); }, 5000));
            QApplication::processEvents();
            m_page->show();
        }
        const auto onScreen = [&] { return m_page->screen()->grabWindow(m_page->winId()).toImage().convertToFormat(QImage::Format_RGB32); };
        const auto drawn = [&] { return m_page->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        const int loads = then == Then::nothing ? 1 : 2;
        EXPECT_TRUE(QTest::qWaitFor([&] { return days.count() >= loads && onScreen() == drawn(); }, 5000));
        EXPECT_EQ(m_page->summary()->accessibleName(), u"Active for 3h20m today across 5 apps, mostly Terminal <b>."_s);
    }
}

TEST_F(ActivityPageTest, ADatabaseThatCannotBeReadIsSaidSoNotShownAsAnEmptyDay)
{
    std::promise<void> open;
    open.set_value();
    gatedModel(open.get_future().share(), true);
    QSignalSpy failed(&model(), &OverviewModel::errorChanged);
    m_page = std::make_unique<ActivityPage>(shell, model(), &icons);
    m_page->resize(1100, 1000);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() >= 1; }, 10000));
    QApplication::processEvents();
    ActivityPage& page = *m_page;

    EXPECT_EQ(page.summary()->accessibleName(), u"Today's activity couldn't be read."_s);
    ASSERT_FALSE(page.notices().empty());
    EXPECT_TRUE(page.notices().front()->text().endsWith(u": file is not a database"_s)) << page.notices().front()->text().toStdString();
    for (const Tile* tile : page.tiles())
        EXPECT_EQ(tile->value(), u"\u2013"_s);
    EXPECT_EQ(page.yearGrid()->accessibleDescription(), u"Couldn't read the activity"_s);
    EXPECT_EQ(page.recentList()->accessibleDescription(), u"Couldn't read the activity"_s);
    shoot(u"activity-page-unreadable"_s);
}

} // namespace

// A paragraph of coloured runs sizes as a wrapping label: one line when wide, more lines when
// narrow, never narrower than its longest word, and screen readers hear what is drawn.
TEST(ColoredTextTest, WrapsToItsWidthAndSaysWhatItShows)
{
    ColoredText text;
    text.setFont(pageFont(15));
    text.setRuns({{u"Active for "_s, Qt::gray}, {u"3h20m"_s, Qt::black}, {u" today across 5 apps, mostly "_s, Qt::gray},
        {u"Terminal <b>"_s, Qt::black}, {u"."_s, Qt::gray}});
    const QFontMetrics metrics(text.font());
    const int line = metrics.height() + std::max(0, metrics.leading());
    const int oneLine = metrics.horizontalAdvance(text.text());
    const int narrowest = text.minimumSizeHint().width();
    int longestWord = 0;
    for (const QString& word : text.text().split(u' '))
        longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
    EXPECT_EQ(narrowest, longestWord);

    struct Case {
        int width;
        int fewestLines;
        int mostLines;
    };
    for (const Case& c : {Case{oneLine + 40, 1, 1}, Case{oneLine / 2 + 40, 2, 2}, Case{narrowest, 6, 10}}) {
        const int height = text.heightForWidth(c.width);
        EXPECT_GE(height, c.fewestLines * line - c.fewestLines) << c.width;
        EXPECT_LE(height, c.mostLines * line + c.mostLines) << c.width;
        // What is painted at that width stays inside it.
        text.resize(c.width, height);
        QImage picture(c.width + 40, height, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        text.render(&picture);
        int right = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != qRgb(255, 255, 255))
                    right = std::max(right, x);
        EXPECT_GT(right, 0) << c.width;
        EXPECT_LT(right, c.width) << c.width;
    }

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&text);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Active for 3h20m today across 5 apps, mostly Terminal <b>."_s);
}

} // namespace tessellon::stats::testing
