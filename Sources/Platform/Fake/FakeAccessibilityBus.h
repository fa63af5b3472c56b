// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/AccessibilityBus.h"

namespace tessellon::platform {

// A bus that runs until the test says otherwise.
class FakeAccessibilityBus : public AccessibilityBus {
    Q_OBJECT

public:
    using AccessibilityBus::AccessibilityBus;

    bool isRunning() const override { return m_running; }

    // Test controls: the bus comes or goes; the switch is turned (the state stays, the signal goes).
    void setRunning(bool running)
    {
        m_running = running;
        emit changed();
    }
    void turnSwitch() { emit changed(); }

private:
    bool m_running = true;
};

} // namespace tessellon::platform
