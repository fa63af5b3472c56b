// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeKeyTap.h"

namespace tessellon::platform {

GrabResult FakeKeyTap::grab(const spec::KeyCombo& combo, quint64 window)
{
    if (!m_supported)
        return GrabResult::unsupported;
    // Only the root is shared with other programs.
    if (window == 0 && m_elsewhere.count(combo))
        return GrabResult::heldByAnotherProgram;
    m_grabbed.insert_or_assign(combo, window);
    return GrabResult::grabbed;
}

std::optional<quint64> FakeKeyTap::grabbedOn(const spec::KeyCombo& combo) const
{
    const auto found = m_grabbed.find(combo);
    if (found == m_grabbed.end())
        return std::nullopt;
    return found->second;
}

int FakeKeyTap::addListener(Listener listener)
{
    m_listeners.emplace_back(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void FakeKeyTap::removeListener(int id)
{
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

bool FakeKeyTap::press(const KeyPress& pressed, bool isRepeat)
{
    if (!m_supported)
        return false;
    KeyPress press = pressed;
    press.isRepeat = isRepeat;
    if (m_listener)
        m_listener(press);
    for (const auto& entry : std::vector(m_listeners))
        entry.second(press);
    const auto grabbed = m_grabbed.find(press.combo);
    if (grabbed == m_grabbed.end() || (grabbed->second != 0 && grabbed->second != m_keyboard))
        return false;
    if (isRepeat || !m_decider)
        return true;
    try {
        const auto decision = m_decider(press);
        if (decision.focusWindow != 0)
            m_focus = decision.focusWindow;
    } catch (...) {
    }
    return true;
}

} // namespace tessellon::platform

#include "moc_FakeKeyTap.cpp"
