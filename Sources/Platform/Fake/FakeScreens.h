// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Screens.h"

namespace tessellon::platform {

// Displays set by the test.
class FakeScreens : public Screens {
    Q_OBJECT

public:
    using Screens::Screens;

    bool isSupported() const override { return m_supported; }
    QList<Display> displays() const override { return m_supported ? m_displays : QList<Display>{}; }
    std::optional<QPoint> pointerPosition() const override;

    // Test controls; each change is announced as the real screens would.
    void setSupported(bool supported) { m_supported = supported; }
    void setDisplays(QList<Display> displays);
    void movePointer(QPoint point) { m_pointer = point; }

private:
    bool m_supported = true;
    QList<Display> m_displays;
    std::optional<QPoint> m_pointer;
};

} // namespace tessellon::platform
