// SPDX-License-Identifier: MIT
#include "TessellonCore/PixelBuffer.h"

#include <gtest/gtest.h>

#include <array>

using tessellon::core::PixelBuffer;

namespace {

PixelBuffer filled(int width, int height, int stride, std::array<std::uint8_t, 4> rgba)
{
    PixelBuffer buffer{width, height, stride, std::vector<std::uint8_t>(static_cast<std::size_t>(stride * height), 0xEE)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                buffer.bytes[static_cast<std::size_t>(y * stride + x * 4 + c)] = rgba[static_cast<std::size_t>(c)];
    return buffer;
}

struct ValidityCase {
    const char* name;
    PixelBuffer buffer;
    bool valid;
};

void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.name; }

class PixelBufferValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(PixelBufferValidity, ChecksSizeStrideAndBytes)
{
    EXPECT_EQ(GetParam().buffer.isValid(), GetParam().valid);
    if (!GetParam().valid) {
        EXPECT_FALSE(GetParam().buffer.scaled(4, 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelBufferValidity,
    testing::Values(ValidityCase{"packed", PixelBuffer{2, 2, 8, std::vector<std::uint8_t>(16)}, true},
        // The last row needs no padding after its pixels.
        ValidityCase{"paddedRowsShortLastRow", PixelBuffer{2, 2, 12, std::vector<std::uint8_t>(20)}, true},
        ValidityCase{"oneByteShort", PixelBuffer{2, 2, 8, std::vector<std::uint8_t>(15)}, false},
        ValidityCase{"strideTooSmall", PixelBuffer{2, 2, 7, std::vector<std::uint8_t>(16)}, false},
        ValidityCase{"zeroWidth", PixelBuffer{0, 2, 8, std::vector<std::uint8_t>(16)}, false},
        ValidityCase{"negativeHeight", PixelBuffer{2, -1, 8, std::vector<std::uint8_t>(16)}, false},
        ValidityCase{"hugeDimensionsDoNotWrap", PixelBuffer{0x40000000, 0x40000000, 0x7FFFFFFF, {}}, false}),
    [](const testing::TestParamInfo<ValidityCase>& testCase) { return testCase.param.name; });

TEST(PixelBuffer, ScalingKeepsAFlatColourAndPacksRows)
{
    const auto source = filled(7, 5, 7 * 4 + 3, {200, 100, 50, 255});
    const auto result = source.scaled(3, 2);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 3);
    EXPECT_EQ(result->height, 2);
    EXPECT_EQ(result->stride, 12);
    EXPECT_EQ(result->bytes, filled(3, 2, 12, {200, 100, 50, 255}).bytes);
}

TEST(PixelBuffer, ScalingRefusesNonPositiveTargetSize)
{
    const auto source = filled(2, 2, 8, {0, 0, 0, 255});
    EXPECT_FALSE(source.scaled(0, 4));
    EXPECT_FALSE(source.scaled(4, -1));
}

} // namespace
