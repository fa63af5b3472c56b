// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/IdleTime.h"

namespace tessellon::platform {

// Idle time moved by the test.
class FakeIdleTime : public IdleTime {
public:
    bool isSupported() const override { return m_supported; }
    std::optional<double> secondsSinceLastInput() const override;

    // Test controls.
    void setSupported(bool supported) { m_supported = supported; }
    void advanceIdle(double seconds) { m_idle += seconds; }
    // The user touched a key or the pointer.
    void touch() { m_idle = 0; }

private:
    bool m_supported = true;
    double m_idle = 0;
};

} // namespace tessellon::platform
