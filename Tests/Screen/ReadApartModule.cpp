// SPDX-License-Identifier: MIT
// The reading code of TesseractReadApart (ReadApartHost.cpp), a module as the application's is: the
// text recognizer with Qt and its other libraries in this module's own scope, Tesseract loaded at
// the first picture after the recognizer's module (beside this one).
//
//   FOLDER            prints what readAll() (Readings.h) gives for each PNG file of the folder, in
//                     the order of their names, as TesseractAsItComes does; then "skipped N" (Inits
//                     spared the legacy engine's tables) and "alone N" (Tesseract's parallel regions
//                     run on the reading thread without the OpenMP runtime's team).
//   --rounds N PICTURE  reads the picture as a window never read before, once to load what it loads,
//                     then N times; prints "cpu_ms_per_reading X" (the process's processor time, every
//                     thread), "characters N" and "alone N" (regions of the timed readings).
#include "Readings.h"

#include <QDir>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>

namespace {

double cpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int readFolder(const char* path)
{
    const QDir folder(QString::fromLocal8Bit(path));
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        std::printf("== %s\n", qPrintable(name));
        std::fputs(tessellon::testing::readAll(QImage(folder.filePath(name))).c_str(), stdout);
    }
    using Count = int (*)();
    const auto skipped = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "tessellonUniversalAmbiguitiesSkipped"));
    std::printf("skipped %d\n", skipped ? skipped() : 0);
    std::printf("alone %ld\n", tessellon::screen::tesseractRegionsRunAlone());
    return 0;
}

int readRounds(int rounds, const char* path)
{
    const QImage image = QImage(QString::fromLocal8Bit(path)).convertToFormat(QImage::Format_RGBX8888);
    if (image.isNull()) {
        std::fprintf(stderr, "%s is no picture\n", path);
        return 1;
    }
    tessellon::core::PixelBuffer picture{image.width(), image.height(), int(image.bytesPerLine()), {}};
    picture.bytes.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    const auto recognizer = tessellon::screen::makeTesseractRecognizer();
    tessellon::screen::BandedReading::read(*recognizer, picture, nullptr);
    const long aloneBefore = tessellon::screen::tesseractRegionsRunAlone();
    const double before = cpuMs();
    std::size_t characters = 0;
    for (int round = 0; round < rounds; ++round)
        characters = tessellon::screen::BandedReading::read(*recognizer, picture, nullptr).text.size();
    std::printf("cpu_ms_per_reading %.1f\ncharacters %zu\nalone %ld\n", (cpuMs() - before) / rounds, characters,
        tessellon::screen::tesseractRegionsRunAlone() - aloneBefore);
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int tessellonReadApart(int argc, char** argv)
{
    if (argc == 2)
        return readFolder(argv[1]);
    if (argc == 4 && std::strcmp(argv[1], "--rounds") == 0)
        return readRounds(std::max(1, std::atoi(argv[2])), argv[3]);
    std::fprintf(stderr, "usage: %s [--sealed] FOLDER | [--sealed] --rounds N PICTURE\n", argv[0]);
    return 2;
}
