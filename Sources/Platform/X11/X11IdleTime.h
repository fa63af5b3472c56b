// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/IdleTime.h"

#include <memory>

namespace tessellon::platform::x11 {

class X11Connection;
class X11SharedConnection;

// The screen-saver extension's time since the last user input.
// Connection: the shared one it is given (a shared one of its own without). Threads: any;
// secondsSinceLastInput() is one round trip on the shared connection.
class X11IdleTime final : public IdleTime {
public:
    explicit X11IdleTime(std::shared_ptr<X11SharedConnection> shared = nullptr);
    ~X11IdleTime() override;

    bool isSupported() const override;
    std::optional<double> secondsSinceLastInput() const override;

private:
    std::shared_ptr<X11SharedConnection> m_shared;
    X11Connection* m_x;
    bool m_supported = false;
};

} // namespace tessellon::platform::x11
