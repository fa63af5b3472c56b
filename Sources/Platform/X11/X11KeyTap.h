// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyTap.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessellon::platform::x11 {

class X11Connection;
class X11KeyDecoder;

// Raw key events of every keyboard for the listener, and the keyboards' own key events for the
// server's auto-repeats, which raw events leave out; passive asynchronous grabs for the combos
// that act: the server hands a grabbed press to us alone and never freezes the keyboard for it,
// so no key of another program waits for this one, stopped or busy.
// Connection: one of its own with its own event thread: every key of the session comes through
// it, so nothing else may wait in front of it. Listeners and the decider run on that thread.
class X11KeyTap final : public KeyTap {
    Q_OBJECT

public:
    explicit X11KeyTap(QObject* parent = nullptr);
    ~X11KeyTap() override;

    bool isSupported() const override;
    void setListener(Listener listener) override;
    int addListener(Listener listener) override;
    void removeListener(int id) override;
    void setDecider(Decider decider) override;
    GrabResult grab(const spec::KeyCombo& combo, quint64 window = 0) override;
    void ungrab(const spec::KeyCombo& combo) override;
    void settle() override;
    void resumeListening() override;

    // The devices whose keys are heard now: every device with keys but the masters.
    std::vector<std::uint16_t> keyboards() const;
    // The server's repeat delay as last read, none before the repeat watch read it.
    std::optional<std::chrono::milliseconds> repeatDelay() const;

private:
    struct Grab {
        spec::KeyCombo combo;
        std::uint8_t keycode = 0; // 0: the layout has no key for it now, nothing is grabbed
        std::uint16_t mask = 0;
        std::uint16_t numLock = 0; // the Num Lock bit it was grabbed with too
        std::uint32_t window = 0;  // where it is grabbed: 0 for everywhere (the root)
    };
    // Under m_mutex: takes the combo's key in the keymap as it is now, all variants or none.
    GrabResult place(Grab& grab);
    // Under m_mutex: gives back what place took.
    void unplace(Grab& grab);
    // Reads the keymap and the layout group in use, and moves every grab to the key that types
    // its symbol now (X11Keymap::shortcutKeycodeOf: a letter the group lacks stays on the Latin
    // group's key): a layout switch leaves no grab on a key that no longer means it.
    void followKeymap();
    // Symbols (two levels) per keycode from `min`: of the layout group in use, of the first group,
    // and of the first Latin group (empty when there is none).
    struct Groups {
        std::uint8_t min = 8;
        std::vector<std::array<std::uint32_t, 2>> inUse, first, latin;
    };
    // Read with the keyboard extension; none without it (the core mapping's first group is used then).
    std::optional<Groups> groupSymbols();

    void listenToKeyboards();
    // Under m_repeatMutex: selects every keyboard's raw key events, and its device key presses
    // while repeats are listened to.
    void selectKeyEvents();
    // The repeat watch's thread: reads the server's repeat controls on m_controls, opened at first.
    void readRepeatControls();
    void keyDown(std::uint8_t keycode);
    void keyUp(std::uint8_t keycode);
    void repeatsDue();
    // The repeat watch's thread: the held presses go to the listeners once the wait is over.
    void holdDue();
    void controlsChanged();
    void handle(void* event);
    // Tells the listeners of the press that `decode` makes under the lock.
    void hear(const std::function<KeyPress()>& decode);
    struct Listeners;
    // With m_listenerCall held.
    static void tell(const Listeners& listeners, const std::vector<KeyPress>& presses);
    void decide(std::uint8_t keycode, std::uint16_t state, std::uint32_t time);
    void watch();

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11KeyDecoder> m_decoder;
    std::optional<std::uint8_t> m_inputOpcode;
    // The listeners as a key finds them: replaced whole on every change, so a key takes them by
    // one shared pointer instead of copying each function.
    struct Listeners {
        Listener main;
        std::vector<std::pair<int, Listener>> others;
    };

    mutable std::mutex m_mutex; // decoder's keymap, grabs, listeners, decider
    std::shared_ptr<const Listeners> m_listeners = std::make_shared<const Listeners>();
    int m_nextListener = 1;
    std::mutex m_listenerCall; // held while listeners run, so removeListener waits for them
    // Presses heard since a decision gave a window of ours the keyboard, until resumeListening.
    // Under m_mutex.
    bool m_holding = false;
    qint64 m_holdingSince = 0;
    std::vector<KeyPress> m_heldPresses;
    std::shared_ptr<Decider> m_decider;
    std::map<std::pair<std::uint16_t, std::uint16_t>, Grab> m_grabs; // by internal code and modifier mask
    std::vector<std::uint16_t> m_keyboards;

    // The server's auto-repeats come only as device key presses, and the server sends most
    // presses' device event apart from their raw event: heard always, they woke the event thread
    // twice for most keys. They are listened to once a key that repeats has been held for half
    // the server's repeat delay (the repeat watch's timer) until every key is up. The delay
    // is read, and followed, with the keyboard extension on a connection of the watch's own (so
    // are the keymap and the layout group in use, which the grabs follow):
    // m_x stays out of that extension, so its grabs and grabbed presses stay the core protocol's.
    // Without it, or without the timer, repeats are listened to always.
    std::unique_ptr<X11Connection> m_controls;
    std::optional<std::uint8_t> m_xkbEvent;
    mutable std::mutex m_repeatMutex; // the fields below but m_down, and each selection of key events
    bool m_repeatsKnown = false;
    bool m_repeatsOn = true;
    std::chrono::milliseconds m_repeatWait{};
    std::chrono::milliseconds m_repeatDelay{};
    std::array<std::uint8_t, 32> m_repeatingKeys{}; // the server's bit per key that repeats
    bool m_hearingRepeats = true;
    int m_keysDown = 0;
    int m_repeatingDown = 0; // of those, keys that repeat
    int m_repeatTimer = -1;
    // Event thread only, per key: 0 up, 1 down and counted in m_repeatingDown, 2 down otherwise.
    std::array<std::uint8_t, 256> m_down{};

    // Wakes the repeat watch to read the keymap again after the core mapping changed.
    int m_keymapTimer = -1;
    std::mutex m_keymapMutex; // one reading of the keymap at a time
    // Wakes the repeat watch to end it.
    int m_stopTimer = -1;
    // Wakes it when presses held after a move of the keyboard have waited long enough.
    int m_holdTimer = -1;
    std::thread m_watch;
};

} // namespace tessellon::platform::x11
