// SPDX-License-Identifier: MIT
// The cost of reading one window's text, beside Tesseract's own API recognising the very same
// picture in the same process: the window (an X window id, on $DISPLAY) is captured as the screen-text
// source captures it, then read by
//   tesseract_api   Tesseract's C++ API with its defaults, the picture as captured, on one
//                   thread (OMP_THREAD_LIMIT=1: with its own threads on a busy machine one
//                   picture took minutes, each of its many parallel loops waiting for threads
//                   the scheduler had set aside);
//   reading_new_window  the source's reading of a window it never read before;
//   reading_rows    the source's reading after one that saw the picture without its last
//                   quarter of text rows: what a window that gained rows costs.
// Each reading says how many bands of rows the picture has and how many went to recognition.
// Each is run once to load what it loads (its CPU time is first_cpu_ms: the language data is read
// then; this program links Tesseract, so the recognizer's Init here builds the legacy engine's
// tables that the application's spares: RecognizerLoadBenchmark measures that load), then timed `rounds` times (default 3); the median of the process's CPU time (every
// thread, the library's helpers too) and of the wall time is printed per way, in ms, with the
// characters read, one line each:
//   tesseract_api cpu_ms 412.3 wall_ms 415.2 characters 1878 first_cpu_ms 590.1
// Used by Benchmarks/typing.py at the end of each run.
//
// Usage: ReadingReference WINDOW_ID [ROUNDS]
#include "Platform/X11/X11ScreenCapture.h"
#include "Screen/BandedReading.h"
#include "Screen/TextRecognizer.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tessellon;

namespace {

double clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `read` once untimed, then `rounds` times; prints the medians and the characters read.
void measure(const char* name, int rounds, const std::function<std::size_t()>& read)
{
    const double firstBefore = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    read();
    const double first = clockMs(CLOCK_PROCESS_CPUTIME_ID) - firstBefore;
    std::vector<double> cpu, wall;
    std::size_t characters = 0;
    for (int round = 0; round < rounds; ++round) {
        const double cpuBefore = clockMs(CLOCK_PROCESS_CPUTIME_ID), wallBefore = clockMs(CLOCK_MONOTONIC);
        characters = read();
        cpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore);
        wall.push_back(clockMs(CLOCK_MONOTONIC) - wallBefore);
    }
    std::printf("%s cpu_ms %.1f wall_ms %.1f characters %zu first_cpu_ms %.1f\n", name, median(cpu), median(wall), characters, first);
    std::fflush(stdout);
}

// The picture with its last quarter of text rows (runs of rows not all of the first pixel's
// colour) painted over in that colour.
core::PixelBuffer withoutLastRows(const core::PixelBuffer& picture)
{
    core::PixelBuffer out = picture;
    const auto row = [&](int y) { return out.bytes.data() + std::size_t(y) * std::size_t(out.stride); };
    const auto blank = [&](int y) {
        for (int x = 1; x < out.width; ++x)
            if (std::memcmp(row(y) + 4 * x, row(0), 3) != 0)
                return false;
        return std::memcmp(row(y), row(0), 3) == 0;
    };
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < out.height; ++y) {
        if (blank(y))
            continue;
        if (!bands.empty() && bands.back().second == y)
            bands.back().second = y + 1;
        else
            bands.emplace_back(y, y + 1);
    }
    const std::size_t keep = bands.size() - bands.size() / 4;
    for (std::size_t i = keep; i < bands.size(); ++i)
        for (int y = bands[i].first; y < bands[i].second; ++y)
            for (int x = 0; x < out.width; ++x)
                std::memcpy(row(y) + 4 * x, row(0), 4);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID [ROUNDS]\n", argv[0]);
        return 2;
    }
    // The OpenMP runtime reads its limit when it loads, before main: started again with it set.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    const auto window = quint64(std::strtoull(argv[1], nullptr, 0));
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    platform::x11::X11ScreenCapture capture;
    const auto picture = capture.captureWindow(window);
    if (!picture || !picture->isValid()) {
        std::fprintf(stderr, "window %s could not be captured\n", argv[1]);
        return 1;
    }
    std::printf("picture %dx%d\n", picture->width, picture->height);

    // First, while nothing in the process has touched the library's threads.
    {
        tesseract::TessBaseAPI api;
        if (api.Init(nullptr, "eng") != 0) {
            std::fprintf(stderr, "no English data\n");
            return 1;
        }
        measure("tesseract_api", rounds, [&] {
            api.SetImage(picture->bytes.data(), picture->width, picture->height, 4, picture->stride);
            const std::unique_ptr<char[]> text(api.GetUTF8Text());
            return text ? std::strlen(text.get()) : std::size_t(0);
        });
        api.End();
    }

    const auto recognizer = screen::makeTesseractRecognizer();
    screen::BandedReading reading;
    measure("reading_new_window", rounds, [&] {
        reading = screen::BandedReading::read(*recognizer, *picture, nullptr);
        return reading.text.size();
    });
    std::printf("    bands %d, recognized %d, %s\n", reading.bands, reading.recognized, reading.whole ? "read whole" : "by band");
    const auto before = screen::BandedReading::read(*recognizer, withoutLastRows(*picture), nullptr);
    measure("reading_rows", rounds, [&] {
        reading = screen::BandedReading::read(*recognizer, *picture, before.memory.get());
        return reading.text.size();
    });
    std::printf("    bands %d, recognized %d, %s\n", reading.bands, reading.recognized, reading.whole ? "read whole" : "by band");
    return 0;
}
