// SPDX-License-Identifier: MIT
#include "TessellonCore/FrameSignature.h"
#include "ServerPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

using tessellon::core::FrameSignature;
using tessellon::core::PixelBuffer;
using tessellon::core::testing::asBgrx;

namespace {

using RGBA = std::array<std::uint8_t, 4>;

// A packed picture whose left `split` columns have one colour and the rest another.
PixelBuffer picture(int width, int height, RGBA left, RGBA right, int split)
{
    PixelBuffer buffer{width, height, width * 4, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA& colour = x < split ? left : right;
            std::copy(colour.begin(), colour.end(), buffer.bytes.begin() + (y * width + x) * 4);
        }
    }
    return buffer;
}

PixelBuffer solid(int width, int height, RGBA colour)
{
    return picture(width, height, colour, colour, width);
}

std::uint8_t cell(const FrameSignature& signature, int row, int column)
{
    return signature.cells.at(static_cast<std::size_t>(row * FrameSignature::side + column));
}

struct GreyCase {
    const char* name;
    PixelBuffer image;
    std::uint8_t level; // every cell
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GreyCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameSignatureGrey : public testing::TestWithParam<GreyCase> {};

TEST_P(FrameSignatureGrey, DrawsThePictureOverBlack)
{
    const FrameSignature signature(GetParam().image);
    ASSERT_EQ(signature.cells.size(), 4096u);
    EXPECT_TRUE(std::all_of(signature.cells.begin(), signature.cells.end(),
        [&](std::uint8_t level) { return level == GetParam().level; }))
        << int(signature.cells.front());
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameSignatureGrey,
    testing::Values(GreyCase{"Grey", solid(300, 200, {90, 90, 90, 255}), 90},
        GreyCase{"PureGreenByLuma", solid(10, 10, {0, 255, 0, 255}), 150},
        GreyCase{"SmallerThanTheSquare", solid(3, 5, {255, 255, 255, 255}), 255},
        GreyCase{"TransparentIsBlack", solid(64, 64, {255, 255, 255, 0}), 0},
        GreyCase{"HalfTransparentWhite", solid(64, 64, {255, 255, 255, 128}), 128},
        GreyCase{"UnreadablePictureIsBlank", PixelBuffer{}, 0}),
    [](const testing::TestParamInfo<GreyCase>& testCase) { return std::string(testCase.param.name); });

TEST(FrameSignature, StretchesThePictureToTheSquare)
{
    // A wide picture, white on its left quarter: the white fills the left quarter of the square too.
    const FrameSignature signature(picture(400, 50, {255, 255, 255, 255}, {0, 0, 0, 255}, 100));
    for (int row : {0, 31, 63}) {
        EXPECT_EQ(cell(signature, row, 4), 255);
        EXPECT_EQ(cell(signature, row, 11), 255);
        EXPECT_EQ(cell(signature, row, 20), 0);
        EXPECT_EQ(cell(signature, row, 60), 0);
    }
}

TEST(FrameSignature, ADisplaySizedPictureAveragesEachCell)
{
    // White on the left quarter and a grey that falls across cell 40 (1920 / 64 = 30 pixels a cell).
    PixelBuffer display = picture(1920, 1080, {255, 255, 255, 255}, {0, 0, 0, 255}, 480);
    for (int y = 0; y < 1080; ++y)
        for (int x = 1200; x < 1215; ++x)
            std::fill_n(display.bytes.begin() + (y * 1920 + x) * 4, 3, std::uint8_t(200));
    const FrameSignature signature(display);
    for (int row : {0, 40, 63}) {
        EXPECT_EQ(cell(signature, row, 15), 255);
        EXPECT_EQ(cell(signature, row, 16), 0);
        EXPECT_EQ(cell(signature, row, 40), 100) << "half the cell at 200";
    }
}

TEST(FrameSignature, ReadsBgrxPicturesByChannelAndOpaque)
{
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // Both ways a signature is taken: averaged cells for a large picture, resampling for a small one.
    for (const auto& rgba : {picture(1920, 1080, red, blue, 480), solid(300, 200, red), solid(10, 10, blue)}) {
        const FrameSignature expected(rgba);
        EXPECT_EQ(FrameSignature(asBgrx(rgba)).cells, expected.cells) << rgba.width << "x" << rgba.height;
    }
}

struct DiffCase {
    const char* name;
    int delta;   // added to the changed cells
    int changed; // how many cells change
    bool differs;
};

void PrintTo(const DiffCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameSignatureDiffers : public testing::TestWithParam<DiffCase> {};

TEST_P(FrameSignatureDiffers, NeedsMoreThanOnePercentOfCellsToChangeVisibly)
{
    const FrameSignature before(solid(64, 64, {100, 100, 100, 255}));
    FrameSignature after = before;
    for (int i = 0; i < GetParam().changed; ++i)
        after.cells[static_cast<std::size_t>(i * 7)] = static_cast<std::uint8_t>(100 + GetParam().delta);
    EXPECT_EQ(after.differs(before), GetParam().differs);
    EXPECT_EQ(before.differs(after), GetParam().differs);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameSignatureDiffers,
    testing::Values(DiffCase{"Unchanged", 0, 0, false}, DiffCase{"SixteenLevelsInManyCells", 16, 585, false},
        DiffCase{"SeventeenLevelsInFortyCells", 17, 40, false},
        DiffCase{"SeventeenLevelsInFortyOneCells", 17, 41, true},
        DiffCase{"DarkerCountsToo", -17, 41, true}),
    [](const testing::TestParamInfo<DiffCase>& testCase) { return std::string(testCase.param.name); });

TEST(FrameSignature, SixteenLevelsInEveryCellIsNoChange)
{
    const FrameSignature before(solid(64, 64, {100, 100, 100, 255}));
    const FrameSignature after(solid(64, 64, {116, 116, 116, 255}));
    EXPECT_FALSE(after.differs(before));
    EXPECT_TRUE(FrameSignature(solid(64, 64, {117, 117, 117, 255})).differs(before));
}

TEST(FrameSignature, SameImageSameSignature)
{
    const PixelBuffer image = picture(123, 77, {10, 200, 30, 255}, {250, 5, 90, 200}, 40);
    EXPECT_EQ(FrameSignature(image), FrameSignature(image));
    EXPECT_FALSE(FrameSignature(image).differs(FrameSignature(image)));
}

} // namespace
