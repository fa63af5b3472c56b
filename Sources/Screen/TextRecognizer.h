// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"

#include <memory>
#include <string>

namespace tessellon::screen {

// Reads the text in a picture. Slow (hundreds of milliseconds for a window), so it runs away from
// the main thread, on one thread at a time.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // The picture's lines of text, top to bottom, joined by line feeds; empty when it shows no text
    // or recognition failed.
    virtual std::string recognize(const core::PixelBuffer& picture) = 0;
};

// Tesseract with English and every other installed language, single-threaded: its own threads made
// it many times slower on a busy machine. Loads its language data on the first picture.
std::unique_ptr<TextRecognizer> makeTesseractRecognizer();

} // namespace tessellon::screen
