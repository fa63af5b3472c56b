// SPDX-License-Identifier: MIT
#pragma once

#include "Screen/BandedReading.h"
#include "Screen/TextRecognizer.h"

#include <QImage>

#include <memory>
#include <string>

namespace tessellon::testing {

// Every way the recognizer reads a picture, as text to compare character for character: its lines
// with where they lie, read as a page and as rows, and the banded reading of a window never read.
// One recognizer for the process, as the screen-text source keeps one; never destroyed, since
// Tesseract's own cache of word lists, which it holds, may be gone at the process's end.
inline std::string readAll(const QImage& image)
{
    static screen::TextRecognizer* const recognizer = screen::makeTesseractRecognizer().release();
    const QImage rgbx = image.convertToFormat(QImage::Format_RGBX8888);
    core::PixelBuffer picture{rgbx.width(), rgbx.height(), int(rgbx.bytesPerLine()), {}};
    picture.bytes.assign(rgbx.constBits(), rgbx.constBits() + rgbx.sizeInBytes());
    std::string out;
    for (const auto layout : {screen::TextRecognizer::Layout::page, screen::TextRecognizer::Layout::rows}) {
        out += layout == screen::TextRecognizer::Layout::page ? "page\n" : "rows\n";
        for (const auto& line : recognizer->recognizeLines(picture, layout))
            out += std::to_string(line.top) + ' ' + std::to_string(line.bottom) + ' ' + line.text + '\n';
    }
    const auto banded = screen::BandedReading::read(*recognizer, picture, nullptr);
    out += "banded " + std::to_string(banded.bands) + ' ' + std::to_string(banded.recognized) + '\n' + banded.text + '\n';
    return out;
}

} // namespace tessellon::testing
