// SPDX-License-Identifier: MIT
#include "Authoring/Pictures.h"

#include "Tessellon/App/Ideas/BuildingSkeleton.h"
#include "Tessellon/App/Ideas/HammeringCard.h"
#include "Support/EventWait.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace tessellon::app {
namespace {

using tessellon::testing::ink;
using tessellon::testing::savePicture;

struct FrameCase {
    const char* name;
    double time;
    int step;
    int target;
    int from;
    QPointF hammer;
    double swing;
    double impact;
};

class HammeringFrames : public ::testing::TestWithParam<FrameCase> {};

// Times a hair past the phase named, so that rounding of t / 1.15 cannot land before it.
double at(double steps)
{
    return (steps + 1e-9) * HammeringCard::period;
}

TEST_P(HammeringFrames, FollowTheTablesAndTheClockAlone)
{
    const FrameCase& c = GetParam();
    const auto frame = HammeringCard::frame(c.time);
    EXPECT_EQ(frame.step, c.step);
    EXPECT_EQ(frame.target, c.target);
    EXPECT_EQ(frame.from, c.from);
    EXPECT_NEAR(frame.hammer.x(), c.hammer.x(), 1e-4);
    EXPECT_NEAR(frame.hammer.y(), c.hammer.y(), 1e-4);
    EXPECT_NEAR(frame.swing, c.swing, 1e-4);
    EXPECT_NEAR(frame.impact, c.impact, 1e-4);
    // The struck piece glows by the impact above the others, which all breathe alike.
    const double base = 0.10 + 0.05 * frame.breathing;
    for (int piece = 0; piece < 8; ++piece)
        EXPECT_NEAR(frame.opacity[std::size_t(piece)], base + (piece == c.target ? 0.35 * frame.impact : 0), 1e-9) << piece;
    // The same time, the same picture.
    const auto again = HammeringCard::frame(c.time);
    EXPECT_EQ(again.hammer, frame.hammer);
    EXPECT_EQ(again.swing, frame.swing);
}

INSTANTIATE_TEST_SUITE_P(Ideas, HammeringFrames,
    ::testing::Values(
        // Step 0, phase 0: on the second text bar, setting off for the header's title bar.
        FrameCase{"StartsOnTheSecondTextBar", 0, 0, 1, 4, QPointF(140, 79), 0, 0},
        // Phase 0.45: arrived (the arc is back down), about to wind back.
        FrameCase{"ArrivesAtPhase045", at(0.45), 0, 1, 4, QPointF(114, 29), 0, 0},
        // Midway through the travel the arc is 18 above the straight line.
        FrameCase{"ArcsMidway", at(0.225), 0, 1, 4, QPointF(127, 54 - 18), 0, 0},
        FrameCase{"WoundBackAtPhase070", at(0.70), 0, 1, 4, QPointF(114, 29), -40, 0},
        FrameCase{"StrikesAtPhase078", at(0.78), 0, 1, 4, QPointF(114, 29), 12, 1},
        FrameCase{"SettlesByTheEndOfTheStep", at(0.999999), 0, 1, 4, QPointF(114, 29), 0, 0},
        FrameCase{"SecondStepGoesToTheFirstTextBar", at(1), 1, 3, 1, QPointF(114, 29), 0, 0},
        FrameCase{"LastStepGoesToTheSecondTextBar", at(11.78), 11, 4, 6, QPointF(140, 79), 12, 1},
        // After step 11 comes step 0 again: the visits repeat every 13.8 s.
        FrameCase{"WrapsAfterTwelveSteps", at(12), 0, 1, 4, QPointF(140, 79), 0, 0},
        // A time of today (some 800 million seconds after 2001) stays within the tables.
        FrameCase{"TodaysTimeStaysInTheTables", 13.8 * 58'000'000 + at(2.5), 2, 6, 3, QPointF(64, 135), -8, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HammeringCard, SparksOnlyAfterTheStrike)
{
    // Paints the card alone at two moments of one step: no yellow before the strike, yellow at it.
    const auto yellowPixels = [](double time) {
        QImage image(HammeringCard::cardSize, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        HammeringCard::paint(painter, time);
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() > 150 && c.blue() < 80;
            }
        return count;
    };
    EXPECT_EQ(yellowPixels(at(0.5)), 0);
    EXPECT_GT(yellowPixels(at(0.79)), 0);
}

class Skeleton : public ::testing::Test {
protected:
    ~Skeleton() override { QApplication::setPalette(QPalette()); }

    double clock = 1000;
    BuildingSkeleton::Clock fake = [this] { return clock; };

    static void spin(int milliseconds) { tessellon::testing::runEventsFor(milliseconds); }

    // The first paint may load fonts and symbols for longer than a frame: wait for the card to
    // reach `time`, within a deadline a loaded machine meets.
    static bool reaches(const BuildingSkeleton& skeleton, double time)
    {
        return tessellon::testing::waitForEvents([&] { return skeleton.card()->time() == time; }, 10000);
    }
};

TEST_F(Skeleton, MovesWhileShownWithoutAProblem)
{
    BuildingSkeleton skeleton(std::nullopt, fake);
    EXPECT_FALSE(skeleton.isAnimating()) << "not on screen yet";
    skeleton.resize(600, 300);
    skeleton.show();
    EXPECT_TRUE(skeleton.isAnimating());
    EXPECT_EQ(skeleton.label()->accessibleName(), QStringLiteral("Your agent is building it\u2026"));
    EXPECT_EQ(skeleton.symbol(), QStringLiteral("hammer"));
    clock = 1002.5;
    EXPECT_TRUE(reaches(skeleton, 1002.5));
    skeleton.hide();
    EXPECT_FALSE(skeleton.isAnimating()) << "no timer while hidden";
}

TEST_F(Skeleton, AProblemStopsTheCardOnItsLastFrame)
{
    BuildingSkeleton skeleton(std::nullopt, fake);
    skeleton.show();
    clock = 1003;
    ASSERT_TRUE(reaches(skeleton, 1003));
    skeleton.setProblem(QStringLiteral("states.idle: missing"));
    EXPECT_FALSE(skeleton.isAnimating());
    EXPECT_EQ(skeleton.label()->accessibleName(), QStringLiteral("states.idle: missing"));
    EXPECT_EQ(skeleton.symbol(), QStringLiteral("exclamationmark.triangle"));
    clock = 1010;
    spin(60);
    EXPECT_DOUBLE_EQ(skeleton.card()->time(), 1003);
    // Made with a problem, it never starts.
    BuildingSkeleton broken(QStringLiteral("widget.json: No such file or directory"), fake);
    broken.show();
    EXPECT_FALSE(broken.isAnimating());
    skeleton.setProblem(std::nullopt);
    EXPECT_TRUE(skeleton.isAnimating()) << "a problem that went away lets it move again";
}

TEST_F(Skeleton, ALongProblemIsCutToTwoLinesWithinTheLabelWidth)
{
    const QString problem = QStringLiteral("states.idle.compact.leading: ")
                            + QStringLiteral("expected one of symbol, text, keycap, image, ring, sparkline ").repeated(6);
    BuildingSkeleton skeleton(problem, fake);
    skeleton.show();
    const QStringList lines = skeleton.label()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    const QFontMetrics metrics(skeleton.label()->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), BuildingSkeleton::labelMaxWidth - 24);
    EXPECT_LE(skeleton.label()->parentWidget()->width(), BuildingSkeleton::labelMaxWidth);
    EXPECT_EQ(skeleton.label()->accessibleName(), problem) << "the whole text for assistive technology";
}

TEST_F(Skeleton, Pictures)
{
    for (const bool dark : {false, true}) {
        if (dark) {
            QPalette palette;
            palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
            palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
            QApplication::setPalette(palette);
        }
        const std::string look = dark ? "dark" : "light";
        for (const double steps : {0.0, 0.3, 0.6, 0.79, 3.9}) {
            clock = at(steps);
            BuildingSkeleton skeleton(std::nullopt, fake);
            skeleton.resize(620, 300);
            skeleton.show();
            skeleton.setProblem(std::nullopt);
            const QImage image = savePicture(skeleton, "hammering-" + look + "-" + std::to_string(int(steps * 100)));
            EXPECT_GT(ink(image, QRect(120, 40, 380, 168)), 0.2);
        }
        BuildingSkeleton broken(QStringLiteral("states.idle.compact: expected an object, found a list of three texts "
                                               "that no widget could ever show in the island"),
                                fake);
        broken.resize(620, 300);
        broken.show();
        savePicture(broken, "hammering-" + look + "-problem");
    }
}

} // namespace
} // namespace tessellon::app
