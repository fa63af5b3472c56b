// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"

#include "Tessellon/Base/FeedbackRequest.h"
#include "Tessellon/App/MainWindow/GeneralSettings.h"
#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/Sidebar.h"
#include "Tessellon/App/MainWindow/SidebarModel.h"
#include "Tessellon/App/MainWindow/SidebarRow.h"
#include "Tessellon/Stats/ActivityPage.h"
#include "Support/TestSeed.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace tessellon::app::testing {
namespace {

using Page = AppModel::Page;
using EntryKind = SidebarEntry::Kind;

std::vector<std::string> titles(const std::vector<SidebarEntry>& entries)
{
    std::vector<std::string> shown;
    for (const auto& entry : entries)
        shown.push_back(entry.kind == EntryKind::space ? "<space>" : entry.kind == EntryKind::divider ? "<divider>" : entry.title.toStdString());
    return shown;
}

std::vector<std::string> selected(const std::vector<SidebarEntry>& entries)
{
    std::vector<std::string> shown;
    for (const auto& entry : entries)
        if (entry.selected)
            shown.push_back(entry.title.toStdString());
    return shown;
}

const SidebarEntry& entry(const std::vector<SidebarEntry>& entries, const char* title)
{
    for (const auto& e : entries)
        if (e.title == QLatin1String(title))
            return e;
    throw std::runtime_error(title);
}

TEST(SidebarModel, EntriesInOrderWithDeveloperOnlyInDeveloperMode)
{
    const std::vector<std::string> plain{"Overview", "Activity", "Widgets", "<space>", "Settings", "General", "Island",
                                     "Agent", "Privacy", "<divider>", "Send Feedback"};
    EXPECT_EQ(titles(sidebarEntries({Page::today, false, 0, 0, false})), plain);
    auto withDeveloper = plain;
    withDeveloper.insert(withDeveloper.begin() + 9, "Developer");
    EXPECT_EQ(titles(sidebarEntries({Page::today, true, 0, 0, false})), withDeveloper);
}

TEST(SidebarModel, OneRowStandsForEachPage)
{
    struct Case {
        Page page;
        bool developerMode;
        std::vector<std::string> selected;
    };
    const std::vector<Case> cases{
        {Page::today, false, {"Activity"}},
        {Page::hours, false, {"Activity"}},
        {Page::trend, false, {"Activity"}},
        {Page::apps, false, {"Activity"}},
        {Page::sessions, false, {"Activity"}},
        {Page::widgets, false, {"Widgets"}},
        {Page::widget, false, {"Widgets"}},
        {Page::importReview, false, {"Widgets"}},
        {Page::draft, false, {"Widgets"}},
        {Page::general, false, {"General"}},
        {Page::island, false, {"Island"}},
        {Page::agent, false, {"Agent"}},
        {Page::privacy, false, {"Privacy"}},
        {Page::developer, true, {"Developer"}},
        {Page::developer, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selected(sidebarEntries({c.page, c.developerMode, 0, 0, false})), c.selected) << AppModel::name(c.page).toStdString();
}

TEST(SidebarModel, BadgesAndTheUpdateTag)
{
    const auto quiet = sidebarEntries({Page::today, false, 0, 0, false});
    EXPECT_EQ(entry(quiet, "Widgets").badge, 0);
    EXPECT_EQ(entry(quiet, "Privacy").badge, 0);
    EXPECT_EQ(entry(quiet, "General").tag, std::nullopt);

    const auto busy = sidebarEntries({Page::today, false, 12, 2, true});
    const auto& widgets = entry(busy, "Widgets");
    EXPECT_EQ(widgets.badge, 12);
    EXPECT_EQ(widgets.badgeSymbol, QStringLiteral("lightbulb.fill"));
    EXPECT_EQ(widgets.badgeTint, Tint::yellow);
    const auto& privacy = entry(busy, "Privacy");
    EXPECT_EQ(privacy.badge, 2);
    EXPECT_EQ(privacy.badgeSymbol, std::nullopt);
    EXPECT_EQ(privacy.badgeTint, Tint::orange);
    EXPECT_EQ(entry(busy, "General").tag, (SidebarEntry::Tag{QStringLiteral("New"), Tint::blue}));
    EXPECT_EQ(entry(busy, "Send Feedback").page, std::nullopt);
    EXPECT_TRUE(entry(busy, "Island").hasDeveloperSwitch);
}

class MainViewTest : public MainWindowSetup {
protected:
    MainView& view()
    {
        if (!m_view) {
            m_view = std::make_unique<MainView>(model(), *controller);
            m_view->resize(1100, 760);
            m_view->show();
        }
        return *m_view;
    }
    void click(const char* title)
    {
        SidebarRow* row = view().sidebar()->row(QLatin1String(title));
        ASSERT_NE(row, nullptr) << title;
        // Off the title, on the row's empty middle: the whole row takes the click.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 40, row->height() / 2));
        settle();
    }

private:
    std::unique_ptr<MainView> m_view;
};

TEST_F(MainViewTest, RowsSwitchPagesAndAPageNoMakerBuildsLeavesTheAreaEmpty)
{
    view();
    EXPECT_NE(qobject_cast<stats::ActivityPage*>(view().page()), nullptr);
    click("General");
    EXPECT_EQ(app->page(), Page::general);
    EXPECT_NE(qobject_cast<GeneralSettings*>(view().page()), nullptr);
    for (const char* title : {"Island", "Agent", "Privacy", "Widgets"}) {
        click(title);
        EXPECT_EQ(view().page(), nullptr) << title << ": an empty area, no stand-in";
    }
    click("Activity");
    EXPECT_EQ(app->page(), Page::today);
    // Made a few pieces a turn: it takes the area once whole.
    EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<stats::ActivityPage*>(view().page()) != nullptr; }));
}

TEST_F(MainViewTest, APageStartsAfreshEachTimeItIsShown)
{
    model().setPage(Page::general);
    QPointer<GeneralSettings> first = qobject_cast<GeneralSettings*>(view().page());
    ASSERT_TRUE(first);
    first->setOtherShortcutsShown(true);
    app->setPage(Page::island);
    app->setPage(Page::general);
    settle(); // the new page goes in
    settle(); // the old one goes
    EXPECT_TRUE(first.isNull());
    auto* second = qobject_cast<GeneralSettings*>(view().page());
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->otherShortcutsShown());
}

// A page asked for is made at once (or a few pieces a turn) but takes the old page's place only at
// a later turn of the loop, so making and showing it never fall in one turn; a request before then
// wins, and no page is left.
TEST_F(MainViewTest, ANewPageTakesTheOldOnesPlaceAtTheNextTurn)
{
    struct Case {
        const char* name;
        std::vector<Page> requests;
        bool empty; // the last page asked for shows an empty area
    };
    const std::vector<Case> cases{
        {"one request", {Page::general}, false},
        {"the second request wins", {Page::general, Page::trend}, false},
        {"a request for an empty page", {Page::trend, Page::island}, true},
        {"the page shown, asked for again", {Page::hours, Page::today}, false},
    };
    view();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->setPage(Page::today);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view().page() && !view().pendingPage(); }));
        settle();
        const QPointer<QWidget> old = view().page();
        ASSERT_TRUE(old);
        QWidget* area = old->parentWidget();
        std::vector<QPointer<QWidget>> made;
        for (const Page page : c.requests) {
            app->setPage(page);
            made.emplace_back(view().pendingPage());
        }
        EXPECT_EQ(made.back().isNull(), c.empty);
        EXPECT_EQ(view().page(), old.data()) << "the old page shows until the loop turns";
        EXPECT_TRUE(old->isVisible());
        for (const auto& page : made)
            EXPECT_TRUE(!page || page->isHidden()) << "a page waiting is not shown";

        // A page made a few pieces a turn (the statistics pages) takes the old one's place at the
        // turn after it is whole; the old page shows until then.
        QCoreApplication::processEvents();
        for (int turn = 0; view().pendingPage() && view().page() == old.data(); ++turn) {
            ASSERT_LT(turn, 200);
            EXPECT_TRUE(old->isVisible());
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(view().page(), made.back().data());
        EXPECT_EQ(view().pendingPage(), nullptr);
        EXPECT_TRUE(c.empty || view().page()->isVisible());
        EXPECT_TRUE(old.isNull() || old->isHidden());

        settle();
        EXPECT_TRUE(old.isNull()) << "the old page is deleted";
        for (std::size_t i = 0; i + 1 < made.size(); ++i)
            EXPECT_TRUE(made[i].isNull()) << "a page dropped before it showed is deleted";
        EXPECT_EQ(area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), c.empty ? 0 : 1) << "nothing else is left in the area";
    }
}

// Which widgets were painted, in order.
class PaintLog : public QObject {
public:
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    std::vector<QPointer<QWidget>> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched))
                painted.emplace_back(widget);
        return false;
    }
};

// A moved choice paints only the two rows it moved between, and only once the page it brings has
// painted: their paint falls in none of that page's turns.
TEST_F(MainViewTest, AMovedChoicePaintsItsTwoRowsAfterThePage)
{
    view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    settle(100);
    SidebarRow* from = view().sidebar()->row(QStringLiteral("Activity"));
    SidebarRow* to = view().sidebar()->row(QStringLiteral("General"));
    PaintLog log;
    app->setPage(Page::general);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().page() && !view().pendingPage(); }));
    QWidget* page = view().page();
    settle(100);
    std::size_t pageFirst = log.painted.size();
    std::vector<std::size_t> rowPaints;
    for (std::size_t i = 0; i < log.painted.size(); ++i) {
        QWidget* widget = log.painted[i];
        if (widget && (widget == page || page->isAncestorOf(widget)))
            pageFirst = std::min(pageFirst, i);
        if (auto* row = qobject_cast<SidebarRow*>(widget)) {
            EXPECT_TRUE(row == from || row == to) << "row " << row->entry().title.toStdString() << " painted again";
            rowPaints.push_back(i);
        }
    }
    ASSERT_LT(pageFirst, log.painted.size()) << "the page painted";
    ASSERT_FALSE(rowPaints.empty()) << "the moved choice painted";
    EXPECT_GT(rowPaints.front(), pageFirst) << "the rows painted after the page";
    EXPECT_EQ(std::count(rowPaints.begin(), rowPaints.end(), rowPaints.front()), 1);
}

// However pages are asked for, one after another or between turns of the loop, the sidebar ends up
// on screen as it is drawn: no row's moved choice is left waiting unpainted.
TEST_F(MainViewTest, TheChoiceReachesTheScreenWhateverTheOrderOfRequests)
{
    view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    const Page pages[] = {Page::today, Page::general, Page::island, Page::privacy, Page::widgets, Page::agent, Page::hours, Page::sessions};
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 6; ++round) {
        std::string order;
        for (int request = 0; request < 8; ++request) {
            const Page page = pages[random() % std::size(pages)];
            app->setPage(page);
            order += AppModel::name(page).toStdString();
            for (unsigned turns = random() % 4; turns > 0; --turns) {
                QCoreApplication::processEvents();
                order += '.';
            }
            order += ' ';
        }
        SCOPED_TRACE(order);
        Sidebar& sidebar = *view().sidebar();
        const auto onScreen = [&] {
            const QImage window = view().screen()->grabWindow(view().winId()).toImage();
            return window.copy(QRect(sidebar.mapTo(&view(), QPoint()), sidebar.size())).convertToFormat(QImage::Format_RGB32);
        };
        const auto drawn = [&] { return sidebar.grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // A row whose paint waits is not drawn by a grab either: the screen matches it only then.
        const auto waiting = [&] {
            const auto rows = sidebar.rows();
            return std::any_of(rows.begin(), rows.end(), [](SidebarRow* row) { return !row->updatesEnabled(); });
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !waiting() && onScreen() == drawn(); }, 3000));
    }
}

TEST_F(MainViewTest, AHiddenViewTakesANewPageAtOnce)
{
    view().hide();
    app->setPage(Page::general);
    EXPECT_NE(qobject_cast<GeneralSettings*>(view().page()), nullptr);
    EXPECT_EQ(view().pendingPage(), nullptr);
}

TEST_F(MainViewTest, SelectionFollowsThePageWhereverItIsSet)
{
    view();
    app->setPage(Page::hours);
    EXPECT_TRUE(view().sidebar()->row(QStringLiteral("Activity"))->entry().selected);
    app->setPage(Page::draft);
    EXPECT_TRUE(view().sidebar()->row(QStringLiteral("Widgets"))->entry().selected);
    EXPECT_FALSE(view().sidebar()->row(QStringLiteral("Activity"))->entry().selected);
}

// What a screen reader hears of the rows: which page is chosen, also after a click on the chosen
// row again, and what the badges and the tag show, as they change.
TEST_F(MainViewTest, RowsTellAScreenReaderWhichPageIsChosenAndWhatTheirBadgesShow)
{
    view();
    const auto heard = [this](const char* title) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view().sidebar()->row(QLatin1String(title)));
        return std::tuple{row->state().checkable, row->state().checked, row->text(QAccessible::Name), row->text(QAccessible::Description)};
    };
    click("General");
    click("General");
    EXPECT_EQ(heard("General"), std::tuple(true, true, QStringLiteral("General"), QString()));
    EXPECT_EQ(heard("Activity"), std::tuple(true, false, QStringLiteral("Activity"), QString()));
    EXPECT_EQ(std::get<0>(heard("Send Feedback")), false) << "an action, not a page";
    app->setPage(Page::hours);
    EXPECT_TRUE(std::get<1>(heard("Activity")));
    EXPECT_FALSE(std::get<1>(heard("General")));

    app->setOpenIdeas(4);
    app->setUpdateReady(true);
    EXPECT_EQ(std::get<3>(heard("Widgets")), QStringLiteral("4"));
    EXPECT_EQ(std::get<3>(heard("General")), QStringLiteral("New"));
    EXPECT_EQ(std::get<3>(heard("Privacy")), QStringLiteral("3"));
    app->setPermissions(permissions(true, true, true));
    EXPECT_EQ(std::get<3>(heard("Privacy")), QString());
}

TEST_F(MainViewTest, SendFeedbackOpensTheFormAndLeavesThePage)
{
    model().setPage(Page::privacy);
    std::vector<FeedbackRequest> asked;
    app->sendFeedback = [&](const FeedbackRequest& request) { asked.push_back(request); };
    click("Send Feedback");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Send feedback"));
    EXPECT_EQ(asked[0].detail, QStringLiteral("Something broken, missing or great? It goes straight to the team."));
    EXPECT_EQ(asked[0].placeholder, QStringLiteral("What happened?"));
    EXPECT_EQ(asked[0].prefill, QString());
    EXPECT_EQ(asked[0].emailPrompt, QStringLiteral("Your email, if you'd like an answer"));
    EXPECT_FALSE(asked[0].requiresEmail);
    EXPECT_EQ(asked[0].context, std::nullopt);
    EXPECT_EQ(app->page(), Page::privacy);
    EXPECT_FALSE(view().sidebar()->row(QStringLiteral("Send Feedback"))->entry().selected);
}

TEST_F(MainViewTest, BadgesFollowTheModel)
{
    view();
    SidebarRow* privacy = view().sidebar()->row(QStringLiteral("Privacy"));
    EXPECT_EQ(privacy->entry().badge, 3) << "nothing granted before the first check";
    EXPECT_FALSE(privacy->badgeRect().isEmpty());
    app->setPermissions(permissions(true, true, true));
    EXPECT_EQ(privacy->entry().badge, 0);
    EXPECT_TRUE(privacy->badgeRect().isEmpty());
    app->setOpenIdeas(4);
    EXPECT_EQ(view().sidebar()->row(QStringLiteral("Widgets"))->entry().badge, 4);
    app->setUpdateReady(true);
    EXPECT_FALSE(view().sidebar()->row(QStringLiteral("General"))->tagRect().isEmpty());
}

TEST_F(MainViewTest, DeveloperRowComesAndGoesWithoutReopeningAndItsPageStays)
{
    view();
    EXPECT_EQ(view().sidebar()->row(QStringLiteral("Developer")), nullptr);
    app->setDeveloperMode(true);
    settle();
    ASSERT_NE(view().sidebar()->row(QStringLiteral("Developer")), nullptr);
    click("Developer");
    EXPECT_EQ(app->page(), Page::developer);
    app->setDeveloperMode(false);
    settle();
    EXPECT_EQ(view().sidebar()->row(QStringLiteral("Developer")), nullptr);
    EXPECT_EQ(app->page(), Page::developer);
    for (SidebarRow* row : view().sidebar()->rows())
        EXPECT_FALSE(row->entry().selected) << row->entry().title.toStdString();
}

TEST_F(MainViewTest, IslandRowsMenuHoldsTheDeveloperModeSwitch)
{
    view();
    const int reloads = controller->reloads();
    for (const bool expected : {true, false}) {
        SidebarRow* island = view().sidebar()->row(QStringLiteral("Island"));
        ASSERT_NE(island, nullptr);
        bool checkedBefore = !expected;
        // The menu is modal: pick its one item once it is up.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Developer Mode"));
            checkedBefore = menu->actions()[0]->isChecked();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 16), island->mapToGlobal(QPoint(20, 16)));
        QApplication::sendEvent(island, &event);
        settle();
        EXPECT_EQ(checkedBefore, !expected) << "the item shows the stored switch";
        EXPECT_EQ(app->developerMode(), expected);
        EXPECT_EQ(view().sidebar()->row(QStringLiteral("Developer")) != nullptr, expected);
    }
    EXPECT_EQ(controller->reloads(), reloads + 2);
}

TEST_F(MainViewTest, KeepsItsMinimumSizeAndAFixedSidebar)
{
    EXPECT_EQ(view().minimumSize(), QSize(900, 620));
    for (int width : {900, 1100, 1600}) {
        view().resize(width, 700);
        settle();
        EXPECT_EQ(view().sidebar()->width(), 230) << width;
    }
}

} // namespace
} // namespace tessellon::app::testing
