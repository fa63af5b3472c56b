// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Support/TestSeed.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tessellon::stats::testing {
namespace {

// However the surface is cut into bands and corners, it is the antialiased rounded rectangle it
// stands for, pixel for pixel: at the corners' own size and just above, odd and even sizes, and
// past a hundred rows.
TEST(PageBlocks, ASurfaceIsTheRoundedRectangleItStandsFor)
{
    const QPalette palette = QApplication::palette();
    const QRect cases[] = {{0, 0, 28, 28}, {3, 5, 29, 30}, {1, 2, 30, 29}, {2, 1, 31, 31}, {10, 7, 200, 64}, {5, 3, 340, 190},
        {0, 0, 1036, 210}, {2, 1, 61, 150}, {4, 4, 120, 27}};
    for (const QRect& rect : cases) {
        QImage painted(rect.right() + 6, rect.bottom() + 6, QImage::Format_ARGB32_Premultiplied);
        painted.fill(palette.color(QPalette::Window));
        QImage expected = painted;
        {
            QPainter painter(&painted);
            paintSurface(painter, QRectF(rect), palette);
        }
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(primaryColor(palette, 0.05));
            painter.drawRoundedRect(QRectF(rect), surfaceRadius, surfaceRadius);
        }
        EXPECT_TRUE(painted == expected) << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
    }
}

// A kept measure is the font's own for that font and text, asked again or right after the same
// text in another font.
TEST(PageBlocks, KeptMeasuresAreThoseOfTheFont)
{
    const QFont fonts[] = {pageFont(13), pageFont(13, QFont::DemiBold), figureFont(11), pageFont(26, QFont::DemiBold)};
    const QString texts[] = {QString(), QStringLiteral("Today"), QStringLiteral("12:00 PM"),
        QStringLiteral("org.mozilla.firefox app \u2013 a window title longer than any card")};
    for (int round = 0; round < 2; ++round)
        for (const QFont& font : fonts)
            for (const QString& text : texts) {
                const QFontMetricsF metrics(font);
                EXPECT_EQ(shapedAdvance(font, text), metrics.horizontalAdvance(text)) << text.toStdString();
                for (const double width : {0.0, 40.0, 120.0, 2000.0})
                    EXPECT_EQ(shapedElided(font, text, width), metrics.elidedText(text, Qt::ElideRight, width))
                        << text.toStdString() << ' ' << width;
            }
}

// Wrapped lines are what drawText draws and boundingRect measures, pixel for pixel, for texts of
// short and long words, words wider than the width, line feeds, at random widths and positions, and
// laid out again at another width and back.
TEST(PageBlocks, WrappedLinesAreWhatDrawTextDraws)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const QString words[] = {QStringLiteral("a"), QStringLiteral("Tessellon"), QStringLiteral("doesn't"), QStringLiteral("open"),
        QStringLiteral("when"), QStringLiteral("you"), QStringLiteral("log"), QStringLiteral("in,"), QStringLiteral("widgets"),
        QStringLiteral("/home/someone/.local/share/tessellon/activity.sqlite"), QStringLiteral("\u2014"), QStringLiteral("ideas."),
        QStringLiteral("caf\u00e9"), QStringLiteral("line\nbreak"), QStringLiteral("12:00")};
    const QFont fonts[] = {pageFont(14), pageFont(13), pageFont(15, QFont::DemiBold)};
    for (int round = 0; round < 60; ++round) {
        QString text;
        for (int count = 1 + int(random() % 30); count > 0; --count)
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + words[random() % std::size(words)];
        const QFont& font = fonts[random() % std::size(fonts)];
        WrappedLines lines(text, font);
        std::vector<double> widths;
        for (int i = 0; i < 3; ++i)
            widths.push_back(20 + double(random() % 7000) / 10);
        widths.push_back(widths.front());
        for (const double width : widths) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
            const double height = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text).height();
            ASSERT_EQ(lines.layOut(width), height);
            const QRectF rect(3 + double(random() % 20) / 4, 2 + double(random() % 20) / 4, width, height + 1);
            QImage drawn(int(width) + 12, int(height) + 12, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::white);
            QImage expected = drawn;
            {
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setFont(font);
                painter.setPen(Qt::black);
                lines.draw(painter, rect);
            }
            {
                QPainter painter(&expected);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(rect, Qt::TextWordWrap | Qt::AlignLeft, text);
            }
            EXPECT_TRUE(drawn == expected);
        }
    }
}

// A notice keeps the heights it was asked for: whatever widths come in whatever order, more of them
// than it keeps, each answer is the one a notice asked only that width gives, with or without an
// action and a close button.
TEST(PageBlocks, ANoticesHeightAtAWidthDoesNotDependOnTheWidthsAskedBefore)
{
    struct Made {
        const char* text;
        std::optional<QString> action;
        bool dismissible;
    };
    const Made kinds[] = {
        {"Activity recording is off, so nothing new shows up here and Tessellon can't find widget ideas in what you do.",
            QStringLiteral("Turn On"), false},
        {"Tessellon doesn't open when you log in, so widgets and recording stop after a restart until you open it.",
            QStringLiteral("Turn On"), true},
        {"3 new widget ideas from your activity", std::nullopt, false},
    };
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> widths(60, 1100);
    for (const Made& kind : kinds) {
        const auto make = [&] { return std::make_unique<Notice>(QStringLiteral("power"), orangeTint(), QString::fromLatin1(kind.text), kind.action, true, kind.dismissible); };
        const auto asked = make();
        std::vector<int> seen;
        for (int i = 0; i < 40; ++i) {
            // Now and then a width asked before, as a layout settling asks again.
            const int width = !seen.empty() && random() % 2 ? seen[random() % seen.size()] : widths(random);
            seen.push_back(width);
            EXPECT_EQ(asked->heightForWidth(width), make()->heightForWidth(width)) << kind.text << " at " << width;
        }
    }
}

} // namespace
} // namespace tessellon::stats::testing
