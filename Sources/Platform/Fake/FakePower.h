// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Power.h"

namespace tessellon::platform {

// On mains and not low power until the test says otherwise.
class FakePower : public Power {
    Q_OBJECT

public:
    using Power::Power;

    bool onBattery() const override { return m_onBattery; }
    bool lowPower() const override { return m_lowPower; }

    // Test controls: report the change when the value differs.
    void setOnBattery(bool value)
    {
        if (m_onBattery != value)
            emit onBatteryChanged(m_onBattery = value);
    }
    void setLowPower(bool value)
    {
        if (m_lowPower != value)
            emit lowPowerChanged(m_lowPower = value);
    }

private:
    bool m_onBattery = false;
    bool m_lowPower = false;
};

} // namespace tessellon::platform
