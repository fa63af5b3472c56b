// SPDX-License-Identifier: MIT
// The main window's sidebar without a mouse, on a private X server: the keyboard through the X
// server's own input, and a screen reader through the accessibility bus.
#include "MainWindow/MainWindowSetup.h"
#include "PlatformX11/XSession.h"
#include "Support/AtspiReader.h"
#include "Support/EventWait.h"
#include "Support/PicturesFolder.h"

#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/MainWindow.h"
#include "Tessellon/App/MainWindow/Sidebar.h"
#include "Tessellon/App/MainWindow/SidebarRow.h"
#include "Tessellon/Base/FeedbackRequest.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using Page = AppModel::Page;
using tessellon::testing::waitForEvents;
using tessellon::testing::XSession;

void press(const std::string& keys)
{
    XSession::instance().run({"xdotool", "key", "--clearmodifiers", keys});
}

class SidebarOnX11 : public MainWindowSetup {
protected:
    void SetUp() override
    {
        ASSERT_EQ(XSession::instance().unavailable(), "");
        model().setPage(Page::island);
        window = std::make_unique<MainWindow>(*app, *controller, defaults);
        // The settings pages stand in as two fields each, named after their page.
        window->view()->setPageMaker([](Page page, QWidget* parent) -> QWidget* {
            if (page != Page::island && page != Page::agent && page != Page::privacy && page != Page::widgets)
                return nullptr;
            auto* made = new QWidget(parent);
            auto* column = new QVBoxLayout(made);
            for (const char* which : {"first", "second"}) {
                auto* field = new QLineEdit(made);
                field->setObjectName(AppModel::name(page) + QLatin1Char(' ') + QLatin1String(which));
                column->addWidget(field);
            }
            column->addStretch(1);
            return made;
        });
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << "the window did not become active";
    }
    void TearDown() override { window.reset(); }

    Sidebar& sidebar() { return *window->view()->sidebar(); }
    SidebarRow* row(const char* title) { return sidebar().row(QLatin1String(title)); }
    QString focused() const
    {
        QWidget* widget = QApplication::focusWidget();
        if (!widget)
            return QStringLiteral("<nothing>");
        if (auto* row = qobject_cast<SidebarRow*>(widget))
            return QStringLiteral("row ") + row->entry().title;
        return widget->objectName();
    }
    // The rows that read checked, as a screen reader is told.
    std::vector<std::string> checked()
    {
        std::vector<std::string> rows;
        for (SidebarRow* row : sidebar().rows())
            if (QAccessible::queryAccessibleInterface(row)->state().checked)
                rows.push_back(row->entry().title.toStdString());
        return rows;
    }
    // Focuses a field of the page shown, by a click as a user would.
    void focusField(const QString& name)
    {
        QLineEdit* field = nullptr;
        ASSERT_TRUE(waitForEvents([&] {
            field = window->findChild<QLineEdit*>(name);
            return field && field->isVisible();
        })) << name.toStdString();
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(waitForEvents([&] { return field->hasFocus(); })) << name.toStdString();
    }

    std::unique_ptr<MainWindow> window;
};

// Toggle or Press on a row does what a click does: the page changes, and only the shown page's row
// reads checked; on the shown page's row nothing changes, and the feedback entry only acts.
TEST_F(SidebarOnX11, AScreenReadersActionOnARowDoesWhatAClickDoes)
{
    ASSERT_TRUE(waitForEvents([] { return QAccessible::isActive(); })) << "Qt's accessibility did not come on";
    tessellon::testing::AtspiReader reader;
    ASSERT_TRUE(reader.connected()) << "no accessibility bus";
    ASSERT_TRUE(reader.findBridge()) << "this process is not on the accessibility bus";
    int feedback = 0;
    app->sendFeedback = [&feedback](const FeedbackRequest&) { ++feedback; };
    app->setPage(Page::general);

    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString pressing = QAccessibleActionInterface::pressAction();
    struct Case {
        const char* row;
        QString action;
        Page page;
        std::vector<std::string> checked;
        int feedback;
    };
    const std::vector<Case> cases{
        {"Privacy", toggle, Page::privacy, {"Privacy"}, 0},
        {"Activity", toggle, Page::today, {"Activity"}, 0},
        {"Activity", toggle, Page::today, {"Activity"}, 0},
        {"Island", toggle, Page::island, {"Island"}, 0},
        {"Send Feedback", pressing, Page::island, {"Island"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.action.toStdString());
        ASSERT_NE(row(c.row), nullptr);
        ASSERT_TRUE(reader.doAction(row(c.row), c.action));
        EXPECT_TRUE(waitForEvents([&] { return app->page() == c.page && checked() == c.checked; }))
            << "page " << AppModel::name(app->page()).toStdString() << ", " << checked().size() << " rows checked";
        EXPECT_EQ(feedback, c.feedback);
    }
}

// Tab reaches the sidebar once, at the shown page's row; the arrows move between the rows without
// changing the page, and Return or Space shows the row's page.
TEST_F(SidebarOnX11, TabReachesTheSidebarAndTheArrowsAndReturnMoveBetweenPages)
{
    focusField(QStringLiteral("island second"));
    const auto reached = [this](const QString& wanted) {
        return waitForEvents([&] { return focused() == wanted; }, 5000);
    };
    press("Tab");
    ASSERT_TRUE(reached(QStringLiteral("row Island"))) << "Tab from the page's last field: " << focused().toStdString();
    press("Tab");
    ASSERT_TRUE(reached(QStringLiteral("island first"))) << "one stop for the whole sidebar: " << focused().toStdString();
    press("shift+Tab");
    ASSERT_TRUE(reached(QStringLiteral("row Island"))) << focused().toStdString();

    struct Step {
        const char* keys;
        const char* focus;
        Page page;
    };
    const std::vector<Step> steps{
        {"Down", "row Agent", Page::island},
        {"Down", "row Privacy", Page::island},
        {"Return", "row Privacy", Page::privacy},
        {"Up", "row Agent", Page::privacy},
        {"Up", "row Island", Page::privacy},
        {"Up", "row General", Page::privacy},
        {"space", "row General", Page::general},
        {"Down", "row Island", Page::general},
        {"KP_Enter", "row Island", Page::island},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        press(step.keys);
        EXPECT_TRUE(waitForEvents([&] { return focused() == QLatin1String(step.focus) && app->page() == step.page; }))
            << "focus on " << focused().toStdString() << ", page " << AppModel::name(app->page()).toStdString();
        EXPECT_TRUE(row(step.focus + 4)->hasFocus());
    }
    EXPECT_EQ(checked(), std::vector<std::string>{"Island"});
    // Out and back: the sidebar's stop is the shown page's row again, not the row left.
    press("Down");
    ASSERT_TRUE(reached(QStringLiteral("row Agent")));
    press("Tab");
    ASSERT_TRUE(reached(QStringLiteral("island first")));
    press("shift+Tab");
    EXPECT_TRUE(reached(QStringLiteral("row Island"))) << focused().toStdString();
    sidebar().grab().save(tessellon::testing::picturesFolder() + QStringLiteral("/sidebar-focus.png"));
    EXPECT_EQ(checked(), std::vector<std::string>{"Island"});
}

// A click on a row while the keyboard is in the sidebar takes the keyboard there: the arrows go on
// from the clicked row.
TEST_F(SidebarOnX11, AClickedRowIsWhereTheArrowsGoOnFrom)
{
    focusField(QStringLiteral("island second"));
    const auto reached = [this](const QString& wanted) {
        return waitForEvents([&] { return focused() == wanted; }, 5000);
    };
    press("Tab");
    ASSERT_TRUE(reached(QStringLiteral("row Island"))) << focused().toStdString();
    QTest::mouseClick(row("Privacy"), Qt::LeftButton);
    EXPECT_TRUE(waitForEvents([&] { return app->page() == Page::privacy; }));
    EXPECT_TRUE(reached(QStringLiteral("row Privacy"))) << focused().toStdString();
    press("Up");
    EXPECT_TRUE(reached(QStringLiteral("row Agent"))) << "Up after the click: " << focused().toStdString();
    EXPECT_EQ(app->page(), Page::privacy);
}

// Ctrl+Tab and Ctrl+PageDown show the next page, Ctrl+Shift+Tab and Ctrl+PageUp the one before,
// round the ends, also while a field of the page holds the focus.
TEST_F(SidebarOnX11, CtrlTabAndCtrlPageKeysStepThroughThePages)
{
    struct Step {
        const char* keys;
        Page page;
    };
    const std::vector<Step> steps{
        {"ctrl+Tab", Page::agent},
        {"ctrl+Next", Page::privacy},
        {"ctrl+Tab", Page::today},
        {"ctrl+shift+Tab", Page::privacy},
        {"ctrl+Prior", Page::agent},
        {"ctrl+Prior", Page::island},
        {"ctrl+Prior", Page::general},
        {"ctrl+Prior", Page::widgets},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        const Page from = app->page();
        if (from != Page::today && from != Page::general)
            focusField(AppModel::name(from) + QStringLiteral(" first"));
        press(step.keys);
        EXPECT_TRUE(waitForEvents([&] { return app->page() == step.page; })) << AppModel::name(app->page()).toStdString();
    }
}

} // namespace
} // namespace tessellon::app::testing
