// SPDX-License-Identifier: MIT
#include "TessellonCore/Palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace tessellon::core {

namespace {

constexpr int side = 64;
constexpr int closeEnough = 40 * 40; // squared distance in red-green-blue space

struct Bucket {
    int key = 0;
    int count = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
};

struct Cluster {
    RGB colour;
    int weight = 0;
};

// Source-over onto black: what a pixel of the given alpha leaves in an opaque black bitmap.
std::uint8_t overBlack(std::uint8_t component, std::uint8_t alpha)
{
    return static_cast<std::uint8_t>((component * alpha + 127) / 255);
}

// Nearest-neighbour sampling on pixel centres: no colour is ever mixed from two pixels, so the
// counts reflect the picture's own colours.
std::array<RGB, side * side> sample(const PixelBuffer& picture)
{
    std::array<RGB, side * side> pixels{};
    const bool opaque = picture.format == PixelFormat::bgrx8;
    const std::size_t red = opaque ? 2 : 0;
    for (int y = 0; y < side; ++y) {
        const auto sourceY = static_cast<std::size_t>((std::int64_t{2} * y + 1) * picture.height / (2 * side));
        for (int x = 0; x < side; ++x) {
            const auto sourceX = static_cast<std::size_t>((std::int64_t{2} * x + 1) * picture.width / (2 * side));
            const std::uint8_t* p = picture.bytes.data() + sourceY * static_cast<std::size_t>(picture.stride) + sourceX * 4;
            const std::uint8_t alpha = opaque ? 255 : p[3];
            pixels[static_cast<std::size_t>(y * side + x)] = {overBlack(p[red], alpha), overBlack(p[1], alpha), overBlack(p[2 - red], alpha)};
        }
    }
    return pixels;
}

int squaredDistance(RGB a, RGB b)
{
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

} // namespace

std::vector<RGB> palette(const PixelBuffer& picture, std::size_t count)
{
    if (count == 0 || !picture.isValid())
        return {};

    std::array<Bucket, 4096> byKey{};
    for (const RGB pixel : sample(picture)) {
        const int key = (pixel.r >> 4) * 256 + (pixel.g >> 4) * 16 + (pixel.b >> 4);
        Bucket& bucket = byKey[static_cast<std::size_t>(key)];
        bucket.key = key;
        ++bucket.count;
        bucket.red += pixel.r;
        bucket.green += pixel.g;
        bucket.blue += pixel.b;
    }

    // Equal counts stay in key order, which fixes which of two equally large close colours survives.
    std::vector<Bucket> buckets;
    std::copy_if(byKey.begin(), byKey.end(), std::back_inserter(buckets), [](const Bucket& b) { return b.count > 0; });
    std::stable_sort(buckets.begin(), buckets.end(), [](const Bucket& a, const Bucket& b) { return a.count > b.count; });

    std::vector<Cluster> clusters;
    for (const Bucket& bucket : buckets) {
        const RGB colour{static_cast<std::uint8_t>(bucket.red / bucket.count),
            static_cast<std::uint8_t>(bucket.green / bucket.count), static_cast<std::uint8_t>(bucket.blue / bucket.count)};
        const auto near = std::find_if(clusters.begin(), clusters.end(),
            [colour](const Cluster& cluster) { return squaredDistance(cluster.colour, colour) < closeEnough; });
        if (near != clusters.end())
            near->weight += bucket.count;
        else
            clusters.push_back({colour, bucket.count});
    }
    std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.weight > b.weight; });

    std::vector<RGB> colours;
    for (std::size_t i = 0; i < clusters.size() && i < count; ++i)
        colours.push_back(clusters[i].colour);
    return colours;
}

} // namespace tessellon::core
