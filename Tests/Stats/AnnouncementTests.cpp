// SPDX-License-Identifier: MIT
#include "Stats/QuietShell.h"
#include "Stats/StatsFixture.h"

#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/DayTimeline.h"
#include "Tessellon/Stats/HoursChart.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/RecentList.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Stats/TrendPage.h"
#include "Tessellon/Stats/YearGrid.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <utility>
#include <vector>

namespace tessellon::stats::testing {
namespace {

// What a screen reader hears: the change events of accessible texts.
std::vector<std::pair<QObject*, QAccessible::Event>>* heard = nullptr;

void hear(QAccessibleEvent* event)
{
    if (heard)
        heard->emplace_back(event->object(), event->type());
}

class AnnouncementTest : public ::testing::Test, protected WeekFixture {};

// A screen reader keeps what it read until it hears that it changed: one that read the page while
// it loaded must hear of every figure that came in afterwards.
TEST_F(AnnouncementTest, EveryTextOfTheActivityPageThatChangesWithTheFiguresIsAnnounced)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) << "no accessibility bridge on this bus";
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    auto [today, days] = OverviewModel::storeLoaders(database, [this] { return now; });
    OverviewModel model(
        [today, gate](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
            gate.wait();
            return today(from, to, calendar);
        },
        [days, gate](std::int64_t from, std::int64_t to, const icu::Calendar& calendar) {
            gate.wait();
            return days(from, to, calendar);
        },
        [this] { return now; });
    QuietShell shell;
    AppIcons icons(nullptr);
    ActivityPage page(shell, model, &icons);
    page.resize(1100, 1000);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    std::vector<std::pair<QObject*, QAccessible::Event>> events;
    heard = &events;
    QAccessible::installUpdateHandler(hear);
    QSignalSpy loaded(&model, &OverviewModel::daysChanged);
    open.set_value();
    const bool came = QTest::qWaitFor([&] { return loaded.count() >= 1; }, 10000);
    QAccessible::installUpdateHandler(nullptr);
    heard = nullptr;
    ASSERT_TRUE(came);

    const auto announced = [&](QObject* object, QAccessible::Event change) {
        return std::find(events.begin(), events.end(), std::pair(object, change)) != events.end();
    };
    EXPECT_TRUE(announced(page.summary(), QAccessible::NameChanged));
    for (Tile* tile : page.tiles())
        EXPECT_TRUE(announced(tile, QAccessible::NameChanged)) << tile->label().toStdString();
    QWidget* views[] = {page.yearGrid(), page.hoursChart(), page.recentList(), page.cards()[2]->content(), page.timeline()->chart()};
    for (QWidget* view : views)
        EXPECT_TRUE(announced(view, QAccessible::DescriptionChanged)) << view->accessibleName().toStdString();
    EXPECT_TRUE(announced(page.timeline()->findChild<QLabel*>(), QAccessible::NameChanged)) << "the timeline's empty text";
}

// A chart's description is computed when asked; it is announced when the figures behind it change.
TEST_F(AnnouncementTest, ADetailPageChartAnnouncesItsFigures)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) << "no accessibility bridge on this bus";
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    const StatsModel::Loader store = StatsModel::storeLoader(database, [this] { return now; });
    StatsModel month(StatsModel::Range::month, [store, gate](const StatsModel::LoadRequest& request) {
        gate.wait();
        return store(request);
    }, [this] { return now; });
    TrendPage page(month);
    page.resize(1100, 1000);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(page.weekdayChart());
    EXPECT_EQ(chart->text(QAccessible::Description), QStringLiteral("Loading\u2026"));

    std::vector<std::pair<QObject*, QAccessible::Event>> events;
    heard = &events;
    QAccessible::installUpdateHandler(hear);
    QSignalSpy loaded(&month, &StatsModel::figuresChanged);
    open.set_value();
    const bool came = QTest::qWaitFor([&] { return loaded.count() >= 1; }, 10000);
    QAccessible::installUpdateHandler(nullptr);
    heard = nullptr;
    ASSERT_TRUE(came);
    const std::pair<QObject*, QAccessible::Event> changed(page.weekdayChart(), QAccessible::DescriptionChanged);
    EXPECT_NE(std::find(events.begin(), events.end(), changed), events.end());
    EXPECT_TRUE(chart->text(QAccessible::Description).startsWith(QStringLiteral("Sun: ")));
}

} // namespace
} // namespace tessellon::stats::testing
