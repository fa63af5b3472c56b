// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace tessellon::platform {

// The power source and the low-power setting. Without the system services this reads as on
// mains and not in low-power mode. Main thread only.
class Power : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True when the battery supplies the computer.
    virtual bool onBattery() const = 0;
    // True when the user chose the power-saving profile.
    virtual bool lowPower() const = 0;

signals:
    // Emitted after the value changed.
    void onBatteryChanged(bool onBattery);
    void lowPowerChanged(bool lowPower);
};

} // namespace tessellon::platform
