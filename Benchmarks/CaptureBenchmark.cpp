// SPDX-License-Identifier: MIT
// A whole 1920×1080 display into a PixelBuffer, against a plain MIT-SHM GetImage of the same
// area on the same server in the same run. Needs a display ($DISPLAY), e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" Benchmarks/CaptureBenchmark
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ScreenCapture.h"

#include <benchmark/benchmark.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace tessellon::platform;

namespace {

constexpr int width = 1920, height = 1080;

// With `copyOut`, the pixels are also copied once into memory of our own: the least a capture into
// a caller's buffer can do, for reading the figures below.
void shmGetImage(benchmark::State& state, bool copyOut)
{
    x11::X11Connection x;
    if (!x.isOpen()) {
        state.SkipWithError("no display");
        return;
    }
    xcb_connection_t* c = x.get();
    const auto root = x.root();
    const int id = shmget(IPC_PRIVATE, std::size_t(width) * height * 4, IPC_CREAT | 0600);
    void* address = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    auto* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        state.SkipWithError("no shared memory with the server");
        return;
    }
    std::vector<std::uint8_t> copy(copyOut ? std::size_t(width) * height * 4 : 0);
    for (auto _ : state) {
        auto* reply = xcb_shm_get_image_reply(c,
            xcb_shm_get_image(c, root, 0, 0, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0), nullptr);
        if (!reply) {
            state.SkipWithError("GetImage failed");
            break;
        }
        if (copyOut) {
            std::memcpy(copy.data(), address, copy.size());
            benchmark::DoNotOptimize(copy.data());
        }
        benchmark::DoNotOptimize(static_cast<volatile std::uint8_t*>(address)[width * 4 * 500]);
        std::free(reply);
    }
    xcb_shm_detach(c, segment);
    shmdt(address);
}
void PlainShmGetImage(benchmark::State& state)
{
    shmGetImage(state, false);
}
BENCHMARK(PlainShmGetImage)->Unit(benchmark::kMillisecond);

void PlainShmGetImageAndCopy(benchmark::State& state)
{
    shmGetImage(state, true);
}
BENCHMARK(PlainShmGetImageAndCopy)->Unit(benchmark::kMillisecond);

// One capture of the display (or what the body does with it) per iteration.
void eachCapture(benchmark::State& state, const std::function<void(x11::X11ScreenCapture&)>& body)
{
    x11::X11ScreenCapture capture;
    if (!capture.isSupported()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        body(capture);
}

// The picture is dropped each time, as most callers do.
void CaptureDisplay(benchmark::State& state)
{
    eachCapture(state, [](x11::X11ScreenCapture& capture) {
        auto picture = capture.captureRegion(QRect(0, 0, width, height), false);
        benchmark::DoNotOptimize(picture);
    });
}
BENCHMARK(CaptureDisplay)->Unit(benchmark::kMillisecond);

// The same into one buffer kept from capture to capture, as a caller that captures repeatedly does.
void CaptureDisplayReusingBuffer(benchmark::State& state)
{
    tessellon::core::PixelBuffer picture;
    eachCapture(state, [&](x11::X11ScreenCapture& capture) {
        const bool captured = capture.captureRegionInto(QRect(0, 0, width, height), false, picture);
        benchmark::DoNotOptimize(captured);
        benchmark::DoNotOptimize(picture.bytes.data());
    });
}
BENCHMARK(CaptureDisplayReusingBuffer)->Unit(benchmark::kMillisecond);

// What a reader that takes RGBA only pays: the capture and a converted copy.
void CaptureDisplayAsRGBA(benchmark::State& state)
{
    eachCapture(state, [](x11::X11ScreenCapture& capture) {
        auto picture = capture.captureRegion(QRect(0, 0, width, height), false);
        auto converted = std::move(picture)->rgba();
        benchmark::DoNotOptimize(converted.bytes.data());
    });
}
BENCHMARK(CaptureDisplayAsRGBA)->Unit(benchmark::kMillisecond);

// The conversion alone, in place in memory of its own, for reading the figures above.
void ConvertPixelsOnly(benchmark::State& state)
{
    using tessellon::core::PixelFormat;
    tessellon::core::PixelBuffer picture{width, height, width * 4, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0x5a),
        PixelFormat::bgrx8};
    for (auto _ : state) {
        picture = std::move(picture).rgba();
        picture.format = PixelFormat::bgrx8; // converted again next time
        benchmark::DoNotOptimize(picture.bytes.data());
    }
}
BENCHMARK(ConvertPixelsOnly)->Unit(benchmark::kMillisecond);

} // namespace
