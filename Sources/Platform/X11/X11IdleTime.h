// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/IdleTime.h"

#include <memory>

namespace tessellon::platform::x11 {

class X11Connection;

// The screen-saver extension's time since the last user input.
class X11IdleTime final : public IdleTime {
public:
    X11IdleTime();
    ~X11IdleTime() override;

    bool isSupported() const override;
    std::optional<double> secondsSinceLastInput() const override;

private:
    std::unique_ptr<X11Connection> m_x;
    bool m_supported = false;
};

} // namespace tessellon::platform::x11
