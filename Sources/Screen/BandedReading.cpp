// SPDX-License-Identifier: MIT
#include "Screen/BandedReading.h"

#include "Screen/ScreenTextSource.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_set>

namespace tessellon::screen {
namespace {

// A band taller than this many times the common one is not a line of text (a picture, a panel).
constexpr int tallestBand = 3;
// How far a row's ink may start from where its pitch puts it.
constexpr int rowSlack = 2;

struct Band {
    int top = 0;    // its first row
    int bottom = 0; // the row after its last
    std::uint64_t hash = 0;
    // The columns, [first, last), of each cursor in it: a rectangle of one colour, filled or
    // outlined, over the band's height. Read as part of the row, a cursor block, taller than the
    // row's glyphs, glues the row to the one above and garbles both, so it is painted over first.
    std::vector<std::pair<int, int>> cursors;
    bool cursorOnly = false; // it shows nothing else
};

// Where a band lies in a picture sent to recognition: its own rows, and the slice of the picture
// cut for it (down to the middle of the background on either side).
struct Slice {
    int inkTop = 0;
    int inkBottom = 0;
    int top = 0;
    int bottom = 0;
};

std::uint32_t pixelMask(const core::PixelBuffer& picture)
{
    // The fourth byte of an X server's pixel is not part of the picture.
    const unsigned char bytes[4] = {0xff, 0xff, 0xff, std::uint8_t(picture.format == core::PixelFormat::bgrx8 ? 0 : 0xff)};
    std::uint32_t mask = 0;
    std::memcpy(&mask, bytes, 4);
    return mask;
}

// Notes the band's cursors, and whether they are all it shows.
void findCursors(const core::PixelBuffer& picture, Band& band, std::uint32_t background)
{
    const std::uint32_t mask = pixelMask(picture);
    const auto pixel = [&](int x, int y) {
        std::uint32_t value = 0;
        std::memcpy(&value, picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride) + 4 * std::size_t(x), 4);
        return value & mask;
    };
    // Each column over the band's height: background alone, one colour over the whole height
    // (a cursor's side or its fill), that colour at the top and bottom alone (an outline's
    // middle), or anything else.
    enum class Column { empty, full, rim, other };
    const int top = band.top, bottom = band.bottom - 1;
    std::vector<Column> columns(std::size_t(picture.width), Column::other);
    std::vector<std::uint32_t> colours(std::size_t(picture.width), background);
    for (int x = 0; x < picture.width; ++x) {
        const std::uint32_t colour = pixel(x, top);
        bool same = true, middleEmpty = true;
        for (int y = top + 1; y < bottom && (same || middleEmpty); ++y) {
            const std::uint32_t value = pixel(x, y);
            same = same && value == colour;
            middleEmpty = middleEmpty && value == background;
        }
        const bool bottomSame = pixel(x, bottom) == colour;
        if (colour == background)
            columns[std::size_t(x)] = same && bottomSame ? Column::empty : Column::other;
        else if (same && bottomSame)
            columns[std::size_t(x)] = Column::full;
        else if (middleEmpty && bottomSame)
            columns[std::size_t(x)] = Column::rim;
        colours[std::size_t(x)] = colour;
    }
    const auto is = [&](int x, Column kind, std::uint32_t colour) {
        return columns[std::size_t(x)] == kind && colours[std::size_t(x)] == colour;
    };
    const int height = bottom - top + 1;
    int covered = 0;
    for (int x = 0; x < picture.width;) {
        if (columns[std::size_t(x)] != Column::full || (x > 0 && columns[std::size_t(x - 1)] != Column::empty)) {
            ++x;
            continue;
        }
        // Filled: full columns of one colour. Outlined: a full side, the rim, the other side.
        const std::uint32_t colour = colours[std::size_t(x)];
        int end = x;
        while (end < picture.width && is(end, Column::full, colour))
            ++end;
        if (end < picture.width && is(end, Column::rim, colour)) {
            while (end < picture.width && is(end, Column::rim, colour))
                ++end;
            const int side = end;
            while (end < picture.width && is(end, Column::full, colour))
                ++end;
            if (end == side)
                end = x; // no other side
        }
        if (end > x && (end == picture.width || columns[std::size_t(end)] == Column::empty) && 3 * (end - x) >= height) {
            band.cursors.emplace_back(x, end);
            covered += end - x;
            x = end;
        } else {
            ++x;
        }
    }
    const auto inked = std::count_if(columns.begin(), columns.end(), [](Column column) { return column != Column::empty; });
    band.cursorOnly = !band.cursors.empty() && covered == inked;
}

// The picture's bands, or none when they are too few or not lines of text.
std::optional<std::vector<Band>> bandsOf(const core::PixelBuffer& picture)
{
    const std::uint32_t mask = pixelMask(picture);
    const auto row = [&](int y) { return picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride); };
    const auto pixel = [&](const std::uint8_t* at) {
        std::uint32_t value = 0;
        std::memcpy(&value, at, 4);
        return value & mask;
    };
    const std::uint32_t background = pixel(row(0));
    std::vector<Band> bands;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* at = row(y);
        bool blank = true;
        for (int x = 0; x < picture.width && blank; ++x)
            blank = pixel(at + 4 * x) == background;
        if (blank)
            continue;
        if (!bands.empty() && bands.back().bottom == y)
            bands.back().bottom = y + 1;
        else
            bands.push_back({y, y + 1, 0, {}, false});
    }
    if (bands.size() < std::size_t(BandedReading::minimumBands))
        return std::nullopt;
    std::vector<int> heights;
    for (const Band& band : bands)
        heights.push_back(band.bottom - band.top);
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const int common = heights[heights.size() / 2];
    // Rows of text come at one pitch: most bands start a whole number of pitches after the one
    // before (give or take a glyph's ascent), the pitch being the commonest step.
    std::map<int, int> steps;
    for (std::size_t i = 1; i < bands.size(); ++i)
        ++steps[bands[i].top - bands[i - 1].top];
    const int pitch = std::max_element(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    std::size_t onPitch = 0;
    for (const auto& [step, count] : steps) {
        const int rows = (step + pitch / 2) / pitch;
        if (rows >= 1 && std::abs(step - rows * pitch) <= rowSlack)
            onPitch += std::size_t(count);
    }
    if (10 * onPitch < 7 * (bands.size() - 1))
        return std::nullopt;
    for (Band& band : bands) {
        if (band.bottom - band.top > tallestBand * common)
            return std::nullopt;
        // The band's pixels, with its size: equal hashes stand for equal bands.
        std::uint64_t hash = (std::uint64_t(picture.width) << 32) ^ std::uint64_t(band.bottom - band.top);
        for (int y = band.top; y < band.bottom; ++y) {
            const std::uint8_t* at = row(y);
            for (int x = 0; x < picture.width; ++x) {
                hash = (hash ^ pixel(at + 4 * x)) * 0x9e3779b97f4a7c15u;
                hash ^= hash >> 29;
            }
        }
        band.hash = hash;
        // A cursor fills its cell: at least half the pitch high, a third as wide as high.
        if (band.bottom - band.top >= std::max(3, pitch / 2))
            findCursors(picture, band, background);
    }
    return bands;
}

// The capture with its cursors painted over in its background.
core::PixelBuffer withoutCursors(const core::PixelBuffer& capture, const std::vector<Band>& bands)
{
    core::PixelBuffer picture = capture;
    std::uint8_t background[4];
    std::memcpy(background, picture.bytes.data(), 4);
    for (const Band& band : bands) {
        for (const auto& [left, right] : band.cursors) {
            for (int y = band.top; y < band.bottom; ++y) {
                std::uint8_t* at = picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride);
                for (int x = left; x < right; ++x)
                    std::memcpy(at + 4 * x, background, 4);
            }
        }
    }
    return picture;
}

// Each band's slice of the picture as scaled for recognition, `scale` times the capture's height.
std::vector<Slice> slicesOf(const std::vector<Band>& bands, int height, double scale)
{
    std::vector<Slice> slices;
    const auto scaled = [scale](double row) { return int(std::lround(row * scale)); };
    for (std::size_t i = 0; i < bands.size(); ++i) {
        Slice slice;
        slice.inkTop = int(std::floor(bands[i].top * scale));
        slice.inkBottom = int(std::ceil(bands[i].bottom * scale));
        slice.top = i == 0 ? 0 : scaled((bands[i - 1].bottom + bands[i].top) / 2.0);
        slice.bottom = i + 1 == bands.size() ? scaled(height) : scaled((bands[i].bottom + bands[i + 1].top) / 2.0);
        slices.push_back(slice);
    }
    return slices;
}

// The lines of each slice, or none when a line lies across two bands or off every band, or the
// lines come out of the bands' order.
std::optional<std::vector<std::vector<std::string>>> linesBySlice(std::vector<TextRecognizer::Line> lines,
    const std::vector<Slice>& slices)
{
    std::vector<std::vector<std::string>> bySlice(slices.size());
    std::size_t last = 0;
    for (TextRecognizer::Line& line : lines) {
        std::optional<std::size_t> in;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            if (line.top >= slices[i].inkBottom || line.bottom <= slices[i].inkTop)
                continue;
            if (in)
                return std::nullopt;
            in = i;
        }
        if (!in || *in < last)
            return std::nullopt;
        last = *in;
        bySlice[*in].push_back(std::move(line.text));
    }
    return bySlice;
}

// The image's own bytes, not a copy: the scaled picture is made for this reading alone.
core::PixelBuffer fromImage(QImage image, core::PixelFormat format)
{
    auto keeper = std::make_shared<QImage>(std::move(image));
    core::PixelBuffer out{keeper->width(), keeper->height(), int(keeper->bytesPerLine()), {}, format};
    out.bytes = core::PixelBytes::external(keeper->bits(), std::size_t(keeper->sizeInBytes()), keeper);
    return out;
}

BandedReading readWhole(TextRecognizer& recognizer, const core::PixelBuffer& capture, const core::PixelBuffer& scaled,
    const std::optional<std::vector<Band>>& bands)
{
    BandedReading reading;
    auto lines = recognizer.recognizeLines(scaled, bands ? TextRecognizer::Layout::rows : TextRecognizer::Layout::page);
    reading.text = TextRecognizer::joined(lines);
    if (!bands)
        return reading;
    reading.bands = int(bands->size());
    reading.recognized = reading.bands;
    const auto bySlice = linesBySlice(std::move(lines), slicesOf(*bands, capture.height, double(scaled.height) / capture.height));
    if (!bySlice)
        return reading;
    auto memory = std::make_shared<BandedReading::Memory>();
    memory->width = capture.width;
    memory->height = capture.height;
    for (std::size_t i = 0; i < bands->size(); ++i)
        memory->lines.emplace((*bands)[i].hash, (*bySlice)[i]);
    reading.memory = std::move(memory);
    return reading;
}

} // namespace

core::PixelBuffer BandedReading::forRecognition(const core::PixelBuffer& capture)
{
    const auto [width, height] = ScreenTextSource::pictureSize(capture.width, capture.height);
    if (width <= 0 || height <= 0 || (width == capture.width && height == capture.height))
        return capture;
    // Opaque either way: without an alpha channel the scaling is several times faster.
    const bool bgrx = capture.format == core::PixelFormat::bgrx8;
    const QImage image(capture.bytes.data(), capture.width, capture.height, capture.stride, bgrx ? QImage::Format_RGB32 : QImage::Format_RGBX8888);
    return fromImage(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), capture.format);
}

BandedReading BandedReading::read(TextRecognizer& recognizer, const core::PixelBuffer& capture, const Memory* previous)
{
    if (!capture.isValid())
        return {};
    const auto bands = bandsOf(capture);
    // Cut from the whole picture as scaled, so each band is read from the very pixels the whole
    // would give.
    const bool cursors = bands && std::any_of(bands->begin(), bands->end(), [](const Band& band) { return !band.cursors.empty(); });
    const core::PixelBuffer scaled = forRecognition(cursors ? withoutCursors(capture, *bands) : capture);
    if (!bands)
        return readWhole(recognizer, capture, scaled, bands);
    // The last reading's lines hold for a picture of the same size only.
    if (previous && (previous->width != capture.width || previous->height != capture.height))
        previous = nullptr;

    // The bands to read: each new picture once, where it first shows, so rows that repeat (a
    // terminal's typed words, an editor's empty lines) are read once in a window never read
    // before too. A cursor alone reads as nothing.
    std::vector<std::size_t> fresh;
    std::size_t cursorsAlone = 0;
    std::unordered_set<std::uint64_t> seen;
    auto memory = std::make_shared<Memory>();
    for (std::size_t i = 0; i < bands->size(); ++i) {
        const Band& band = (*bands)[i];
        if (band.cursorOnly) {
            memory->lines.emplace(band.hash, std::vector<std::string>());
            ++cursorsAlone;
        } else if ((!previous || !previous->lines.contains(band.hash)) && seen.insert(band.hash).second) {
            fresh.push_back(i);
        }
    }
    // By band whenever that reads fewer rows of text, however few: a reading costs about its rows.
    if (fresh.size() + cursorsAlone == bands->size())
        return readWhole(recognizer, capture, scaled, bands);

    memory->width = capture.width;
    memory->height = capture.height;
    if (!fresh.empty()) {
        // The new bands' slices one under the other, each as it lies in the whole picture.
        const std::vector<Slice> inWhole = slicesOf(*bands, capture.height, double(scaled.height) / capture.height);
        std::vector<Slice> stacked;
        int height = 0;
        for (const std::size_t i : fresh) {
            const Slice& slice = inWhole[i];
            stacked.push_back({slice.inkTop - slice.top + height, slice.inkBottom - slice.top + height, height,
                height + slice.bottom - slice.top});
            height += slice.bottom - slice.top;
        }
        core::PixelBuffer picture{scaled.width, height, scaled.width * 4, std::vector<std::uint8_t>(std::size_t(scaled.width) * 4 * std::size_t(height)),
            scaled.format};
        std::uint8_t* out = picture.bytes.data();
        for (const std::size_t i : fresh) {
            for (int y = inWhole[i].top; y < inWhole[i].bottom; ++y, out += picture.stride)
                std::memcpy(out, scaled.bytes.data() + std::size_t(y) * std::size_t(scaled.stride), std::size_t(picture.stride));
        }
        const auto bySlice = linesBySlice(recognizer.recognizeLines(picture, TextRecognizer::Layout::rows), stacked);
        if (!bySlice)
            return readWhole(recognizer, capture, scaled, bands);
        for (std::size_t k = 0; k < fresh.size(); ++k)
            memory->lines.emplace((*bands)[fresh[k]].hash, (*bySlice)[k]);
    }

    BandedReading reading;
    reading.bands = int(bands->size());
    reading.recognized = int(fresh.size());
    reading.whole = false;
    for (const Band& band : *bands) {
        auto known = memory->lines.find(band.hash);
        if (known == memory->lines.end())
            known = memory->lines.emplace(band.hash, previous->lines.at(band.hash)).first;
        for (const std::string& line : known->second) {
            if (!reading.text.empty())
                reading.text += '\n';
            reading.text += line;
        }
    }
    reading.memory = std::move(memory);
    return reading;
}

} // namespace tessellon::screen
