// SPDX-License-Identifier: MIT
#pragma once

#include "Screen/TextRecognizer.h"
#include "TessellonCore/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessellon::screen {

// A window's text read band by band. A band is a run of pixel rows between rows of the background
// alone: a line of a terminal, or two that touch. What a window's last reading found in each band
// is kept by the band's pixels, so the next reading sends only bands it has not seen to the
// recognizer: a terminal that gained a line, or scrolled, costs that line, not the window. Bands
// of the same pixels in one picture are read once. A picture of regular rows is read as rows, top
// to bottom (never as columns), so the rows read alone join into what the whole picture read as
// rows gives, give or take a line that Tesseract reads a little differently beside other lines. A
// picture whose every row of text is new (its bands all unseen and none repeating: the window new
// or its size changed, or all of it changed) and one whose lines do not each fall in one band are
// read whole, as rows; a picture whose bands are not regular rows (a photograph, a page of mixed sizes,
// a frame around everything) is read whole as a page. A terminal's cursor (a rectangle of one
// colour, filled or outlined, as high as its row) is painted over first: read beside the row above,
// its block garbles that row.
struct BandedReading {
    // What a reading leaves for the next one of the same window. It is screen text, unredacted:
    // it lives only in memory, and only as long as its owner keeps it.
    struct Memory {
        int width = 0;
        int height = 0;
        std::unordered_map<std::uint64_t, std::vector<std::string>> lines; // by the band's pixels
    };

    std::string text;
    // None when this picture's lines could not be told apart by band: the next reading is whole.
    std::shared_ptr<const Memory> memory;
    int bands = 0;      // the picture's bands; 0 when it is not banded
    int recognized = 0; // bands sent to recognition; all of them when it was read whole
    bool whole = true;  // the whole picture went to recognition

    // Reads the captured picture, reusing what `previous` (the same window's last reading) saw.
    // On the thread that uses the recognizer.
    static BandedReading read(TextRecognizer& recognizer, const core::PixelBuffer& capture, const Memory* previous);
    // The capture at the size recognition reads best, smoothly scaled: what the whole is read from.
    static core::PixelBuffer forRecognition(const core::PixelBuffer& capture);

    // Fewer bands than this are read whole: there is little to spare.
    static constexpr int minimumBands = 3;
};

} // namespace tessellon::screen
