// SPDX-License-Identifier: MIT
#include "MainWindow/MainWindowSetup.h"

#include "Tessellon/App/MainWindow/PermissionRows.h"
#include "Tessellon/App/MainWindow/SidebarRow.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tessellon::app::testing {
namespace {

using Size = TessButton::ControlSize;

TEST(TessButtonLook, MetricsByControlSize)
{
    struct Case {
        Size size;
        TessButton::Metrics metrics;
    };
    for (const Case c : {Case{Size::mini, {12, 9, 22, 6}}, Case{Size::small, {12, 9, 22, 6}},
                         Case{Size::regular, {13, 12, 28, 8}}, Case{Size::large, {13, 16, 32, 8}}}) {
        EXPECT_EQ(TessButton::metrics(c.size), c.metrics);
        TessButton button(QStringLiteral("Check Now"));
        button.setControlSize(c.size);
        EXPECT_EQ(button.sizeHint().height(), c.metrics.height);
    }
}

TEST(TessButtonLook, FillByStateWithPressedOverHovered)
{
    for (const bool prominent : {false, true}) {
        TessButton button(QStringLiteral("Install"));
        button.setProminent(prominent);
        button.resize(button.sizeHint());
        button.show();
        EXPECT_DOUBLE_EQ(button.fillOpacity(), prominent ? 1.0 : 0.07);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
        for (int i = 0; i < 30 && button.fillOpacity() != (prominent ? 0.85 : 0.11); ++i)
            QTest::qWait(10);
        EXPECT_NEAR(button.fillOpacity(), prominent ? 0.85 : 0.11, 1e-9);
        button.setDown(true);
        EXPECT_DOUBLE_EQ(button.fillOpacity(), prominent ? 0.7 : 0.16);
    }
}

TEST(TessButtonLook, DisabledButtonIgnoresThePointer)
{
    TessButton button(QStringLiteral("Install"));
    button.setEnabled(false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(button.hovered());
    button.setEnabled(true);
    EXPECT_FALSE(button.hovered()) << "no tint until the pointer comes in again";
}

// How far a colour stands out of another: the larger difference of their greys.
int contrast(QRgb a, QRgb b)
{
    return std::abs(qGray(a) - qGray(b));
}

TEST(TessButtonLook, ADisabledButtonStillReadsAsAButton)
{
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    for (const QPalette& palette : {QApplication::palette(), dark}) {
        QWidget page;
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        page.resize(220, 60);
        auto* button = new TessButton(QStringLiteral("Check for Updates"), &page);
        button->resize(button->sizeHint());
        button->move(20, 16);
        button->setEnabled(false);
        page.show();
        const QImage picture = page.grab().toImage();
        const QRgb background = picture.pixel(5, 5);
        const QRect box = button->geometry();
        // The fill between the edge and the label, and the label's darkest or brightest ink.
        const QRgb fill = picture.pixel(box.left() + 6, box.center().y());
        int label = 0;
        for (int x = box.left() + 16; x < box.right() - 16; ++x)
            label = std::max(label, contrast(picture.pixel(x, box.center().y()), background));
        EXPECT_GE(contrast(fill, background), 12) << "the shape shows";
        EXPECT_GE(label, 60) << "the label reads";
    }
}

TEST(TessButtonLook, SmallButtonsAreHitInTheRegularRoundedArea)
{
    TessButton button(QStringLiteral("Open Data Folder"));
    button.setControlSize(Size::small);
    button.resize(button.sizeHint());
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // outside the rounded corner
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() / 2, 1));
    EXPECT_EQ(clicks, 1);
}

SidebarEntry rowEntry(int badge, std::optional<QString> symbol, Tint tint = Tint::orange, bool selected = false)
{
    SidebarEntry entry;
    entry.title = QStringLiteral("Privacy");
    entry.symbol = QStringLiteral("hand.raised.fill");
    entry.badge = badge;
    entry.badgeSymbol = std::move(symbol);
    entry.badgeTint = tint;
    entry.selected = selected;
    return entry;
}

TEST(SidebarRowLook, BadgeShapes)
{
    SidebarRow none(rowEntry(0, std::nullopt));
    none.resize(206, 32);
    EXPECT_TRUE(none.badgeRect().isEmpty());
    SidebarRow negative(rowEntry(-2, std::nullopt));
    negative.resize(206, 32);
    EXPECT_TRUE(negative.badgeRect().isEmpty());

    SidebarRow one(rowEntry(1, std::nullopt));
    one.resize(206, 32);
    EXPECT_EQ(one.badgeRect().size(), QSizeF(18, 18)) << "a one-digit count is a circle";
    EXPECT_DOUBLE_EQ(one.badgeRect().right(), 206 - 10);

    SidebarRow ideas(rowEntry(12, QStringLiteral("lightbulb.fill"), Tint::yellow));
    ideas.resize(206, 32);
    EXPECT_GT(ideas.badgeRect().width(), 18 + 12);
    EXPECT_EQ(ideas.badgeRect().height(), 18);
}

TEST(SidebarRowLook, HighlightBySelectionAndHover)
{
    SidebarRow row(rowEntry(0, std::nullopt));
    EXPECT_EQ(row.highlightOpacity(), 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.highlightOpacity(), 0.05);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    EXPECT_EQ(row.highlightOpacity(), 0);
    row.setEntry(rowEntry(0, std::nullopt, Tint::orange, true));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.highlightOpacity(), 0.1);
}

TEST(RobotIcon, EyesAreHolesInTheHead)
{
    QImage image(150, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRobot(painter, QRectF(0, 0, 150, 150), Qt::black);
    painter.end();
    const auto ink = [&](double x, double y) { return qAlpha(image.pixel(int(x * 10), int(y * 10))) > 128; };
    EXPECT_TRUE(ink(7.5, 1.5)) << "antenna ball";
    EXPECT_TRUE(ink(7.5, 12)) << "head";
    EXPECT_FALSE(ink(5.35, 8.75)) << "left eye";
    EXPECT_FALSE(ink(9.65, 8.75)) << "right eye";
    EXPECT_TRUE(ink(0.5, 9)) << "left ear";
    EXPECT_FALSE(ink(1, 2)) << "nothing beside the antenna";
}

TEST(PermissionRowTexts, MissingPermissionsShowTheShellsExplanation)
{
    const auto granted = PermissionRows::systemRows(permissions(true, true, true));
    ASSERT_EQ(granted.size(), 3u);
    EXPECT_EQ(granted[0].title, QStringLiteral("Accessibility"));
    EXPECT_EQ(granted[1].title, QStringLiteral("Input Monitoring"));
    EXPECT_EQ(granted[2].title, QStringLiteral("Screen Recording"));
    for (const auto& row : granted)
        EXPECT_TRUE(row.ok);

    auto missing = permissions(false, true, false);
    missing.accessibilityHint = QStringLiteral("Turn on the accessibility bus.");
    missing.inputMonitoringHint = QStringLiteral("not shown while granted");
    const auto rows = PermissionRows::systemRows(missing);
    EXPECT_FALSE(rows[0].ok);
    EXPECT_EQ(rows[0].detail, QStringLiteral("Turn on the accessibility bus."));
    EXPECT_EQ(rows[1].detail, granted[1].detail);
    EXPECT_EQ(rows[2].status, QStringLiteral("Missing"));
    EXPECT_EQ(rows[2].detail, granted[2].detail) << "without an explanation the row says what it is for";
}

TEST(PermissionRowTexts, OnlyBrowserRowsAreShown)
{
    using Status = AppModel::AppPermission::Status;
    const auto rows = PermissionRows::browserRows({
        appRow("chromium", "Chromium", "Websites in your activity", true, Status::denied, "Start Chromium with accessibility on."),
        appRow("firefox", "Firefox", "Websites in your activity", true, Status::granted, "not shown while readable"),
        appRow("org.gnome.Evolution", "Evolution", "Mail", false, Status::denied),
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].ok);
    EXPECT_EQ(rows[0].detail, QStringLiteral("Start Chromium with accessibility on."));
    EXPECT_TRUE(rows[1].ok);
    EXPECT_EQ(rows[1].detail, QStringLiteral("Websites in your activity"));
}

} // namespace
} // namespace tessellon::app::testing
