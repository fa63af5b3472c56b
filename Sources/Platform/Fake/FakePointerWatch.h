// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ClickCounter.h"
#include "Platform/PointerWatch.h"

namespace tessellon::platform {

// Pointer events made by the test, reported at once on the calling thread while started.
class FakePointerWatch : public PointerWatch {
public:
    bool isSupported() const override { return m_supported; }
    bool start(Callback callback) override;
    void stop() override { m_callback = nullptr; }

    // Test controls. Times are ms on the test's own clock; click counts follow ClickCounter.
    void setSupported(bool supported) { m_supported = supported; }
    void move(QPoint point);
    void press(int button, qint64 timeMs);
    void scroll(double x, double y);

private:
    void report(PointerEvent event);

    bool m_supported = true;
    Callback m_callback;
    ClickCounter m_clicks;
    QPoint m_position;
};

} // namespace tessellon::platform
