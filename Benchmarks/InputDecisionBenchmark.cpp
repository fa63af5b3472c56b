// SPDX-License-Identifier: MIT
// The work done per input event before anything leaves the event thread: a key press turned
// into a combo and checked against the grabbed shortcuts, and a pointer event decoded and handed
// to a callback that tests it against a zone, as the island's pointer watch does.
#include "Platform/ClickCounter.h"
#include "Platform/X11/X11KeyDecoder.h"
#include "Platform/X11/X11KeySymbols.h"
#include "Platform/X11/X11PointerWatch.h"

#include <benchmark/benchmark.h>

#include <QRect>

#include <atomic>
#include <functional>
#include <unordered_set>

using namespace tessellon::platform;
using tessellon::spec::KeyCombo;

namespace {

// A US layout's letters and modifiers on their usual evdev keycodes.
x11::X11Keymap usKeymap()
{
    std::vector<std::array<std::uint32_t, 2>> symbols(248);
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int rowStart[] = {24, 38, 52};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; rows[r][i]; ++i)
            symbols[std::size_t(rowStart[r] + i - 8)] = {std::uint32_t(rows[r][i]), std::uint32_t(rows[r][i] - 32)};
    }
    symbols[50 - 8] = {0xffe1, 0};  // Shift_L
    symbols[37 - 8] = {0xffe3, 0};  // Control_L
    symbols[64 - 8] = {0xffe9, 0};  // Alt_L
    symbols[133 - 8] = {0xffeb, 0}; // Super_L
    std::array<std::vector<std::uint8_t>, 8> modifiers;
    modifiers[0] = {50};
    modifiers[2] = {37};
    modifiers[3] = {64};
    modifiers[6] = {133};
    x11::X11Keymap keymap;
    keymap.assign(8, symbols, modifiers);
    return keymap;
}

void KeyTapDecision(benchmark::State& state)
{
    x11::X11KeyDecoder decoder;
    decoder.keymap = usKeymap();
    decoder.xtestDevices = {4};
    std::unordered_set<KeyCombo> grabbed;
    for (const char* text : {"cmd+k", "ctrl+shift+p", "opt+space", "cmd+left", "cmd+right"})
        grabbed.insert(*KeyCombo::parse(text));
    const std::uint8_t keys[] = {45, 38, 24, 57, 40};
    std::size_t i = 0;
    qint64 time = 0;
    bool isRepeat = false;
    for (auto _ : state) {
        const auto keycode = keys[i++ % 5];
        // The raw press the listener hears, then the grabbed press the decider would be asked about.
        auto heard = decoder.rawPress(keycode, 4, ++time);
        benchmark::DoNotOptimize(heard);
        auto press = decoder.grabbedPress(keycode, 0x44, time, &isRepeat);
        const bool ours = !isRepeat && press.isKnown && grabbed.count(press.combo) > 0;
        benchmark::DoNotOptimize(ours);
        decoder.rawRelease(keycode);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KeyTapDecision);

void PointerCallback(benchmark::State& state)
{
    ClickCounter clicks;
    const QRect zone(800, 0, 320, 80);
    std::atomic<int> inside = 0;
    const std::function<void(const PointerEvent&)> callback = [&](const PointerEvent& e) {
        if (zone.contains(e.position))
            inside.fetch_add(1, std::memory_order_relaxed);
    };
    std::uint32_t time = 0;
    int i = 0;
    for (auto _ : state) {
        const QPoint at(700 + (i % 300), 40);
        callback(x11::X11PointerWatch::decodeButton(1 + (i++ % 5), time += 150, at, clicks));
    }
    benchmark::DoNotOptimize(inside.load());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PointerCallback);

} // namespace
