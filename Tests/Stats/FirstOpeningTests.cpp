// SPDX-License-Identifier: MIT
// Pages opened before the pages' read-ahead is done, as in the first moments after launch. Each
// test runs in a process of its own whose main starts no read-ahead: the first page made starts it.
#include "Stats/QuietShell.h"
#include "Stats/StatsFixture.h"

#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/AppsPage.h"
#include "Tessellon/Stats/DetailFrame.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Stats/SessionsPage.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Stats/TrendPage.h"
#include "Tessellon/Stats/WorkHoursPage.h"
#include "TessellonCore/CalendarDays.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace tessellon::stats::testing {
namespace {

QStringList values(const std::vector<Tile*>& tiles)
{
    QStringList shown;
    for (const Tile* tile : tiles)
        shown << tile->value();
    return shown;
}

QStringList rows(SessionsPage& page)
{
    QStringList shown;
    for (int i = 0; i < page.stretches().rowCount(); ++i)
        shown << page.stretches().data(page.stretches().index(i), Qt::DisplayRole).toString();
    return shown;
}

// The models and pages of one opening over the fixture's store.
struct Opening {
    explicit Opening(const WeekFixture& fixture)
    {
        const auto clock = [now = fixture.now] { return now; };
        day = std::make_unique<StatsModel>(StatsModel::Range::day, StatsModel::storeLoader(fixture.database, clock), clock);
        week = std::make_unique<StatsModel>(StatsModel::Range::week, StatsModel::storeLoader(fixture.database, clock), clock);
        month = std::make_unique<StatsModel>(StatsModel::Range::month, StatsModel::storeLoader(fixture.database, clock), clock);
        auto [today, days] = OverviewModel::storeLoaders(fixture.database, clock);
        overview = std::make_unique<OverviewModel>(today, days, clock);
    }

    // Makes the pages in a window.
    void open(QWidget& window, PageBuild build = PageBuild::whole)
    {
        sessions = new SessionsPage(*day, &icons, &window, build);
        sessions->setGeometry(0, 0, 1100, 900);
        hours = new WorkHoursPage(*day, *week, &window, build);
        hours->setGeometry(0, 0, 1100, 900);
        activity = new ActivityPage(shell, *overview, &icons, &window, build);
        activity->setGeometry(0, 0, 1100, 900);
        trend = new TrendPage(*month, &window, build);
        trend->setGeometry(0, 0, 1100, 900);
        apps = new AppsPage(*day, *week, *month, &icons, &window, build);
        apps->setGeometry(0, 0, 1100, 900);
    }

    std::vector<QScrollArea*> pages() const { return {sessions, hours, activity, trend, apps}; }
    bool built() const
    {
        const std::vector<QScrollArea*> made = pages();
        return std::all_of(made.begin(), made.end(), [](QScrollArea* page) { return page->widget() != nullptr; });
    }
    bool loaded() const
    {
        return day->hasFigures() && !day->loading() && week->hasFigures() && month->hasFigures() && !overview->placeholder()
            && !overview->placeholder(true);
    }

    AppIcons icons{nullptr};
    QuietShell shell;
    std::unique_ptr<StatsModel> day;
    std::unique_ptr<StatsModel> week;
    std::unique_ptr<StatsModel> month;
    std::unique_ptr<OverviewModel> overview;
    SessionsPage* sessions = nullptr;
    WorkHoursPage* hours = nullptr;
    ActivityPage* activity = nullptr;
    TrendPage* trend = nullptr;
    AppsPage* apps = nullptr;
};

class FirstOpeningTest : public ::testing::Test, protected WeekFixture {
protected:
    void TearDown() override
    {
        // Its worker reads the font database, which goes with the application.
        finishPreparingForPages();
    }
};

// The figures of pages opened before the read-ahead, whose loads may finish before they are built,
// are those of pages opened after it; a page closed before it is built goes quietly.
TEST_F(FirstOpeningTest, PagesOpenedBeforeTheReadAheadShowTheFiguresOfPagesOpenedAfter)
{
    Opening early(*this);
    QWidget window;
    window.resize(1100, 900);
    early.open(window);
    QPointer<QWidget> closed = new SessionsPage(*early.day, &early.icons, &window);
    window.show();
    ASSERT_FALSE(prepareForPages().isFinished()) << "the first page starts the read-ahead";
    QApplication::processEvents();
    for (QScrollArea* page : early.pages())
        EXPECT_EQ(page->widget(), nullptr) << page->accessibleName().toStdString() << ": nothing is laid out before the read-ahead is done";
    delete closed.data();

    ASSERT_TRUE(QTest::qWaitFor([&] { return early.built() && early.loaded(); }, 20000));
    EXPECT_TRUE(prepareForPages().isFinished());
    QTest::qWait(30);

    Opening late(*this);
    QWidget again;
    again.resize(1100, 900);
    late.open(again);
    ASSERT_TRUE(late.built()) << "pages made after the read-ahead are built at once";
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.loaded(); }, 20000));
    QTest::qWait(30);

    EXPECT_EQ(values(early.sessions->tiles()), values(late.sessions->tiles()));
    EXPECT_FALSE(values(early.sessions->tiles()).contains(pendingFigureText(false)));
    EXPECT_EQ(rows(*early.sessions), rows(*late.sessions));
    EXPECT_EQ(rows(*early.sessions).size(), 2) << "today's two stretches";
    EXPECT_TRUE(early.sessions->list()->isVisibleTo(early.sessions));
    EXPECT_EQ(values(early.hours->tiles()), values(late.hours->tiles()));
    EXPECT_EQ(early.activity->summary()->accessibleName(), late.activity->summary()->accessibleName());
    EXPECT_TRUE(early.activity->summary()->accessibleName().contains(QStringLiteral("Alpha")))
        << early.activity->summary()->accessibleName().toStdString();
    EXPECT_EQ(values(early.activity->tiles()), values(late.activity->tiles()));
    EXPECT_EQ(values(early.trend->tiles()), values(late.trend->tiles()));
    EXPECT_EQ(early.apps->table()->rows(), late.apps->table()->rows());
    EXPECT_EQ(early.apps->table()->rows().size(), 2u);
    EXPECT_EQ(early.apps->rangeMenu()->count(), 3);
    for (QScrollArea* page : early.pages())
        EXPECT_EQ(page->widget()->size().width(), 1100) << page->accessibleName().toStdString() << ": the column fills the page once in";
}

// A step to another day while the page waits for the read-ahead drops the load of the day before
// it, whichever finishes first: once built, the page shows the day stepped to.
TEST_F(FirstOpeningTest, ADaySteppedToBeforeThePageIsBuiltIsTheOneItShows)
{
    Opening early(*this);
    QWidget window;
    window.resize(1100, 900);
    early.open(window);
    window.show(); // today's load starts
    ASSERT_FALSE(prepareForPages().isFinished());
    const std::int64_t sunday = day(3, 31);
    early.day->setDay(sunday);
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.built() && early.loaded(); }, 20000));
    QTest::qWait(30);

    Opening late(*this);
    late.day->setDay(sunday);
    late.day->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.day->hasFigures() && !late.day->loading(); }, 20000));
    auto* reference = new SessionsPage(*late.day, &late.icons, &window);

    EXPECT_EQ(early.day->day(), sunday);
    EXPECT_EQ(rows(*early.sessions), rows(*reference));
    EXPECT_EQ(rows(*early.sessions).size(), 3) << "Sunday's stretches of Beta, a private application and Alpha, not today's two";
    EXPECT_EQ(values(early.sessions->tiles()), values(reference->tiles()));
    ASSERT_NE(early.sessions->stepper(), nullptr);
    EXPECT_EQ(early.sessions->stepper()->label()->text(), reference->stepper()->label()->text());
    EXPECT_NE(early.sessions->stepper()->label()->text(), QStringLiteral("Today"));
}

// Pages made a few pieces a turn, as the main window makes them while another page shows: nothing
// of them is in before the loop turns, they are whole after a few turns, laid out at the size of
// the window they will fill and still hidden, and then show what pages made in one go show. A page
// closed before it is whole goes quietly.
TEST_F(FirstOpeningTest, PagesMadeAFewPiecesATurnShowWhatPagesMadeWholeShow)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return prepareForPages().isFinished(); }, 20000));
    QWidget window;
    window.resize(1100, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Opening stepped(*this);
    stepped.open(window, PageBuild::inSteps);
    QPointer<QWidget> closed = new SessionsPage(*stepped.day, &stepped.icons, &window, PageBuild::inSteps);
    bool closedWhole = false;
    dynamic_cast<SteppedPage&>(*closed).whenWhole([&] { closedWhole = true; });
    int whole = 0;
    for (QScrollArea* page : stepped.pages()) {
        auto& steps = dynamic_cast<SteppedPage&>(*page);
        EXPECT_FALSE(steps.whole()) << page->accessibleName().toStdString();
        EXPECT_EQ(page->widget(), nullptr) << page->accessibleName().toStdString() << ": the column goes in at a later turn";
        steps.whenWhole([&whole] { ++whole; });
    }
    QApplication::processEvents();
    delete closed.data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole == 5; }, 20000));
    QTest::qWait(30);
    EXPECT_EQ(whole, 5) << "each page is whole once";
    EXPECT_FALSE(closedWhole);
    for (QScrollArea* page : stepped.pages()) {
        SCOPED_TRACE(page->accessibleName().toStdString());
        EXPECT_TRUE(page->isHidden()) << "a page made in steps shows when its maker shows it";
        EXPECT_EQ(page->size(), window.size());
        ASSERT_NE(page->widget(), nullptr);
        EXPECT_EQ(page->widget()->width(), page->viewport()->width()) << "the column is laid out before the page shows";
        int late = 0;
        dynamic_cast<SteppedPage&>(*page).whenWhole([&late] { ++late; });
        EXPECT_EQ(late, 1) << "asked once whole, at once";
        page->show();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepped.loaded(); }, 20000));

    QWidget again;
    again.resize(1100, 900);
    Opening made(*this);
    made.open(again);
    ASSERT_TRUE(made.built());
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.loaded(); }, 20000));
    QTest::qWait(30);

    EXPECT_EQ(values(stepped.sessions->tiles()), values(made.sessions->tiles()));
    EXPECT_EQ(rows(*stepped.sessions), rows(*made.sessions));
    EXPECT_EQ(values(stepped.hours->tiles()), values(made.hours->tiles()));
    EXPECT_EQ(stepped.activity->summary()->accessibleName(), made.activity->summary()->accessibleName());
    EXPECT_EQ(values(stepped.activity->tiles()), values(made.activity->tiles()));
    EXPECT_EQ(stepped.activity->cards().size(), made.activity->cards().size());
    EXPECT_EQ(values(stepped.trend->tiles()), values(made.trend->tiles()));
    EXPECT_EQ(stepped.apps->table()->rows(), made.apps->table()->rows());
    ASSERT_NE(stepped.sessions->stepper(), nullptr);
    EXPECT_EQ(stepped.sessions->stepper()->label()->text(), made.sessions->stepper()->label()->text());
}

// Painting ahead paints only what the page's next paint draws: the part of each piece in the
// viewport, however tall the piece (a list of a busy day's stretches), and nothing below it.
TEST(PaintAhead, PaintsOnlyThePartOfEachPieceInView)
{
    struct Recorder : QWidget {
        QRegion painted;
        void paintEvent(QPaintEvent* event) override { painted += event->region(); }
    };
    QWidget window;
    window.resize(600, 400);
    auto* page = new QScrollArea(&window);
    page->setWidgetResizable(true);
    page->setGeometry(window.rect());
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* head = new Recorder;
    head->setMinimumHeight(100);
    auto* list = new Recorder;
    list->setMinimumHeight(50000);
    auto* foot = new Recorder;
    foot->setMinimumHeight(100);
    for (QWidget* piece : {head, list, foot})
        layout->addWidget(piece);
    page->setWidget(column);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int viewHeight = page->viewport()->height();

    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "scrolled to the end" : "at the top");
        page->verticalScrollBar()->setValue(atTheEnd ? page->verticalScrollBar()->maximum() : 0);
        QApplication::processEvents();
        for (Recorder* piece : {head, list, foot})
            piece->painted = QRegion();
        std::vector<PieceInView> pieces = piecesInView(*page);
        EXPECT_EQ(pieces.size(), 2u);
        for (int turn = 0; !pieces.empty(); ++turn) {
            ASSERT_LT(turn, 40);
            paintAhead(pieces);
        }
        EXPECT_EQ(head->painted.isEmpty(), atTheEnd);
        EXPECT_EQ(foot->painted.isEmpty(), !atTheEnd);
        EXPECT_FALSE(list->painted.isEmpty());
        EXPECT_LE(list->painted.boundingRect().height(), viewHeight) << "no more of the list than the view shows";
        const int top = atTheEnd ? list->height() - viewHeight : 0;
        EXPECT_GE(list->painted.boundingRect().top(), top - 20);
    }
}

// A card's paint is prepared a widget at a time: a child slow to paint takes a turn of its own,
// not the card's whole paint in one turn.
TEST(PaintAhead, EachWidgetOfAPieceIsPaintedInATurnOfItsOwn)
{
    struct Slow : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override
        {
            ++paints;
            // Three milliseconds of this thread's time, however busy the machine.
            const auto cpuNs = [] {
                timespec now{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
            };
            const std::int64_t start = cpuNs();
            while (cpuNs() - start < 3000000) {
            }
        }
    };
    QWidget window;
    window.resize(400, 300);
    auto* page = new QScrollArea(&window);
    page->setWidgetResizable(true);
    page->setGeometry(window.rect());
    auto* column = new QWidget;
    auto* card = new QWidget(column);
    auto* inCard = new QHBoxLayout(card);
    auto* left = new Slow;
    auto* right = new Slow;
    inCard->addWidget(left);
    inCard->addWidget(right);
    (new QVBoxLayout(column))->addWidget(card);
    page->setWidget(column);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    left->paints = right->paints = 0;

    std::vector<PieceInView> pieces = piecesInView(*page);
    ASSERT_EQ(pieces.size(), 1u);
    std::vector<std::pair<int, int>> turns;
    for (int turn = 0; !pieces.empty(); ++turn) {
        ASSERT_LT(turn, 40);
        paintAhead(pieces);
        if (left->paints + right->paints > (turns.empty() ? 0 : turns.back().first + turns.back().second))
            turns.emplace_back(left->paints, right->paints);
    }
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}})) << "each child once, in turns of their own";
}

} // namespace
} // namespace tessellon::stats::testing
