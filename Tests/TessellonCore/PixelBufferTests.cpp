// SPDX-License-Identifier: MIT
#include "TessellonCore/PixelBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

using tessellon::core::PixelBuffer;
using tessellon::core::PixelBytes;
using tessellon::core::PixelFormat;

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

TEST(PixelBuffer, ScalingBgrxIgnoresItsLastByte)
{
    // An X server leaves that byte zero; read as alpha it would make everything transparent.
    auto source = filled(7, 5, 7 * 4, {50, 100, 200, 0});
    source.format = PixelFormat::bgrx8;
    const auto result = source.scaled(3, 2);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format, PixelFormat::bgrx8);
    for (int x = 0; x < 3; ++x) {
        const auto* pixel = result->bytes.data() + x * 4;
        EXPECT_EQ(pixel[0], 50);
        EXPECT_EQ(pixel[1], 100);
        EXPECT_EQ(pixel[2], 200);
    }
}

TEST(PixelBuffer, ScalingRefusesNonPositiveTargetSize)
{
    const auto source = filled(2, 2, 8, {0, 0, 0, 255});
    EXPECT_FALSE(source.scaled(0, 4));
    EXPECT_FALSE(source.scaled(4, -1));
}

// Bytes that live in `block`, counting how often their keeper is let go.
PixelBytes externalBytes(std::vector<std::uint8_t>& block, int& released)
{
    return PixelBytes::external(block.data(), block.size(), std::shared_ptr<void>(block.data(), [&released](void*) { ++released; }));
}

struct StorageCase {
    const char* name;
    std::function<void(PixelBytes& bytes, const std::uint8_t* block)> act;
    bool releases; // the block is let go by the act itself
};

void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class PixelBytesStorage : public testing::TestWithParam<StorageCase> {};

TEST_P(PixelBytesStorage, ExternalBlockIsLetGoExactlyOnce)
{
    std::vector<std::uint8_t> block(16, 7);
    int released = 0;
    {
        auto bytes = externalBytes(block, released);
        ASSERT_TRUE(bytes.isExternal());
        GetParam().act(bytes, block.data());
        EXPECT_EQ(released, GetParam().releases ? 1 : 0);
    }
    EXPECT_EQ(released, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelBytesStorage,
    testing::Values(StorageCase{"destroyed", [](PixelBytes&, const std::uint8_t*) {}, false},
        StorageCase{"replacedByAVector",
            [](PixelBytes& bytes, const std::uint8_t*) {
                bytes = std::vector<std::uint8_t>(4, 1);
                EXPECT_EQ(bytes, PixelBytes({1, 1, 1, 1}));
            },
            true},
        StorageCase{"movedAwayAndTheNewOwnerGoes",
            [](PixelBytes& bytes, const std::uint8_t* block) {
                PixelBytes moved = std::move(bytes);
                EXPECT_EQ(moved.data(), block);
                EXPECT_TRUE(bytes.empty()); // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
            },
            true},
        StorageCase{"copiedDeepIntoItsOwn",
            [](PixelBytes& bytes, const std::uint8_t* block) {
                const PixelBytes copy = bytes;
                EXPECT_FALSE(copy.isExternal());
                EXPECT_NE(copy.data(), block);
                EXPECT_EQ(copy, bytes);
                PixelBytes assigned;
                assigned = bytes;
                EXPECT_FALSE(assigned.isExternal());
            },
            false},
        StorageCase{"shrunkWithinTheBlock",
            [](PixelBytes& bytes, const std::uint8_t* block) {
                bytes.resize(8);
                EXPECT_EQ(bytes.data(), block);
                EXPECT_EQ(bytes.size(), 8u);
            },
            false},
        StorageCase{"grownBeyondTheBlock",
            [](PixelBytes& bytes, const std::uint8_t*) {
                bytes.resize(20);
                EXPECT_FALSE(bytes.isExternal());
                EXPECT_EQ(bytes, PixelBytes({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0}));
            },
            true},
        StorageCase{"assignedFromItsOwnBytes",
            [](PixelBytes& bytes, const std::uint8_t*) {
                bytes.assign(bytes.begin() + 12, bytes.end());
                EXPECT_EQ(bytes, PixelBytes({7, 7, 7, 7}));
            },
            true}),
    [](const testing::TestParamInfo<StorageCase>& testCase) { return testCase.param.name; });

// Two pixels a row, two rows: red and green over blue and white.
PixelBuffer sample(PixelFormat format, int stride)
{
    const std::uint8_t rgba[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    PixelBuffer picture{2, 2, stride, std::vector<std::uint8_t>(static_cast<std::size_t>(stride * 2), 0xEE), format};
    for (int i = 0; i < 4; ++i) {
        auto* pixel = picture.bytes.data() + (i / 2) * stride + (i % 2) * 4;
        const bool bgrx = format == PixelFormat::bgrx8;
        pixel[0] = rgba[i][bgrx ? 2 : 0];
        pixel[1] = rgba[i][1];
        pixel[2] = rgba[i][bgrx ? 0 : 2];
        pixel[3] = bgrx ? 0 : rgba[i][3];
    }
    return picture;
}

TEST(PixelBuffer, EqualityComparesFormatAndPixelsOnly)
{
    const auto rgba = sample(PixelFormat::rgba8, 8);
    std::vector<std::uint8_t> block(rgba.bytes.begin(), rgba.bytes.end());
    int released = 0;
    const PixelBuffer elsewhere{2, 2, 8, externalBytes(block, released), PixelFormat::rgba8};
    EXPECT_EQ(elsewhere, rgba) << "where the bytes live";
    EXPECT_EQ(sample(PixelFormat::rgba8, 12), rgba) << "row padding";
    auto bgrx = sample(PixelFormat::bgrx8, 8);
    auto otherLastByte = bgrx;
    otherLastByte.bytes[3] = 0x55;
    EXPECT_EQ(otherLastByte, bgrx) << "the byte bgrx8 ignores";
    EXPECT_NE(bgrx, rgba) << "another format";
    auto translucent = rgba;
    translucent.bytes[3] = 128;
    EXPECT_NE(translucent, rgba) << "alpha counts in rgba8";
    auto bluer = bgrx;
    bluer.bytes[12] = 254;
    EXPECT_NE(bluer, bgrx);
}

TEST(PixelBuffer, RgbaOfBgrxIsOpaqueAndConvertsItsOwnBytesInPlace)
{
    const auto expected = sample(PixelFormat::rgba8, 8);
    // Padded rows, copied: packed.
    const auto padded = sample(PixelFormat::bgrx8, 12);
    const auto copied = padded.rgba();
    EXPECT_EQ(copied.format, PixelFormat::rgba8);
    EXPECT_EQ(copied.stride, 8);
    EXPECT_EQ(copied.bytes, expected.bytes);
    EXPECT_EQ(padded.format, PixelFormat::bgrx8);

    auto owned = sample(PixelFormat::bgrx8, 8);
    const auto* storage = owned.bytes.data();
    const auto moved = std::move(owned).rgba();
    EXPECT_EQ(moved.bytes.data(), storage);
    EXPECT_EQ(moved.bytes, expected.bytes);

    // Bytes that live elsewhere are never written: a new buffer holds the result.
    const auto source = sample(PixelFormat::bgrx8, 8);
    std::vector<std::uint8_t> block(source.bytes.begin(), source.bytes.end());
    int released = 0;
    PixelBuffer external{2, 2, 8, externalBytes(block, released), PixelFormat::bgrx8};
    const auto converted = std::move(external).rgba();
    EXPECT_FALSE(converted.bytes.isExternal());
    EXPECT_EQ(converted.bytes, expected.bytes);
    EXPECT_EQ(block, std::vector<std::uint8_t>(source.bytes.begin(), source.bytes.end()));

    EXPECT_EQ(expected.rgba(), expected);
}

} // namespace
