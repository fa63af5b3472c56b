// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/ChromeItems.h"
#include "Tessellon/Widgets/Island/InteractiveValues.h"
#include "Tessellon/Widgets/Island/IslandFonts.h"
#include "Tessellon/Widgets/Island/IslandPainters.h"
#include "Tessellon/Widgets/Island/SliderState.h"
#include "Tessellon/Widgets/Island/TextLayout.h"

#include <QFontMetricsF>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tessellon;
using namespace tessellon::app;
using spec::Rendered;

namespace {

Rendered::Slider slider(double value, double max, bool ticking = false)
{
    Rendered::Slider s;
    s.value = value;
    s.max = max;
    s.ticking = ticking;
    return s;
}

} // namespace

TEST(SliderState, TimeTextHasNoHourAndNoNegativePart)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {59.9, "0:59"}, {125.7, "2:05"}, {3725, "62:05"}, {0, "0:00"},
        {-5, "0:00"},   {NAN, "0:00"},   {INFINITY, "0:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderState::time(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    // Beyond any clock: readable, without a negative part.
    EXPECT_FALSE(SliderState::time(1e30).contains(QLatin1Char('-')));
}

TEST(SliderState, TicksFromItsAnchorAndStopsAtTheEnd)
{
    SliderState state;
    auto s = slider(10, 100, true);
    EXPECT_EQ(state.position(s, 0), 10) << "before it is shown: the value";
    EXPECT_EQ(state.position(slider(150, 100), 0), 100) << "capped at the end";
    state.anchor(s, 0);
    EXPECT_DOUBLE_EQ(state.position(s, 0.5), 10.5);
    EXPECT_EQ(state.position(s, 500), 100);

    // Stopping at 42.3 holds there; starting again continues from 42.3.
    auto stopped = slider(10, 100, false);
    state.update(s, stopped, 32.3);
    EXPECT_NEAR(state.position(stopped, 40), 42.3, 1e-9);
    state.update(stopped, s, 50);
    EXPECT_NEAR(state.position(s, 51), 43.3, 1e-9);

    // A new value from the widget restarts the count from it.
    auto moved = slider(70, 100, true);
    state.update(s, moved, 60);
    EXPECT_DOUBLE_EQ(state.position(moved, 61), 71);
}

TEST(SliderState, DragsAreClampedAndAZeroWidthTrackIsIgnored)
{
    struct Case {
        double x;
        double width;
        double max;
        std::optional<double> dropped;
    };
    const Case cases[] = {
        {50, 200, 240, 60},   {-30, 200, 240, 0},  {500, 200, 240, 240}, {10, 0, 240, std::nullopt},
        {10, -4, 240, std::nullopt}, {100, 200, 0, 0}, {100, 200, -10, 0}, {NAN, 200, 240, std::nullopt},
    };
    for (const Case& c : cases) {
        SliderState state;
        auto s = slider(30, c.max);
        state.anchor(s, 0);
        state.drag(s, c.x, c.width);
        if (c.dropped) {
            EXPECT_EQ(state.dragged(), c.dropped) << c.x << " " << c.width;
        }
        EXPECT_EQ(state.drop(1), c.dropped) << c.x << " " << c.width;
        EXPECT_FALSE(state.drop(2).has_value()) << "reported once";
        if (c.dropped) {
            EXPECT_EQ(state.position(s, 5), std::min(*c.dropped, c.max));
        }
    }
    EXPECT_EQ(SliderState::fraction(50, 0), 0);
    EXPECT_EQ(SliderState::fraction(150, 100), 1);
    EXPECT_EQ(SliderState::fraction(-5, 100), 0);
}

TEST(InteractiveValues, WhatEachBlockSends)
{
    using V = values::Values;
    EXPECT_EQ(values::slider(2.5), (V{{"value", 3}}));
    EXPECT_EQ(values::slider(-2.5), (V{{"value", -3}}));
    EXPECT_EQ(values::slider(0.49), (V{{"value", 0}}));
    EXPECT_EQ(values::listRow(core::JSONValue::object({{"id", 7}, {"name", "x"}})), (V{{"id", 7}, {"name", "x"}}));
    EXPECT_EQ(values::listRow(core::JSONValue("plain")), (V{{"value", "plain"}}));
    EXPECT_EQ(values::listRow(core::JSONValue()), (V{{"value", nullptr}}));
    EXPECT_EQ(values::listRow(core::JSONValue::array({1, 2})), (V{{"value", core::JSONValue::array({1, 2})}}));
    EXPECT_EQ(values::swatch({255, 136, 0}), (V{{"hex", "#FF8800"}}));
    EXPECT_EQ(values::input(QString()), (V{{"text", ""}}));
}

TEST(TextLayout, LinesAreCutAtTheirLimit)
{
    const QFont font = islandFont({13});
    const QString longText = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen "
                                            "fourteen fifteen sixteen seventeen eighteen nineteen twenty");
    struct Case {
        std::int64_t limit;
        Rendered::Truncation truncation;
        qsizetype lines;
        const char* mustStart;
        const char* mustEnd;
    };
    const Case cases[] = {
        {1, Rendered::Truncation::tail, 1, "one", "…"},
        {0, Rendered::Truncation::tail, 1, "one", "…"},  // no limit below one line
        {-3, Rendered::Truncation::tail, 1, "one", "…"},
        {1, Rendered::Truncation::head, 1, "…", "twenty"},
        {1, Rendered::Truncation::middle, 1, "one", "twenty"},
        {2, Rendered::Truncation::tail, 2, "one", "…"},
        {100, Rendered::Truncation::tail, -1, "one", "twenty"},
    };
    for (const Case& c : cases) {
        const QStringList lines = layoutLines(longText, font, 160, c.limit, c.truncation);
        if (c.lines > 0) {
            EXPECT_EQ(lines.size(), c.lines) << c.limit;
        }
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.front().startsWith(QString::fromUtf8(c.mustStart))) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.back().trimmed().endsWith(QString::fromUtf8(c.mustEnd))) << lines.join(QLatin1Char('|')).toStdString();
        for (const QString& line : lines)
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line.trimmed()), 160.5) << line.toStdString();
    }
    if (true) {
        const QStringList middle = layoutLines(longText, font, 160, 1, Rendered::Truncation::middle);
        EXPECT_TRUE(middle.front().contains(QStringLiteral("…")));
    }
    // Explicit breaks are kept; short paragraphs past the limit still show that something was cut.
    const QStringList kept = layoutLines(QStringLiteral("a\nb\nc"), font, 300, 2);
    EXPECT_EQ(kept, (QStringList{QStringLiteral("a"), QStringLiteral("b c…")}));
    EXPECT_EQ(lineLimit(std::nullopt), 8);
    EXPECT_EQ(lineLimit(0), 1);
    EXPECT_EQ(lineLimit(3), 3);
}

TEST(Painters, EqualizerBarsAndLogoFrames)
{
    // Resting bars stand at 3 of 14 points.
    for (int bar = 0; bar < 5; ++bar)
        EXPECT_DOUBLE_EQ(painters::equalizerScale(bar, false, 12.3), 3.0 / 14.0);
    // A bouncing bar runs between 4 and 14 points with a period of 2π / (5 + 1.7 i).
    struct Case {
        int bar;
        double period;
    };
    for (Case c : {Case{0, 1.2566}, Case{4, 0.5325}}) {
        EXPECT_NEAR(2 * std::numbers::pi / (5 + 1.7 * c.bar), c.period, 1e-3);
        c.period = 2 * std::numbers::pi / (5 + 1.7 * c.bar);
        double lo = 1;
        double hi = 0;
        for (double t = 0; t < c.period; t += c.period / 200) {
            const double scale = painters::equalizerScale(c.bar, true, t);
            lo = std::min(lo, scale);
            hi = std::max(hi, scale);
            EXPECT_NEAR(painters::equalizerScale(c.bar, true, t + c.period), scale, 1e-6) << "periodic";
        }
        EXPECT_NEAR(lo, 2.0 / 7.0, 0.01);
        EXPECT_NEAR(hi, 1, 0.01);
    }
    // Bars start out of step.
    EXPECT_NE(painters::equalizerScale(0, true, 0), painters::equalizerScale(1, true, 0));

    struct Frame {
        double seconds;
        const char* text;
    };
    const Frame frames[] = {{0, "||"}, {0.19, "//"}, {0.39, "/\\"}, {0.58, "\\\\"}, {0.76, "||"}, {-0.1, "\\\\"}};
    for (const Frame& f : frames)
        EXPECT_EQ(painters::logoFrame(f.seconds), QString::fromLatin1(f.text)) << f.seconds;
}

TEST(Chrome, SearchHintPicksTheFirstVariantThatFits)
{
    using V = SearchHintItem::Variant;
    struct Case {
        double offered;
        V variant;
    };
    // Glass 10.8 wide, keys 40 wide: 66.8 for both, 52 for the keys alone.
    const Case cases[] = {{200, V::glassAndKeys}, {66.8, V::glassAndKeys}, {60, V::keys}, {52, V::keys},
        {30, V::glass}, {0, V::glass}};
    for (const Case& c : cases)
        EXPECT_EQ(SearchHintItem::variantFor(c.offered, 10.8, 40), c.variant) << c.offered;
}

TEST(Chrome, RingDotsWidthsAndOpacities)
{
    struct Case {
        int index;
        int count;
        double width;
        std::vector<double> opacities;
    };
    const Case cases[] = {
        {0, 0, 0, {}},
        {0, 1, 17, {0.75}},
        {1, 4, 12 + 5 + 3 * 10, {0.22, 0.75, 0.22, 0.22}},
        {7, 3, 30, {0.22, 0.22, 0.22}}, // an index outside the ring makes no dot wide
    };
    ViewEnv env;
    for (const Case& c : cases) {
        RingDotsItem dots;
        dots.update(c.index, c.count, QString(), [](int) {}, 1);
        EXPECT_EQ(dots.measure(0, env).width(), c.width) << c.index << "/" << c.count;
        EXPECT_EQ(dots.measure(0, env).height(), 17);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(dots.dotOpacity(i), c.opacities[static_cast<std::size_t>(i)]);
    }
    RingDotsItem dots;
    dots.update(1, 3, QString(), [](int) {}, 1);
    dots.place(QRectF(0, 0, 37, 17), env);
    dots.hover(QPointF(dots.dotRect(2).center()), env);
    EXPECT_EQ(dots.dotOpacity(2), 0.5);
    EXPECT_EQ(dots.dotOpacity(0), 0.22);
    dots.hover(QPointF(dots.dotRect(1).center()), env);
    EXPECT_EQ(dots.dotOpacity(1), 0.75) << "hovering the current dot changes nothing";
    EXPECT_EQ(dots.toolTip({}), QStringLiteral("Swipe to switch widgets"));
    dots.update(1, 3, QStringLiteral("⌃⇥"), [](int) {}, 1);
    EXPECT_EQ(dots.toolTip({}), QStringLiteral("Swipe or ⌃⇥ to switch widgets"));
}

TEST(TextLayout, MarkdownKeepsOnlyInlineSyntax)
{
    struct Case {
        const char* markdown;
        const char* shown;
    };
    const Case cases[] = {
        {"Some **bold** and `code`", "Some bold and code"},
        {"# Not a heading", "# Not a heading"},
        {"- not\n- a list", "- not\n- a list"},
        {"1. one\n2) two", "1. one\n2) two"},
        {"> no quote", "> no quote"},
        {"    indented", "    indented"}, // plain text shows the kept no-break spaces as spaces
        {"a\n\nb", "a\n \nb"},
        {"```\nfence\n```", "```\nfence\n```"},
        {"<b>html</b>", "<b>html</b>"},
        {"[link](https://example.com)", "link"},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        document.setMarkdown(inlineMarkdown(QString::fromUtf8(c.markdown)),
            QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
        QString shown = document.toPlainText();
        shown.replace(QChar(0x2028), QLatin1Char('\n'));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.markdown;
    }
}
