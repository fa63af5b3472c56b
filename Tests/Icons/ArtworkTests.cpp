// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/App/Icons/IconColors.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace tessellon::app;

namespace {

QString screenshotPath(const QString& name)
{
    QDir folder(QStringLiteral(TESSELLON_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(name + QStringLiteral(".png"));
}

double distance(const QColor& a, const SRGB& b)
{
    return std::hypot(a.redF() - b.red, a.greenF() - b.green, a.blueF() - b.blue);
}

SRGB between(const SRGB& from, const SRGB& to, double t)
{
    return {from.red + (to.red - from.red) * t, from.green + (to.green - from.green) * t, from.blue + (to.blue - from.blue) * t};
}

} // namespace

TEST(IconColors, OKLabMatchesTheReferenceValues)
{
    struct Case {
        SRGB color;
        OKLab lab;
    };
    // Published reference conversions of the OKLab space.
    const Case cases[] = {
        {{1, 1, 1}, {1.0, 0.0, 0.0}},
        {{1, 0, 0}, {0.62796, 0.22486, 0.12585}},
        {{0, 1, 0}, {0.86644, -0.23389, 0.17950}},
        {{0, 0, 1}, {0.45201, -0.03246, -0.31153}},
        {{0, 0, 0}, {0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        const OKLab lab = toOKLab(c.color);
        EXPECT_NEAR(lab.lightness, c.lab.lightness, 1e-4);
        EXPECT_NEAR(lab.a, c.lab.a, 1e-4);
        EXPECT_NEAR(lab.b, c.lab.b, 1e-4);
        const SRGB back = fromOKLab(lab);
        EXPECT_NEAR(back.red, c.color.red, 1e-6);
        EXPECT_NEAR(back.green, c.color.green, 1e-6);
        EXPECT_NEAR(back.blue, c.color.blue, 1e-6);
    }
}

TEST(IconColors, TheShadowIsTheGradientsEndDarkenedNotBlack)
{
    const IconGradient& amber = AuroraIcon::colors().front();
    ASSERT_EQ(amber.name, "amber");
    const QColor shadow = AuroraIcon::shadowColor(toQColor(amber.to));
    EXPECT_NEAR(shadow.alphaF(), 0.5, 1e-3);
    const OKLab end = toOKLab(amber.to);
    const OKLab cast = toOKLab({shadow.redF(), shadow.greenF(), shadow.blueF()});
    EXPECT_NEAR(cast.lightness, 0.6 * end.lightness, 0.005);
    EXPECT_NEAR(cast.a, 0.6 * end.a, 0.005) << "the hue stays";
    EXPECT_NEAR(cast.b, 0.6 * end.b, 0.005);
    EXPECT_GT(shadow.red(), shadow.green());
    EXPECT_GT(shadow.green(), shadow.blue());
}

TEST(IconColors, TheGradientTablesHoldTheNamedEntriesForBothAppearances)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const auto& colors = AuroraIcon::colors(appearance);
        ASSERT_EQ(colors.size(), 16u);
        std::set<std::string> names;
        for (const auto& entry : colors)
            names.insert(entry.name);
        EXPECT_EQ(names.size(), 16u);
        EXPECT_EQ(colors.front().name, "amber");
        EXPECT_EQ(colors[3].name, "red");
        EXPECT_EQ(colors[3].from, (SRGB{1, 0, 0}));
        EXPECT_EQ(colors[3].to, (SRGB{0.75, 0, 0.15}));
        EXPECT_EQ(colors.back().name, "graphite");
        EXPECT_EQ(colors.back().from, (SRGB{0.3, 0.3, 0.3}));
    }
    // The system colours follow the appearance; the explicit ones do not.
    EXPECT_NE(findIconGradient("sky", Appearance::light)->to, findIconGradient("sky", Appearance::dark)->to);
    EXPECT_EQ(findIconGradient("clay", Appearance::light)->to, findIconGradient("clay", Appearance::dark)->to);
    EXPECT_EQ(findIconGradient("sky")->to, systemColor(SystemColor::blue, Appearance::light));
    EXPECT_EQ(findIconGradient("Amber"), nullptr);
}

TEST(AuroraIcon, SuggestsSeventyTwoDistinctSymbolsThatAllDraw)
{
    const auto& names = AuroraIcon::suggested();
    EXPECT_EQ(names.size(), 72u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 72u);
    for (const auto& name : names)
        EXPECT_TRUE(SymbolSet::standard().contains(name)) << name << " would draw the placeholder";
}

// Every gradient as a PNG, each with its own symbol, written out for a look.
TEST(AuroraIcon, RendersEveryGradientAsA192PixelTileRunningFromTopLeftToBottomRight)
{
    const auto& colors = AuroraIcon::colors();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const IconGradient& gradient = colors[i];
        const std::string& symbol = AuroraIcon::suggested()[i];
        const AuroraIcon icon{symbol, toQColor(gradient.from), toQColor(gradient.to)};
        const auto png = icon.png();
        ASSERT_TRUE(png) << gradient.name;
        EXPECT_EQ(icon.png(), png) << gradient.name << ": the same every time";
        QImage image;
        ASSERT_TRUE(image.loadFromData(*png, "PNG")) << gradient.name;
        image.save(screenshotPath(QString::fromStdString("tile-" + std::to_string(i + 1) + "-" + gradient.name)));
        image = image.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(192, 192)) << gradient.name;

        for (const QPoint corner : {QPoint(0, 0), QPoint(191, 0), QPoint(0, 191), QPoint(191, 191), QPoint(8, 8), QPoint(183, 183)})
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << gradient.name << " at " << corner.x() << "," << corner.y();
        for (const QPoint inside : {QPoint(96, 96), QPoint(96, 4), QPoint(4, 96), QPoint(20, 20), QPoint(172, 172)})
            EXPECT_EQ(image.pixelColor(inside).alpha(), 255) << gradient.name << " at " << inside.x() << "," << inside.y();

        // Two spots past the highlight's reach and clear of the symbol and its shadow, further
        // along the diagonal one after the other: each has the gradient's colour there.
        const QPoint nearer(184, 100); // 92, 50 points: 0.74 of the way
        const QPoint further(170, 170); // 85, 85 points: 0.89 of the way
        EXPECT_LT(distance(image.pixelColor(nearer), between(gradient.from, gradient.to, (92.0 + 50) / 192)), 0.03) << gradient.name;
        EXPECT_LT(distance(image.pixelColor(further), between(gradient.from, gradient.to, (85.0 + 85) / 192)), 0.03) << gradient.name;
        EXPECT_LT(distance(image.pixelColor(further), gradient.to), distance(image.pixelColor(nearer), gradient.to)) << gradient.name;

        // The symbol is white at the centre of the tile for a filled glyph.
        if (symbol.ends_with(".fill")) {
            int white = 0;
            for (int y = 80; y < 112; ++y)
                for (int x = 80; x < 112; ++x)
                    white += image.pixelColor(x, y) == QColor(Qt::white);
            EXPECT_GT(white, 100) << gradient.name << " " << symbol;
        }
    }
}
