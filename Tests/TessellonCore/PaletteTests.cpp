// SPDX-License-Identifier: MIT
#include "TessellonCore/Palette.h"
#include "ServerPixels.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using tessellon::core::palette;
using tessellon::core::PixelBuffer;
using tessellon::core::testing::asBgrx;
using tessellon::core::RGB;

namespace {

using RGBA = std::array<std::uint8_t, 4>;

struct Stripe {
    int width;
    RGBA colour;
};

// Vertical stripes left to right; row padding is filled with a colour that must never be read.
PixelBuffer stripes(int height, const std::vector<Stripe>& columns, int padding = 0)
{
    int width = 0;
    for (const auto& stripe : columns)
        width += stripe.width;
    const int stride = width * 4 + padding;
    PixelBuffer picture{width, height, stride, std::vector<std::uint8_t>(static_cast<std::size_t>(stride * height), 0x99)};
    for (int y = 0; y < height; ++y) {
        int x = 0;
        for (const auto& stripe : columns)
            for (int i = 0; i < stripe.width; ++i, ++x)
                std::copy(stripe.colour.begin(), stripe.colour.end(),
                    picture.bytes.begin() + static_cast<std::ptrdiff_t>(y * stride + x * 4));
    }
    return picture;
}

// Horizontal bands top to bottom, each the full width of 64.
PixelBuffer bands(const std::vector<Stripe>& rows)
{
    PixelBuffer picture{64, 0, 256, {}};
    for (const auto& band : rows) {
        const auto row = stripes(band.width, {{64, band.colour}});
        picture.bytes.insert(picture.bytes.end(), row.bytes.begin(), row.bytes.end());
        picture.height += band.width;
    }
    return picture;
}

constexpr RGBA black{0, 0, 0, 255};
constexpr RGBA white{255, 255, 255, 255};
constexpr RGBA red{200, 0, 0, 255};
constexpr RGBA green{0, 200, 0, 255};
constexpr RGBA blue{0, 0, 200, 255};
constexpr RGBA yellow{200, 200, 0, 255};

struct PaletteCase {
    const char* name;
    std::function<PixelBuffer()> picture;
    std::size_t count;
    std::vector<RGB> expected;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class PaletteTable : public testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTable, GivesTheDominantColours)
{
    EXPECT_EQ(palette(GetParam().picture(), GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaletteTable,
    testing::Values(
        PaletteCase{"flatOpaqueColour", [] { return stripes(10, {{10, {200, 100, 50, 255}}}); }, 5, {{200, 100, 50}}},
        PaletteCase{"rowPaddingIsNeverRead", [] { return stripes(3, {{5, {12, 34, 56, 255}}}, 12); }, 5, {{12, 34, 56}}},
        PaletteCase{"hugePictureIsSampled", [] { return stripes(1000, {{1000, {1, 2, 3, 255}}}); }, 5, {{1, 2, 3}}},
        PaletteCase{"fullyTransparentIsBlack", [] { return stripes(8, {{8, {255, 255, 255, 0}}}); }, 5, {{0, 0, 0}}},
        PaletteCase{"halfTransparentDarkens", [] { return stripes(8, {{8, {255, 100, 0, 128}}}); }, 5, {{128, 50, 0}}},
        // 120 and 100 grey lie in different buckets, 34.6 apart; the larger bucket's colour stays
        // even though the smaller comes first in memory.
        PaletteCase{"closeColoursMergeIntoTheLarger",
            [] { return bands({{16, {120, 120, 120, 255}}, {48, {100, 100, 100, 255}}}); }, 5, {{100, 100, 100}}},
        // 41.6 apart: two colours.
        PaletteCase{"distantColoursStayApart",
            [] { return bands({{16, {124, 124, 124, 255}}, {48, {100, 100, 100, 255}}}); }, 5,
            {{100, 100, 100}, {124, 124, 124}}},
        PaletteCase{"moreClustersThanCountByFallingWeight",
            [] { return stripes(4, {{4, yellow}, {12, red}, {20, black}, {15, white}, {8, green}, {5, blue}}); }, 3,
            {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}}},
        PaletteCase{"countAboveClustersGivesAll", [] { return stripes(4, {{40, black}, {24, white}}); }, 10,
            {{0, 0, 0}, {255, 255, 255}}},
        // Blue has the largest bucket, but red gains a close bucket and outweighs it.
        PaletteCase{"mergedWeightDecidesTheOrder",
            [] { return stripes(4, {{30, blue}, {20, red}, {14, {220, 0, 0, 255}}}); }, 2,
            {{200, 0, 0}, {0, 0, 200}}},
        // 16 and 17 share a bucket; the average 16.5 is truncated.
        PaletteCase{"bucketAverageIsTruncated", [] { return stripes(4, {{32, {16, 16, 16, 255}}, {32, {17, 17, 17, 255}}}); },
            5, {{16, 16, 16}}},
        PaletteCase{"bgrxIsReadByChannelAndOpaque", [] { return asBgrx(stripes(4, {{40, black}, {24, {200, 100, 50, 255}}})); },
            5, {{0, 0, 0}, {200, 100, 50}}},
        PaletteCase{"countZeroGivesNothing", [] { return stripes(4, {{4, red}}); }, 0, {}},
        PaletteCase{"invalidBufferGivesNothing", [] { return PixelBuffer{4, 4, 16, std::vector<std::uint8_t>(10)}; }, 5, {}}),
    [](const testing::TestParamInfo<PaletteCase>& testCase) { return testCase.param.name; });

TEST(Palette, ShrinkingSamplesPixelsInsteadOfMixingThem)
{
    // One-pixel black and white columns: a smoothing scaler would report grey.
    std::vector<Stripe> columns;
    for (int i = 0; i < 128; ++i)
        columns.push_back({1, i % 2 ? white : black});
    const auto colours = palette(stripes(128, columns), 5);
    ASSERT_FALSE(colours.empty());
    for (const auto& colour : colours)
        EXPECT_TRUE((colour == RGB{0, 0, 0} || colour == RGB{255, 255, 255})) << colour.hex();
}

TEST(Palette, GrowingKeepsTheProportions)
{
    const auto colours = palette(stripes(1, {{1, red}, {3, blue}}), 5);
    EXPECT_EQ(colours, (std::vector<RGB>{{0, 0, 200}, {200, 0, 0}}));
}

struct HexCase {
    RGB colour;
    const char* hex;
};

TEST(RGB, HexIsHashAndUpperCaseDigits)
{
    const HexCase cases[] = {{{255, 128, 0}, "#FF8000"}, {{0, 0, 0}, "#000000"}, {{10, 11, 255}, "#0A0BFF"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.colour.hex(), c.hex);
}

} // namespace
