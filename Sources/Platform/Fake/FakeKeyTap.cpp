// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeKeyTap.h"

namespace tessellon::platform {

GrabResult FakeKeyTap::grab(const spec::KeyCombo& combo)
{
    if (!m_supported)
        return GrabResult::unsupported;
    if (m_elsewhere.count(combo))
        return GrabResult::heldByAnotherProgram;
    m_grabbed.insert(combo);
    return GrabResult::grabbed;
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
    if (!m_grabbed.count(press.combo))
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
