// SPDX-License-Identifier: MIT
#include "Settings/SettingsSupport.h"

#include "Tessellon/App/MainWindow/SettingsBlocks.h"

#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

QRect inPage(const QWidget& widget, const QWidget& page)
{
    return QRect(widget.mapTo(&page, QPoint(0, 0)), widget.size());
}

// A block of a fixed size, as a page's cards are.
QWidget* block(int width, int height)
{
    auto* widget = new QWidget;
    widget->setFixedSize(width, height);
    return widget;
}

TEST(SettingsPageFrame, ColumnAgainstTheLeadingEdgeUpToItsWidth)
{
    struct Case {
        int window;
        int column;
    };
    for (const Case& c : {Case{1300, 900}, Case{700, 700}}) {
        SettingsPage page(QStringLiteral("Island"), 900);
        auto* trailing = block(60, 50); // taller than the title
        page.setTrailing(trailing);
        std::vector<QWidget*> cards{block(10, 80), block(10, 80), block(10, 80)};
        for (QWidget* card : cards) {
            card->setMinimumWidth(10);
            card->setMaximumWidth(QWIDGETSIZE_MAX);
            card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            page.addContent(card);
        }
        page.resize(c.window, 800);
        page.show();
        waitFor([&] { return page.column()->width() == c.column && cards[2]->y() > 0; }, 2000);
        waitFor([] { return false; }, 30); // nested layouts settle one after another
        const QRect column = inPage(*page.column(), page);
        EXPECT_EQ(column.left(), 0) << c.window;
        EXPECT_EQ(column.width(), c.column) << c.window;
        const QLabel* title = page.findChild<QLabel*>(QStringLiteral("pageTitle"));
        ASSERT_NE(title, nullptr);
        const QRect titleRow = inPage(*title->parentWidget(), page);
        EXPECT_EQ(titleRow.top(), 34);
        EXPECT_EQ(titleRow.left(), 32);
        EXPECT_EQ(inPage(*trailing, page).right(), c.column - 32 - 1) << "at the column's right end, not the window's";
        EXPECT_EQ(inPage(*trailing, page).center().y(), inPage(*title, page).center().y()) << "centred against the title";
        EXPECT_EQ(inPage(*cards[0], page).top(), titleRow.bottom() + 1 + 20);
        EXPECT_EQ(inPage(*cards[1], page).top(), inPage(*cards[0], page).bottom() + 1 + 20);
        EXPECT_EQ(inPage(*cards[0], page).width(), c.column - 64);
        EXPECT_FALSE(page.verticalScrollBar()->isVisible()) << "short content stays at the top without scrolling";
    }
}

TEST(SettingsPageFrame, TallContentScrollsVerticallyOnly)
{
    SettingsPage page(QStringLiteral("Island"), 900);
    page.addContent(block(400, 2000));
    page.resize(1000, 600);
    page.show();
    EXPECT_TRUE(waitFor([&page] { return page.verticalScrollBar()->maximum() > 0; }));
    EXPECT_FALSE(page.horizontalScrollBar()->isVisible());
}

TEST(OptionRowLayout, AtLeast48TallControlFlushRight)
{
    struct Case {
        int controlHeight;
        int rowHeight;
    };
    for (const Case& c : {Case{22, 48}, Case{28, 48}, Case{70, 70}}) {
        QWidget holder;
        auto* control = block(120, c.controlHeight);
        auto* row = new OptionRow(QStringLiteral("Show on"), control, &holder);
        row->resize(600, row->sizeHint().height());
        holder.resize(600, 200);
        holder.show();
        waitFor([] { return false; }, 10);
        EXPECT_EQ(row->height(), c.rowHeight);
        EXPECT_EQ(control->geometry().right(), 600 - 16 - 1);
        EXPECT_EQ(control->geometry().center().y(), row->rect().center().y());
        const QLabel* title = row->findChild<QLabel*>();
        EXPECT_EQ(title->geometry().left(), 16);
        EXPECT_EQ(title->geometry().center().y(), row->rect().center().y());
    }
    // Nearly full: the title and the control still keep 16 apart.
    QWidget holder;
    auto* control = block(300, 28);
    auto* row = new OptionRow(QStringLiteral("A setting with a long title"), control, &holder);
    row->resize(row->minimumSizeHint().width(), 48);
    holder.show();
    waitFor([] { return false; }, 10);
    EXPECT_GE(control->geometry().left() - row->findChild<QLabel*>()->geometry().right() - 1, 16);
}

} // namespace
} // namespace tessellon::app::testing
