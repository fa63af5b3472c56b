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
    if (isRepeat || !m_decider || !m_grabbed.count(press.combo))
        return false;
    const auto started = std::chrono::steady_clock::now();
    bool swallow = false;
    try {
        swallow = m_decider(press);
    } catch (...) {
        return false;
    }
    return swallow && std::chrono::steady_clock::now() - started <= m_timeout;
}

} // namespace tessellon::platform

#include "moc_FakeKeyTap.cpp"
