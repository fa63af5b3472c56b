// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/PixelBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace tessellon::screen {

// Reads the text in a picture. Slow (hundreds of milliseconds for a window), so it runs away from
// the main thread, on one thread at a time.
class TextRecognizer {
public:
    // One line of text and the rows of the picture it covers, [top, bottom).
    struct Line {
        std::string text;
        int top = 0;
        int bottom = 0;
    };

    virtual ~TextRecognizer() = default;

    // The picture's lines of text, top to bottom, joined by line feeds; empty when it shows no text
    // or recognition failed.
    virtual std::string recognize(const core::PixelBuffer& picture) = 0;

    // How the picture is laid out: a page that may hold columns and blocks in any order, or rows
    // of text one under the other, read top to bottom (a terminal).
    enum class Layout { page, rows };

    // The same lines one by one, in the same order, each with where it lies. A recognizer that
    // cannot tell where gives its whole text as one line over the whole picture.
    virtual std::vector<Line> recognizeLines(const core::PixelBuffer& picture, Layout layout = Layout::page);

    // The lines as recognize() gives them.
    static std::string joined(const std::vector<Line>& lines);
};

// Tesseract with English and every other installed language, single-threaded: its own threads made
// it many times slower on a busy machine. Loads its language data on the first picture.
std::unique_ptr<TextRecognizer> makeTesseractRecognizer();

// How many of Tesseract's parallel regions ran on the recognizer's thread without the OpenMP
// runtime's team: none when Tesseract bound the runtime's own entry points (the recognizer's module
// missing, or the runtime in the process's global scope before it, as in a program that links
// Tesseract).
long tesseractRegionsRunAlone();

} // namespace tessellon::screen
