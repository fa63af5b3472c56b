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

bool FakeKeyTap::press(const KeyPress& press, bool isRepeat)
{
    if (!m_supported || isRepeat)
        return false;
    if (m_listener)
        m_listener(press);
    if (!m_decider || !m_grabbed.count(press.combo))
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
