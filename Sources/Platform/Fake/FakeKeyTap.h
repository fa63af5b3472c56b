// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/KeyTap.h"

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
    GrabResult grab(const spec::KeyCombo& combo) override;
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

private:
    bool m_supported = true;
    Listener m_listener;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
    Decider m_decider;
    quint64 m_focus = 0;
    std::unordered_set<spec::KeyCombo> m_grabbed;
    std::unordered_set<spec::KeyCombo> m_elsewhere;
};

} // namespace tessellon::platform
