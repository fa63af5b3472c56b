// SPDX-License-Identifier: MIT
#include "Stats/StatsFixture.h"
#include "Support/PicturesFolder.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/AppsPage.h"
#include "Tessellon/Stats/DetailFrame.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/RankedList.h"
#include "Tessellon/Stats/SessionsPage.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Stats/TimelineChart.h"
#include "Tessellon/Stats/TopAppsCard.h"
#include "Tessellon/Stats/TrendPage.h"
#include "Tessellon/Stats/WorkHoursPage.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/Duration.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace tessellon::stats::testing {
namespace {

using namespace Qt::StringLiterals;

const QString pageDash = u"\u2013"_s;

QPalette detailDarkPalette()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

QStringList values(const std::vector<Tile*>& tiles)
{
    QStringList shown;
    for (const Tile* tile : tiles)
        shown << tile->value();
    return shown;
}

QStringList labels(const std::vector<Tile*>& tiles)
{
    QStringList shown;
    for (const Tile* tile : tiles)
        shown << tile->label();
    return shown;
}

// A month of activity in Berlin up to Tue 2 April 2024, 12:00: on most days a stretch from 9:00 in
// two of five applications; today a morning across eight applications, a private one, two
// websites and a local server, with typing, a click and a shortcut.
struct MonthFixture {
    tessellon::testing::TimeZoneScope zone{"Europe/Berlin"};
    tessellon::testing::TemporaryFolder folder;
    std::filesystem::path database = folder / "activity.sqlite";
    std::int64_t now = localTime(2024, 4, 2, 12);

    // How long day `back` (days before today) was active.
    static std::int64_t length(int back) { return (back % 7 < 5 ? 2 * hour : 30 * minute) + (back % 5) * 20 * minute; }
    static bool dayOff(int back) { return back % 11 == 3; }

    MonthFixture()
    {
        const core::CalendarDays days;
        const char* apps[] = {"org.gnome.TextEditor", "firefox", "org.gnome.Terminal", "thunderbird", "code"};
        std::vector<core::Event> events;
        const std::int64_t today = days.startOfDay(now);
        for (int back = 40; back >= 1; --back) {
            if (dayOff(back))
                continue;
            const std::int64_t start = days.addDays(today, -back) + 9 * hour;
            events.push_back(activityEvent(start, Kind::idleEnd, std::string(apps[back % 5]), "Work"));
            events.push_back(activityEvent(start + length(back) / 2, Kind::appActivate, std::string(apps[(back + 2) % 5]), "More work"));
            events.push_back(activityEvent(start + length(back), Kind::idleStart, std::string(apps[(back + 2) % 5]), "More work",
                std::nullopt, {{"idle_ms", core::JSONValue(0)}}));
        }
        const auto at = [&](int h, int m) { return localTime(2024, 4, 2, h, m); };
        const std::optional<std::string> editor = "org.gnome.TextEditor";
        const std::optional<std::string> browser = "firefox";
        const std::optional<std::string> terminal = "org.gnome.Terminal";
        events.push_back(activityEvent(at(8, 40), Kind::idleEnd, editor, "notes.md"));
        events.push_back(activityEvent(at(9, 25), Kind::appActivate, browser, "Release notes – Mozilla Firefox", "https://github.com/tessellon/releases"));
        events.push_back(activityEvent(at(9, 40), Kind::browserURL, browser, "Qt 6 – Mozilla Firefox", "https://doc.qt.io/qt-6/"));
        events.push_back(activityEvent(at(9, 50), Kind::appActivate, terminal, "~/src/tessellon"));
        events.push_back(activityEvent(at(10, 0), Kind::inputTyping, terminal, "~/src/tessellon", std::nullopt,
            {{"keystrokes", core::JSONValue(1234)}, {"duration_ms", core::JSONValue(60000)}}));
        events.push_back(activityEvent(at(10, 2), Kind::inputShortcut, terminal, "~/src/tessellon", std::nullopt,
            {{"keys", core::JSONValue("ctrl+shift+c")}}));
        events.push_back(activityEvent(at(10, 3), Kind::inputClick, terminal, "~/src/tessellon"));
        events.push_back(activityEvent(at(10, 35), Kind::appActivate, editor, "notes.md"));
        events.push_back(activityEvent(at(10, 50), Kind::privateActive));
        events.push_back(activityEvent(at(11, 0), Kind::appActivate, std::string("thunderbird"), "Inbox"));
        events.push_back(activityEvent(at(11, 5), Kind::appActivate, std::string("code"), "main.cpp"));
        events.push_back(activityEvent(at(11, 8), Kind::appActivate, std::string("org.gimp.GIMP"), "image.png"));
        events.push_back(activityEvent(at(11, 12), Kind::appActivate, terminal, "~/src/tessellon"));
        events.push_back(activityEvent(at(11, 20), Kind::appActivate, std::string("org.gnome.Calculator"), "Calculator"));
        events.push_back(activityEvent(at(11, 40), Kind::appActivate, browser, "", "http://localhost:8080/"));
        core::EventStore store(database);
        store.append(events);
        store.upsertApp("org.gnome.TextEditor", std::string("Text Editor"), std::nullopt, std::nullopt);
        store.upsertApp("firefox", std::string("Firefox"), std::nullopt, std::nullopt);
        store.upsertApp("org.gnome.Terminal", std::string("Terminal <b>"), std::nullopt, std::nullopt);
        store.upsertApp("thunderbird", std::string("Thunderbird"), std::nullopt, std::nullopt);
        store.upsertApp("org.gnome.Calculator", std::string("Calculator"), std::nullopt, std::nullopt);
    }
};

class DetailPagesTest : public ::testing::Test, protected MonthFixture {
protected:
    void SetUp() override { QApplication::setPalette(m_light); }
    void TearDown() override
    {
        m_page.reset();
        QApplication::setPalette(m_light);
    }

    StatsModel::Loader loader() { return StatsModel::storeLoader(database, [this] { return now; }); }
    StatsModel& model(StatsModel::Range range)
    {
        auto& made = range == StatsModel::Range::day ? m_day : range == StatsModel::Range::week ? m_week : m_month;
        if (!made)
            made = std::make_unique<StatsModel>(range, loader(), [this] { return now; });
        return *made;
    }

    // Shows the page 1100 wide and waits until the models it reloads have published.
    template <typename Page>
    Page& show(std::unique_ptr<Page> page, std::initializer_list<StatsModel*> models, int width = 1100, int height = 1100)
    {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (StatsModel* made : models)
            spies.push_back(std::make_unique<QSignalSpy>(made, &StatsModel::figuresChanged));
        Page& shown = *page;
        m_page = std::move(page);
        m_page->resize(width, height);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        for (auto& spy : spies)
            EXPECT_TRUE(QTest::qWaitFor([&] { return spy->count() >= 1; }, 10000));
        QTest::qWait(30);
        return shown;
    }

    void shoot(const QString& name)
    {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        // Layouts settle level by level, each on its own posted request.
        QTest::qWait(30);
        m_page->grab().toImage().save(tessellon::testing::picturesFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static void moveTo(QWidget& widget, QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }

    AppIcons icons{nullptr};
    std::unique_ptr<StatsModel> m_day;
    std::unique_ptr<StatsModel> m_week;
    std::unique_ptr<StatsModel> m_month;
    std::unique_ptr<QWidget> m_page;
    QPalette m_light = QApplication::palette();
};

TEST_F(DetailPagesTest, TheFrameTitlesTheBackLinkAndTheStepper)
{
    DetailPage bare(u"Daily"_s, std::nullopt);
    EXPECT_FALSE(bare.subtitleLabel()->isVisibleTo(&bare));
    EXPECT_FALSE(bare.stepper());
    QSignalSpy back(&bare, &DetailPage::back);
    bare.backLink()->click();
    EXPECT_EQ(back.count(), 1);
    EXPECT_FALSE(bare.backLink()->accessibleName().isEmpty());

    StatsModel& day = model(StatsModel::Range::day);
    DetailPage framed(u"When you work"_s, u"Last 30 days"_s);
    framed.setStepper(&day);
    ASSERT_TRUE(framed.stepper());
    DayStepper& stepper = *framed.stepper();
    EXPECT_EQ(stepper.label()->text(), u"Today"_s);
    EXPECT_FALSE(stepper.forwardButton()->isEnabled());
    EXPECT_TRUE(stepper.backButton()->isEnabled());
    EXPECT_FALSE(stepper.backButton()->accessibleName().isEmpty());

    stepper.backButton()->click();
    EXPECT_EQ(day.day(), localTime(2024, 4, 1));
    EXPECT_EQ(stepper.label()->text(), u"Mon, Apr 1"_s);
    EXPECT_TRUE(stepper.forwardButton()->isEnabled());
    stepper.shift(400);
    EXPECT_EQ(day.day(), localTime(2024, 4, 2)) << "never past today";
    EXPECT_EQ(stepper.label()->text(), u"Today"_s);

    // Chosen yesterday evening, seen after midnight: a date, and one step forward is today.
    stepper.shift(-1);
    now = localTime(2024, 4, 3, 0, 5);
    stepper.shift(-1);
    stepper.shift(1);
    EXPECT_EQ(day.day(), localTime(2024, 4, 1));
    stepper.shift(1);
    stepper.shift(1);
    EXPECT_EQ(day.day(), localTime(2024, 4, 3));
    EXPECT_EQ(stepper.label()->text(), u"Today"_s);

    framed.setStepper(nullptr);
    EXPECT_FALSE(framed.stepper());
}

// The back link takes clicks 4 beyond its label on every side, and its label stays where the
// column's padding puts it, the title 20 below: the larger area moves nothing.
TEST_F(DetailPagesTest, TheBackLinkTakesClicksAroundItsLabel)
{
    DetailPage& page = show(std::make_unique<DetailPage>(u"Daily"_s, std::nullopt), {}, 600, 400);
    QAbstractButton& link = *page.backLink();
    const QRect label = link.geometry().adjusted(4, 4, -4, -4);
    EXPECT_EQ(label.topLeft(), QPoint(32, 34));
    EXPECT_EQ(label.height(), int(std::ceil(QFontMetricsF(pageFont(13, QFont::Medium)).height())));
    EXPECT_EQ(page.titleLabel()->geometry().top(), label.bottom() + 1 + 20);

    const struct {
        const char* where;
        QPoint at;
        bool backs;
    } cases[] = {
        {"in the label", label.center(), true},
        {"3 left of it", QPoint(label.left() - 3, label.center().y()), true},
        {"3 above it", QPoint(label.center().x(), label.top() - 3), true},
        {"3 right of it", QPoint(label.right() + 3, label.center().y()), true},
        {"3 below it", QPoint(label.center().x(), label.bottom() + 3), true},
        {"3 out at a corner", label.topLeft() - QPoint(3, 3), true},
        {"5 left of it", QPoint(label.left() - 5, label.center().y()), false},
        {"5 above it", QPoint(label.center().x(), label.top() - 5), false},
        {"5 right of it", QPoint(label.right() + 5, label.center().y()), false},
        {"5 below it", QPoint(label.center().x(), label.bottom() + 5), false},
    };
    QWindow* window = page.window()->windowHandle();
    ASSERT_TRUE(window);
    for (const auto& click : cases) {
        QSignalSpy back(&page, &DetailPage::back);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, page.column()->mapTo(page.window(), click.at));
        EXPECT_EQ(back.count(), click.backs ? 1 : 0) << click.where;
    }
}

TEST_F(DetailPagesTest, TheDailyPageShowsTheLastThirtyDays)
{
    StatsModel& month = model(StatsModel::Range::month);
    TrendPage& page = show(std::make_unique<TrendPage>(month), {&month});
    EXPECT_EQ(page.titleLabel()->text(), u"Daily"_s);
    EXPECT_EQ(page.subtitleLabel()->text(), u"Last 30 days"_s);
    EXPECT_FALSE(page.stepper());
    EXPECT_EQ(labels(page.tiles()), (QStringList{u"Total"_s, u"Per active day"_s, u"Busiest day"_s, u"Active days"_s}));
    // Days 3, 14 and 25 before today were off.
    EXPECT_EQ(page.tiles()[3]->value(), u"27 of 30"_s);
    std::int64_t total = 3 * hour + 20 * minute;
    for (int back = 1; back < 30; ++back)
        total += dayOff(back) ? 0 : length(back);
    EXPECT_EQ(page.tiles()[0]->value(), QString::fromStdString(core::formatDuration(total)));
    ASSERT_EQ(page.weekdayChart()->rows().size(), 7u);
    EXPECT_EQ(page.weekdayChart()->rows()[0].name, u"Sun"_s);
    EXPECT_FALSE(page.weekdayChart()->accessibleSummary().isEmpty());
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_GT(page.weekdayChart()->barRect(i).height(), 0);

    QSignalSpy published(&month, &StatsModel::figuresChanged);
    page.hide();
    page.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return published.count() >= 1; }, 5000)) << "coming on screen again reloads";
    shoot(u"detail-daily-light"_s);
    QApplication::setPalette(detailDarkPalette());
    shoot(u"detail-daily-dark"_s);
}

// Before the first figures the tiles say they load, never "0s" and "0 of 0"; a database that
// cannot be read says so, with a way to try again.
TEST_F(DetailPagesTest, TheDailyPageSaysItLoadsOrThatTheActivityCannotBeRead)
{
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    std::atomic<bool> fails = false;
    const StatsModel::Loader store = loader();
    m_month = std::make_unique<StatsModel>(StatsModel::Range::month, [store, gate, &fails](const StatsModel::LoadRequest& request) {
        gate.wait();
        if (fails)
            throw core::StoreError("file is not a database");
        return store(request);
    }, [this] { return now; });
    m_page = std::make_unique<TrendPage>(*m_month);
    auto& page = static_cast<TrendPage&>(*m_page);
    page.resize(1100, 1100);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(values(page.tiles()), (QStringList{u"\u2026"_s, u"\u2026"_s, u"\u2026"_s, u"\u2026"_s}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.weekdayChart())->text(QAccessible::Description), u"Loading\u2026"_s);
    shoot(u"detail-daily-loading"_s);

    fails = true;
    QSignalSpy failed(m_month.get(), &StatsModel::errorChanged);
    open.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() >= 1; }, 10000));
    QTest::qWait(30);
    EXPECT_EQ(values(page.tiles()), (QStringList{u"\u2013"_s, u"\u2013"_s, u"\u2013"_s, u"\u2013"_s}));
    const auto notices = page.findChildren<Notice*>();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front()->isVisible());
    EXPECT_TRUE(notices.front()->text().endsWith(u": file is not a database"_s));
    shoot(u"detail-daily-unreadable"_s);

    fails = false;
    QSignalSpy published(m_month.get(), &StatsModel::figuresChanged);
    notices.front()->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.count() >= 1; }, 10000));
    QTest::qWait(30);
    EXPECT_TRUE(page.findChildren<Notice*>().isEmpty()) << "a load that works again takes the notice away";
    EXPECT_EQ(page.tiles()[3]->value(), u"27 of 30"_s);
}

// Two quick clicks back while the first day's load is slow: the figures that stay are those of
// the day the label names.
TEST_F(DetailPagesTest, QuickStepsShowTheFiguresOfTheDayNamed)
{
    const std::int64_t monday = localTime(2024, 4, 1);
    const StatsModel::Loader store = loader();
    m_day = std::make_unique<StatsModel>(StatsModel::Range::day, [store, monday](const StatsModel::LoadRequest& request) {
        if (request.from == monday)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return store(request);
    }, [this] { return now; });
    StatsModel& week = model(StatsModel::Range::week);
    WorkHoursPage& page = show(std::make_unique<WorkHoursPage>(*m_day, week), {m_day.get(), &week});
    EXPECT_EQ(values(page.tiles()), (QStringList{u"8:00\u202fAM"_s, u"12:00\u202fPM"_s, u"9:00\u202fAM"_s}));
    EXPECT_EQ(labels(page.tiles()), (QStringList{u"First active"_s, u"Last active"_s, u"Busiest hour"_s}));
    const auto weekDays = week.days();

    QSignalSpy published(m_day.get(), &StatsModel::figuresChanged);
    page.stepper()->backButton()->click();
    page.stepper()->backButton()->click();
    EXPECT_EQ(page.stepper()->label()->text(), u"Sun, Mar 31"_s);
    EXPECT_TRUE(page.stepper()->spinner()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_day->loading(); }, 10000));
    QTest::qWait(400);
    EXPECT_EQ(published.count(), 1) << "the superseded day never publishes";
    EXPECT_EQ(m_day->stats().activeMs, length(2));
    // Nine hours into the short day is ten o'clock.
    EXPECT_EQ(values(page.tiles()), (QStringList{u"10:00\u202fAM"_s, u"1:00\u202fPM"_s, u"10:00\u202fAM"_s}));
    EXPECT_FALSE(page.stepper()->spinner()->isVisible());
    EXPECT_EQ(week.days(), weekDays) << "the stepper moves the day only";
    shoot(u"detail-hours-light"_s);
    QApplication::setPalette(detailDarkPalette());
    shoot(u"detail-hours-dark"_s);
}

TEST_F(DetailPagesTest, TheAppsPageRanksTodayAndSwitchesRanges)
{
    StatsModel& day = model(StatsModel::Range::day);
    StatsModel& week = model(StatsModel::Range::week);
    StatsModel& month = model(StatsModel::Range::month);
    AppsPage& page = show(std::make_unique<AppsPage>(day, week, month, &icons), {&day});
    EXPECT_EQ(page.titleLabel()->text(), u"Apps"_s);
    EXPECT_FALSE(page.subtitleLabel()->isVisible());
    ASSERT_TRUE(page.stepper());

    const auto& rows = page.table()->rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].first, "org.gnome.TextEditor");
    EXPECT_DOUBLE_EQ(page.table()->barLength(0, 300), 300);
    EXPECT_GE(page.table()->barLength(7, 300), 3);
    EXPECT_TRUE(page.table()->accessibleDescription().contains(u"Terminal <b>"_s));
    EXPECT_TRUE(page.table()->accessibleDescription().contains(u"Private"_s));

    std::vector<RankedRow> websites = page.websites()->rows();
    ASSERT_EQ(websites.size(), 3u);
    QStringList domains;
    for (const RankedRow& row : websites)
        domains << row.label;
    domains.sort();
    EXPECT_EQ(domains, (QStringList{u"doc.qt.io"_s, u"github.com"_s, u"localhost"_s}));
    EXPECT_FALSE(page.switches()->rows().empty());
    EXPECT_LE(page.switches()->rows().size(), 8u);
    EXPECT_EQ(page.shortcuts()->rows(), (std::vector<RankedRow>{{u"Ctrl+Shift+C"_s, u"1\u00d7"_s}}));
    shoot(u"detail-apps-light"_s);
    QApplication::setPalette(detailDarkPalette());
    shoot(u"detail-apps-dark"_s);
    QApplication::setPalette(m_light);

    page.stepper()->shift(-1);
    const std::int64_t chosen = day.day();
    QSignalSpy weekly(&week, &StatsModel::figuresChanged);
    page.rangeMenu()->setCurrentIndex(1);
    emit page.rangeMenu()->activated(1);
    EXPECT_EQ(page.range(), StatsModel::Range::week);
    EXPECT_EQ(page.subtitleLabel()->text(), u"Last 7 days"_s);
    EXPECT_FALSE(page.stepper());
    EXPECT_TRUE(QTest::qWaitFor([&] { return weekly.count() >= 1; }, 5000)) << "the picked model reloads";
    EXPECT_EQ(&page.shown(), &week);

    page.setRange(StatsModel::Range::day);
    ASSERT_TRUE(page.stepper());
    EXPECT_EQ(day.day(), chosen);
    EXPECT_FALSE(page.subtitleLabel()->isVisible());
}

// Shortcuts pressed while a Cyrillic layout group was in use, as the recorder names them by what
// the key types there, and a dead key's: each is listed by its letter, never by a key number.
TEST_F(DetailPagesTest, TheAppsPageListsShortcutsOfOtherScriptsByTheirLetters)
{
    {
        const auto at = [&](int m) { return localTime(2024, 4, 2, 10, m); };
        const std::optional<std::string> terminal = "org.gnome.Terminal";
        core::EventStore store(database);
        store.append({
            activityEvent(at(4), Kind::inputShortcut, terminal, "~/src/tessellon", std::nullopt, {{"keys", core::JSONValue("ctrl+opt+\u044f")}}),
            activityEvent(at(5), Kind::inputShortcut, terminal, "~/src/tessellon", std::nullopt, {{"keys", core::JSONValue("ctrl+opt+\u044f")}}),
            activityEvent(at(6), Kind::inputShortcut, terminal, "~/src/tessellon", std::nullopt, {{"keys", core::JSONValue("ctrl+^")}}),
        });
    }
    StatsModel& day = model(StatsModel::Range::day);
    StatsModel& week = model(StatsModel::Range::week);
    StatsModel& month = model(StatsModel::Range::month);
    AppsPage& page = show(std::make_unique<AppsPage>(day, week, month, &icons), {&day});
    EXPECT_EQ(page.shortcuts()->rows(), (std::vector<RankedRow>{{u"Ctrl+Alt+\u042f"_s, u"2\u00d7"_s}, {u"Ctrl+^"_s, u"1\u00d7"_s},
                                            {u"Ctrl+Shift+C"_s, u"1\u00d7"_s}}));
    shoot(u"detail-apps-other-scripts"_s);
}

TEST_F(DetailPagesTest, AnEmptyRangeShowsTheEmptyTexts)
{
    now = localTime(2024, 4, 10, 12);
    StatsModel& day = model(StatsModel::Range::day);
    StatsModel& week = model(StatsModel::Range::week);
    StatsModel& month = model(StatsModel::Range::month);
    AppsPage& apps = show(std::make_unique<AppsPage>(day, week, month, &icons), {&day});
    EXPECT_TRUE(apps.table()->rows().empty());
    EXPECT_EQ(apps.table()->accessibleDescription(), u"Nothing recorded"_s);
    EXPECT_EQ(apps.websites()->accessibleDescription(), u"No websites yet"_s);
    EXPECT_EQ(apps.switches()->accessibleDescription(), u"No switches yet"_s);
    EXPECT_EQ(apps.shortcuts()->accessibleDescription(), u"No shortcuts yet"_s);
    for (QWidget* control : std::initializer_list<QWidget*>{apps.websites(), apps.switches(), apps.shortcuts(), apps.table(),
             apps.rangeMenu(), apps.backLink(), apps.stepper()->backButton(), apps.stepper()->forwardButton()})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    shoot(u"detail-apps-empty"_s);

    SessionsPage& sessions = show(std::make_unique<SessionsPage>(day, &icons), {&day});
    EXPECT_EQ(values(sessions.tiles()), (QStringList{pageDash, u"0"_s, u"0s"_s}));
    EXPECT_TRUE(sessions.emptyLabel()->isVisible());
    EXPECT_FALSE(sessions.list()->isVisible());
    EXPECT_FALSE(sessions.timeline()->window());
    EXPECT_EQ(sessions.timeline()->accessibleSummary(), u"No activity recorded on this day"_s);

    WorkHoursPage& hours = show(std::make_unique<WorkHoursPage>(day, week), {&day, &week});
    EXPECT_EQ(values(hours.tiles()), (QStringList{pageDash, pageDash, pageDash}));
}

TEST_F(DetailPagesTest, TheSessionsPageListsEveryStretchAndItsLanes)
{
    StatsModel& day = model(StatsModel::Range::day);
    SessionsPage& page = show(std::make_unique<SessionsPage>(day, &icons), {&day});
    EXPECT_EQ(labels(page.tiles()), (QStringList{u"Longest focus"_s, u"Focus blocks (25m+)"_s, u"In stretches of 5m+"_s}));
    EXPECT_EQ(page.tiles()[0]->value(), u"45m"_s);

    // Eight applications today: six lanes and "other" for GIMP and Code.
    TimelineChart& chart = *page.timeline();
    ASSERT_EQ(chart.lanes().size(), 7u);
    EXPECT_EQ(chart.lanes().back(), std::string(otherLane));
    EXPECT_EQ(chart.lanes()[1], "org.gnome.Terminal");
    // The last stretch ends at noon, on the hour: the window takes in the hour from noon.
    EXPECT_EQ(chart.window(), (std::optional<ChartWindow>{{localTime(2024, 4, 2, 8), localTime(2024, 4, 2, 13)}}));

    StretchListModel& stretches = page.stretches();
    ASSERT_GE(stretches.rowCount(), 12);
    EXPECT_EQ(stretches.row(0).name, u"Firefox"_s);
    EXPECT_EQ(stretches.row(0).detail, u"http://localhost:8080/"_s) << "an empty title counts as none";
    EXPECT_EQ(stretches.row(0).time, u"11:40\u202fAM"_s);
    EXPECT_EQ(stretches.row(0).length, u"20m"_s);
    EXPECT_EQ(stretches.row(stretches.rowCount() - 1).detail, u"notes.md"_s);
    bool privateRow = false;
    for (int i = 0; i < stretches.rowCount(); ++i)
        privateRow = privateRow || (stretches.row(i).app == "private" && stretches.row(i).name == u"Private"_s);
    EXPECT_TRUE(privateRow);
    EXPECT_EQ(page.list()->height(), stretches.rowCount() * StretchList::rowHeight);
    EXPECT_FALSE(stretches.data(stretches.index(0), Qt::DisplayRole).toString().isEmpty());

    shoot(u"detail-sessions-resting"_s);
    // Hovering the first bar of the second lane (Terminal, 9:50).
    const QRectF track = chart.trackRect(1);
    const double x = track.left() + chart.window()->x(localTime(2024, 4, 2, 10), track.width());
    moveTo(chart, QPointF(x, track.center().y()));
    ASSERT_TRUE(chart.hover().value());
    EXPECT_EQ(chart.hover().value()->lane, 1u);
    EXPECT_EQ(chart.tooltip().lines(), (QStringList{u"Terminal <b>"_s, u"~/src/tessellon"_s, u"9:50\u202fAM\u201310:35\u202fAM \u00b7 45m"_s}));
    EXPECT_TRUE(chart.tooltip().isVisible());
    shoot(u"detail-sessions-light"_s);
    // Leaving for the label column clears it; the axis row hovers nothing.
    moveTo(chart, QPointF(20, track.center().y()));
    EXPECT_FALSE(chart.hover().value());
    QApplication::setPalette(detailDarkPalette());
    moveTo(chart, QPointF(chart.trackRect(6).left() + 5, chart.trackRect(6).center().y()));
    shoot(u"detail-sessions-dark"_s);
}

TEST_F(DetailPagesTest, EveryStretchFollowsTheDaySteppedTo)
{
    StatsModel& day = model(StatsModel::Range::day);
    SessionsPage& page = show(std::make_unique<SessionsPage>(day, &icons), {&day});
    StretchListModel& stretches = page.stretches();
    const int today = stretches.rowCount();
    const StretchRow latest = stretches.row(0);
    const auto step = [&](int days) {
        QSignalSpy published(&day, &StatsModel::figuresChanged);
        page.stepper()->shift(days);
        ASSERT_TRUE(QTest::qWaitFor([&] { return published.count() >= 1; }, 10000));
    };

    // The day before: Firefox from 9:00, then Thunderbird until 11:20; rows made for today go.
    step(-1);
    ASSERT_EQ(stretches.rowCount(), 2);
    EXPECT_EQ(stretches.row(0).name, u"Thunderbird"_s);
    EXPECT_EQ(stretches.row(0).detail, u"More work"_s);
    EXPECT_EQ(stretches.row(0).length, u"1h10m"_s);
    EXPECT_EQ(stretches.row(1).name, u"Firefox"_s);
    EXPECT_EQ(stretches.row(1).time, u"9:00\u202fAM"_s);
    EXPECT_EQ(page.list()->height(), 2 * StretchList::rowHeight);

    step(1);
    EXPECT_EQ(stretches.rowCount(), today);
    EXPECT_EQ(stretches.row(0), latest);
}

// The most paints `watched` got in one sync of its window since the last reset.
class PaintsPerSync : public QObject {
public:
    explicit PaintsPerSync(QWidget& watched)
        : m_watched(watched)
    {
        watched.installEventFilter(this);
        watched.window()->installEventFilter(this);
    }

    int most() const { return m_most; }
    void reset() { m_most = m_inSync = 0; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_watched.window() && event->type() == QEvent::UpdateRequest)
            m_inSync = 0;
        else if (object == &m_watched && event->type() == QEvent::Paint)
            m_most = std::max(m_most, ++m_inSync);
        return false;
    }

private:
    QWidget& m_watched;
    int m_most = 0;
    int m_inSync = 0;
};

TEST_F(DetailPagesTest, APageLetOnScreenPaintsItsItemsOnce)
{
    // As the main window puts a page in: in a page area of the window, whose paint waits a turn.
    StatsModel& day = model(StatsModel::Range::day);
    QWidget window;
    auto* area = new QWidget(&window);
    (new QVBoxLayout(&window))->addWidget(area);
    auto* areaLayout = new QVBoxLayout(area);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    window.resize(1100, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(30);

    auto* page = new SessionsPage(day, &icons, area);
    PaintsPerSync chart(*page->timeline());
    PaintsPerSync rows(*page->list()->viewport());
    QSignalSpy published(&day, &StatsModel::figuresChanged);
    const struct {
        const char* name;
        std::function<void()> start;
    } openings[] = {
        {"the page put in",
            [&] {
                area->setUpdatesEnabled(false);
                areaLayout->addWidget(page);
                page->show();
                QTimer::singleShot(0, area, [area] { area->setUpdatesEnabled(true); });
            }},
        {"the day's figures again", [&] { day.reload(); }},
    };
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening.name);
        chart.reset();
        rows.reset();
        published.clear();
        opening.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return published.count() >= 1; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return chart.most() >= 1 && rows.most() >= 1; }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(chart.most(), 1);
        EXPECT_EQ(rows.most(), 1);
    }
}

// The key glyphs (the arrows up and down) stand as tall as the capitals beside them and on their line,
// whatever the fixed-width font draws for them.
TEST(ShortcutListTest, KeyGlyphsStandLikeTheCapitals)
{
    RankedList list(u"No shortcuts yet"_s, true);
    list.setRows(shortcutList({{"c", 4}, {"up", 3}, {"down", 2}, {"k", 1}}));
    list.resize(200, list.sizeHint().height());
    QImage picture(list.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    list.render(&picture);
    picture.save(tessellon::testing::picturesFolder() + u"/shortcut-glyphs.png"_s);

    // The ink of each row's label, left of its figure, from the row's own top: a row and the gap
    // after it are what a list of one row more is taller.
    RankedList one(u"No shortcuts yet"_s, true);
    one.setRows(shortcutList({{"c", 1}}));
    const double rowPitch = (list.sizeHint().height() - one.sizeHint().height()) / 3.0;
    std::vector<QRect> ink;
    for (int row = 0; row < 4; ++row) {
        const int top = int(std::lround(row * rowPitch));
        QRect bounds;
        for (int y = top; y < std::min(picture.height(), int(std::lround((row + 1) * rowPitch))); ++y)
            for (int x = 0; x < 60; ++x)
                if (qGray(picture.pixel(x, y)) < 128)
                    bounds |= QRect(x, y, 1, 1);
        ink.push_back(bounds.translated(0, -top));
    }
    const QRect capital = ink[0];
    ASSERT_GT(capital.height(), 5);
    for (int row = 1; row < 4; ++row) {
        const QRect& glyph = ink[std::size_t(row)];
        SCOPED_TRACE(list.rows()[std::size_t(row)].label.toStdString());
        EXPECT_LE(std::abs(glyph.center().y() - capital.center().y()), 2) << "centred on the capitals";
        EXPECT_GE(glyph.height() * 2, capital.height()) << "at least half as tall as a capital";
    }
}

TEST(TileTest, ItsSizeFollowsItsFigure)
{
    // The size is measured once per figure: a new figure is measured again.
    Tile tile(u"1m"_s, u"Total"_s);
    const int narrow = tile.sizeHint().width();
    tile.setFigure(u"123h45m of 678h90m"_s, u"Total"_s);
    EXPECT_GT(tile.sizeHint().width(), narrow + 100);
    tile.setFigure(u"1m"_s, u"Total"_s);
    EXPECT_EQ(tile.sizeHint().width(), narrow);
}

TEST_F(DetailPagesTest, TopApplicationsOfTheActivityPage)
{
    auto [todayLoader, daysLoader] = OverviewModel::storeLoaders(database, [this] { return now; });
    OverviewModel overview(todayLoader, daysLoader, [this] { return now; });
    auto card = std::make_unique<TopAppsCard>(overview, &icons);
    card->resize(360, 154);
    EXPECT_TRUE(card->rows().empty());
    QSignalSpy today(&overview, &OverviewModel::todayChanged);
    overview.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return today.count() >= 1; }, 10000));
    ASSERT_EQ(card->rows().size(), 4u);
    EXPECT_EQ(card->rows()[0].first, "org.gnome.TextEditor");
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_LE(card->rows()[i].second, card->rows()[i - 1].second);
    EXPECT_DOUBLE_EQ(card->barLength(0, 150), 150);
    EXPECT_TRUE(card->accessibleDescription().startsWith(u"Text Editor, 1h00m; Terminal <b>, 53m"_s));
    card->grab().toImage().save(tessellon::testing::picturesFolder() + u"/top-apps.png"_s);
}

} // namespace
} // namespace tessellon::stats::testing
