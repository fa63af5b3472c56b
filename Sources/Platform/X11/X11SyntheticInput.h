// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/SyntheticInput.h"
#include "Platform/X11/X11Keymap.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessellon::platform {
class SyntheticAnnouncer;
}

namespace tessellon::platform::x11 {

class X11Connection;
class X11SharedConnection;

// XTest input. A character without a key on the layout gets a spare keycode just before its key;
// the spare used longest ago is taken, and only some time after its last key, so a client that
// reads its keyboard mapping late (terminals under load take hundreds of milliseconds) still sees
// the character we meant. Borrowed keycodes are given back at destruction, or earlier through
// giveBackKeycodes(), which a process ending on a signal calls from another thread.
// Connection: the shared one it is given (a shared one of its own without); the mapping notices
// our own remapping brings are dropped by its event thread. Threads: one caller at a time for
// typing and clicks (each waits for a round trip at its end); giveBackKeycodes() any thread.
// With an announcer, the round trip at the end of each input reads the server's time, and the
// announcer is told that our input ended then.
class X11SyntheticInput final : public SyntheticInput {
public:
    // A spare keycode is given a new character no sooner than this after its last key.
    static constexpr std::chrono::milliseconds reuseDelay{500};

    // `announcer` (optional) must outlive this object.
    explicit X11SyntheticInput(SyntheticAnnouncer* announcer = nullptr, std::shared_ptr<X11SharedConnection> shared = nullptr);
    ~X11SyntheticInput() override;

    bool isSupported() const override;
    bool typeText(const QString& text, QString* error = nullptr) override;
    bool pressKey(const spec::KeyCombo& combo, QString* error = nullptr) override;
    bool click(QPoint point, int button = 1, int count = 1, QString* error = nullptr) override;

    // Gives every borrowed keycode its empty mapping back, a little after its last key, and borrows
    // none from then on: characters without a key are then left out. Any thread; blocks for at most
    // reuseDelay and a round trip.
    void giveBackKeycodes();

private:
    bool mark(qint64 busyMs, QString* error);
    bool key(std::uint8_t keycode, bool press);
    bool typeKeysym(std::uint32_t keysym);
    std::optional<std::uint8_t> remap(std::uint32_t keysym);
    bool finish();
    std::optional<std::uint32_t> serverTime();

    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    SyntheticAnnouncer* m_announcer;
    qint64 m_markedUntil = 0; // ms since 1970: what the announcer holds as ours
    bool m_supported = false;
    X11Keymap m_keymap;
    std::vector<std::uint8_t> m_spares;
    // The borrowing, shared with giveBackKeycodes().
    std::mutex m_borrowing;
    bool m_givenBack = false;
    std::map<std::uint8_t, std::chrono::steady_clock::time_point> m_lastUse;
    std::map<std::uint8_t, std::uint32_t> m_assigned; // spare keycode → keysym it carries now
    // An unmapped window of ours whose property changes bring the server's time back.
    std::uint32_t m_clock = 0;
    std::uint64_t m_clockHandler = 0;
    std::mutex m_clockMutex;
    std::condition_variable m_clockTick;
    std::uint64_t m_clockAsked = 0;
    std::uint64_t m_clockHeard = 0;
    std::uint32_t m_clockTime = 0;
};

} // namespace tessellon::platform::x11
