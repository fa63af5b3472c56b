// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyTap.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessellon::platform {

// Key presses made by the test. A press of a grabbed combo asks the decider at once and, as with
// the real tap's asynchronous grabs, never reaches the window in front, whatever it answers.
class FakeKeyTap : public KeyTap {
    Q_OBJECT

public:
    using KeyTap::KeyTap;

    bool isSupported() const override { return m_supported; }
    void setListener(Listener listener) override { m_listener = std::move(listener); }
    int addListener(Listener listener) override;
    void removeListener(int id) override;
    void setDecider(Decider decider) override { m_decider = std::move(decider); }
    GrabResult grab(const spec::KeyCombo& combo, quint64 window = 0) override;
    void ungrab(const spec::KeyCombo& combo) override { m_grabbed.erase(combo); }

    // Test controls.
    void setSupported(bool supported) { m_supported = supported; }
    // Another program owns this combo from now on.
    void holdElsewhere(const spec::KeyCombo& combo) { m_elsewhere.insert(combo); }
    // The user presses a key; true when it was grabbed (kept from the window in front). A repeat
    // of a held key reaches the listeners as one (isRepeat), never the decider.
    bool press(const KeyPress& press, bool isRepeat = false);
    // The window the last decision gave the keyboard to; 0 when none did.
    quint64 focusWindow() const { return m_focus; }
    // The window that has the keyboard: a combo taken on a window is taken only while it has it.
    void setKeyboardWindow(quint64 window) { m_keyboard = window; }
    // Where the combo is taken: 0 everywhere; none when it is not taken.
    std::optional<quint64> grabbedOn(const spec::KeyCombo& combo) const;

private:
    bool m_supported = true;
    Listener m_listener;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
    Decider m_decider;
    quint64 m_focus = 0;
    quint64 m_keyboard = 0;
    std::unordered_map<spec::KeyCombo, quint64> m_grabbed;
    std::unordered_set<spec::KeyCombo> m_elsewhere;
};

} // namespace tessellon::platform
