// SPDX-License-Identifier: MIT
#include "Pictures.h"

#include "IslandSpec/CommandSpec.h"
#include "Tessellon/App/Authoring/CommandRow.h"
#include "Tessellon/App/Authoring/EditorSection.h"
#include "Tessellon/App/Authoring/FieldBackground.h"
#include "Tessellon/App/Authoring/GrowingTextEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace tessellon::app {
namespace {

using tessellon::testing::savePicture;

TEST(CommandRow, SaysTheDescriptionElseTheTitledName)
{
    struct Case {
        const char* name;
        std::optional<std::string> description;
        const char* text;
    };
    const Case cases[] = {
        {"start_timer", std::nullopt, "Start Timer"},
        {"start_timer", "Starts a focus timer of {minutes}", "Starts a focus timer of {minutes}"},
        {"snooze", "", ""},
        {"x<b>y</b>", std::nullopt, "X<b>y</b>"},
    };
    for (const Case& c : cases) {
        spec::CommandSpec command;
        command.description = c.description;
        CommandRow row(c.name, command);
        EXPECT_EQ(row.label()->text().toStdString(), c.text) << c.name;
        EXPECT_EQ(row.label()->textFormat(), Qt::PlainText) << c.name;
    }
}

TEST(CommandRow, WrapsALongDescriptionInsteadOfCuttingIt)
{
    spec::CommandSpec command;
    command.description = "Starts a focus timer of the given length and shows it in the island until it ends";
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* row = new CommandRow("long", command);
    column->addWidget(row);
    page.resize(160, 400);
    page.show();
    savePicture(page, "command-row-wrapped");
    const int line = row->label()->fontMetrics().height();
    EXPECT_GE(row->label()->height(), 2 * line);
    EXPECT_GE(row->height(), row->label()->heightForWidth(row->label()->width()));
}

TEST(EditorSection, WithoutContentStillShowsItsPaddedTitleOnTheCardAtFullWidth)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new EditorSection(QStringLiteral("Shows up"));
    column->addWidget(section);
    column->addStretch();
    page.resize(500, 300);
    page.show();
    const QImage picture = savePicture(page, "editor-section-empty");

    EXPECT_EQ(section->width(), 500);
    EXPECT_EQ(section->titleLabel()->text(), QStringLiteral("Shows up"));
    EXPECT_TRUE(section->titleLabel()->isVisible());
    EXPECT_EQ(section->titleLabel()->geometry().topLeft(), QPoint(EditorSection::padding, EditorSection::padding));
    EXPECT_GE(section->height(), section->titleLabel()->height() + 2 * EditorSection::padding);
    // The card is drawn behind the padding, not just behind the title.
    const QPoint inPadding(section->width() / 2, section->height() - EditorSection::padding / 2);
    EXPECT_NE(picture.pixel(inPadding), picture.pixel(QPoint(section->width() / 2, section->height() + 20)));
}

TEST(EditorSection, PlacesItsContentTenBelowTheTitleAndReplacesIt)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* first = new QLabel(QStringLiteral("first"));
    auto* section = new EditorSection(QStringLiteral("Details"), first);
    column->addWidget(section);
    page.resize(400, 200);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(first->y(), section->titleLabel()->geometry().bottom() + 1 + EditorSection::spacing);
    EXPECT_EQ(first->x(), EditorSection::padding);

    QPointer<QLabel> old(first);
    auto* second = new QLabel(QStringLiteral("second"));
    section->setContent(second);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(section->content(), second);
}

TEST(FieldBackground, PadsItsFieldAndDrawsOnlyItsOwnBox)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* field = new QLineEdit(QStringLiteral("Timer"));
    auto* background = new FieldBackground(field);
    column->addWidget(background);
    column->addStretch();
    page.resize(300, 100);
    page.show();
    const QImage picture = savePicture(page, "field-background");

    EXPECT_EQ(field->geometry().topLeft(), QPoint(FieldBackground::horizontalPadding, FieldBackground::verticalPadding));
    EXPECT_EQ(background->width() - field->width(), 2 * FieldBackground::horizontalPadding);
    EXPECT_EQ(background->height() - field->height(), 2 * FieldBackground::verticalPadding);
    EXPECT_FALSE(field->hasFrame());
    EXPECT_EQ(background->focusProxy(), field);

    // The fill shows through the field: a point inside the field is the same as one in the padding.
    const QPoint origin = background->geometry().topLeft();
    const QPoint inPadding = origin + QPoint(background->width() - 4, background->height() / 2);
    const QPoint inField = origin + QPoint(field->geometry().right() - 2, background->height() / 2);
    EXPECT_EQ(picture.pixel(inField), picture.pixel(inPadding));
    const QPoint outside = origin + QPoint(background->width() / 2, background->height() + 10);
    EXPECT_NE(picture.pixel(inPadding), picture.pixel(outside));
}

// The chat's message (1 to 5 lines), the editor's description (2 to 8) and the reason an idea is
// turned down (2 to 4): the field grows with its text, scrolls only past its last line and
// shrinks back to all of its text in view.
TEST(GrowingTextEdit, GrowsFromItsFewestToItsMostLinesThenScrolls)
{
    const std::pair<int, int> kinds[] = {{1, 5}, {2, 8}, {2, 4}};
    for (const auto& [fewest, most] : kinds) {
        GrowingTextEdit field(fewest, most);
        field.setPadding(3, 3);
        field.resize(240, field.height());
        field.show();
        const int line = field.fontMetrics().lineSpacing();
        const auto lines = [](int count) {
            QStringList text;
            for (int i = 0; i < count; ++i)
                text << QStringLiteral("line %1").arg(i);
            return text.join(QLatin1Char('\n'));
        };
        for (const int count : {0, most, most + 4, 1}) {
            field.setPlainText(lines(count));
            field.moveCursor(QTextCursor::End);
            QCoreApplication::processEvents();
            const int shown = std::clamp(count, fewest, most);
            EXPECT_EQ(field.shownLines(), shown) << fewest << "-" << most << ": " << count;
            EXPECT_EQ(field.height(), shown * line + 1 + 6) << fewest << "-" << most << ": " << count;
            EXPECT_EQ(field.verticalScrollBar()->isVisible(), count > most) << fewest << "-" << most << ": " << count;
            if (count <= most) {
                EXPECT_EQ(field.verticalScrollBar()->value(), 0) << fewest << "-" << most << ": " << count;
            }
        }
    }
}

} // namespace
} // namespace tessellon::app
