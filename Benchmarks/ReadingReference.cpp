// SPDX-License-Identifier: MIT
// The cost of reading one window's text, beside Tesseract's own API recognising the very same
// picture: the window (an X window id, on $DISPLAY) is captured as the screen-text source
// captures it, then read by
//   tesseract_api   Tesseract's whole-page API with its defaults, the picture as captured, on one
//                   thread (OMP_THREAD_LIMIT=1: with its own threads on a busy machine one
//                   picture took minutes, each of its many parallel loops waiting for threads
//                   the scheduler had set aside), in a process of its own where the library
//                   comes as it is: this program does not link it, and the child it starts for
//                   this loads nothing else of the recognizer's;
//   reading_new_window  the source's reading of a window it never read before, in this process,
//                   which loads the recognizer as the application does, save that Qt brought the
//                   OpenMP runtime into its global scope first: Tesseract's regions run in the
//                   runtime's teams of one here (Tests/Screen's TesseractReadApart --rounds reads
//                   a picture in a process laid out as the application's, without them);
//   reading_rows    the source's reading after one that saw the picture without its last
//                   quarter of text rows: what a window that gained rows costs.
// Each reading says how many bands of rows the picture has and how many went to recognition.
// Each is run once to load what it loads (its CPU time is first_cpu_ms: the language data is read
// then), then timed `rounds` times (default 3); the median of the process's CPU time (every
// thread, the library's helpers too) and of the wall time is printed per way, in ms, with the
// characters read, one line each:
//   tesseract_api cpu_ms 412.3 wall_ms 415.2 characters 1878 first_cpu_ms 590.1
// With --texts FOLDER the text each way read is written there (tesseract_api.txt,
// reading_new_window.txt), to compare what they read.
// Used by Benchmarks/typing.py at the end of each run.
//
// Usage: ReadingReference [--texts FOLDER] WINDOW_ID [ROUNDS]
#include "Platform/X11/X11ScreenCapture.h"
#include "Screen/BandedReading.h"
#include "Screen/TextRecognizer.h"

#include <tesseract/capi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// Runs `read` once untimed, then `rounds` times; prints the medians and the characters read, and
// writes the text to `texts`/NAME.txt when a folder is given.
void measure(const char* name, int rounds, const std::string& texts, const std::function<std::string()>& read)
{
    const double firstBefore = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    read();
    const double first = clockMs(CLOCK_PROCESS_CPUTIME_ID) - firstBefore;
    std::vector<double> cpu, wall;
    std::string text;
    for (int round = 0; round < rounds; ++round) {
        const double cpuBefore = clockMs(CLOCK_PROCESS_CPUTIME_ID), wallBefore = clockMs(CLOCK_MONOTONIC);
        text = read();
        cpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore);
        wall.push_back(clockMs(CLOCK_MONOTONIC) - wallBefore);
    }
    std::printf("%s cpu_ms %.1f wall_ms %.1f characters %zu first_cpu_ms %.1f\n", name, median(cpu), median(wall), text.size(), first);
    std::fflush(stdout);
    if (!texts.empty())
        std::ofstream(texts + "/" + name + ".txt") << text;
}

// The picture, as the child reads it from its standard input: width, height, stride, format, bytes.
bool writePicture(int fd, const core::PixelBuffer& picture)
{
    const int header[4] = {picture.width, picture.height, picture.stride, int(picture.format)};
    const auto put = [fd](const void* data, std::size_t size) {
        for (auto* at = static_cast<const char*>(data); size > 0;) {
            const ssize_t written = ::write(fd, at, size);
            if (written <= 0)
                return false;
            at += written;
            size -= std::size_t(written);
        }
        return true;
    };
    return put(header, sizeof header) && put(picture.bytes.data(), std::size_t(picture.stride) * std::size_t(picture.height));
}

std::optional<core::PixelBuffer> readPicture(std::FILE* in)
{
    int header[4] = {};
    if (std::fread(header, sizeof header, 1, in) != 1 || header[0] <= 0 || header[1] <= 0 || header[2] < 4 * header[0])
        return std::nullopt;
    core::PixelBuffer picture{header[0], header[1], header[2], std::vector<std::uint8_t>(std::size_t(header[2]) * std::size_t(header[1])),
        core::PixelFormat(header[3])};
    if (std::fread(picture.bytes.data(), 1, picture.bytes.size(), in) != picture.bytes.size())
        return std::nullopt;
    return picture;
}

// The child's part: Tesseract's whole-page API on the picture given on standard input, the library
// loaded as it comes.
int readWithTesseract(int rounds, const std::string& texts)
{
    const auto picture = readPicture(stdin);
    if (!picture) {
        std::fprintf(stderr, "no picture on standard input\n");
        return 1;
    }
    void* library = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
    const auto bind = [library](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library ? ::dlsym(library, name) : nullptr);
        return function != nullptr;
    };
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIInit3) init = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPIGetUTF8Text) text = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    if (!(bind(create, "TessBaseAPICreate") && bind(init, "TessBaseAPIInit3") && bind(setImage, "TessBaseAPISetImage")
            && bind(text, "TessBaseAPIGetUTF8Text") && bind(deleteText, "TessDeleteText") && bind(end, "TessBaseAPIEnd"))) {
        std::fprintf(stderr, "no Tesseract\n");
        return 1;
    }
    TessBaseAPI* api = create();
    if (init(api, nullptr, "eng") != 0) {
        std::fprintf(stderr, "no English data\n");
        return 1;
    }
    measure("tesseract_api", rounds, texts, [&] {
        setImage(api, picture->bytes.data(), picture->width, picture->height, 4, picture->stride);
        char* read = text(api);
        std::string out = read ? read : "";
        deleteText(read);
        return out;
    });
    end(api);
    return 0;
}

// Starts this program again as the child that reads with Tesseract's own API, hands it the
// picture and waits for it; its line goes to the same output.
bool readWithTesseractApart(char* self, const core::PixelBuffer& picture, int rounds, const std::string& texts)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[1]);
    std::string roundsText = std::to_string(rounds), textsText = texts;
    char apart[] = "--tesseract-api";
    std::vector<char*> argv{self, apart, roundsText.data(), textsText.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[0]);
    const bool written = spawned == 0 && writePicture(pipe[1], picture);
    ::close(pipe[1]);
    int status = 0;
    if (spawned == 0)
        ::waitpid(child, &status, 0);
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    // The OpenMP runtime reads its limit when it loads, before main: started again with it set.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--tesseract-api") == 0)
        return readWithTesseract(std::max(1, std::atoi(argv[2])), argv[3]);
    std::string texts;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--texts") == 0) {
        texts = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--texts FOLDER] WINDOW_ID [ROUNDS]\n", argv[0]);
        return 2;
    }
    const auto window = quint64(std::strtoull(argv[first], nullptr, 0));
    const int rounds = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 3;
    platform::x11::X11ScreenCapture capture;
    const auto picture = capture.captureWindow(window);
    if (!picture || !picture->isValid()) {
        std::fprintf(stderr, "window %s could not be captured\n", argv[first]);
        return 1;
    }
    std::printf("picture %dx%d\n", picture->width, picture->height);
    std::fflush(stdout);
    if (!readWithTesseractApart(argv[0], *picture, rounds, texts)) {
        std::fprintf(stderr, "Tesseract's own API could not read the picture\n");
        return 1;
    }

    const auto recognizer = screen::makeTesseractRecognizer();
    screen::BandedReading reading;
    measure("reading_new_window", rounds, texts, [&] {
        reading = screen::BandedReading::read(*recognizer, *picture, nullptr);
        return reading.text;
    });
    std::printf("    bands %d, recognized %d, %s\n", reading.bands, reading.recognized, reading.whole ? "read whole" : "by band");
    const auto before = screen::BandedReading::read(*recognizer, withoutLastRows(*picture), nullptr);
    measure("reading_rows", rounds, "", [&] {
        reading = screen::BandedReading::read(*recognizer, *picture, before.memory.get());
        return reading.text;
    });
    std::printf("    bands %d, recognized %d, %s\n", reading.bands, reading.recognized, reading.whole ? "read whole" : "by band");
    return 0;
}
