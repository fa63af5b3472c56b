// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Session.h"

#include <array>

namespace tessellon::platform {

// Reasons set by the test, every one supported.
class FakeSession : public Session {
    Q_OBJECT

public:
    using Session::Session;

    bool isSupported(Reason) const override { return true; }
    bool holds(Reason reason) const override { return m_holds[size_t(reason)]; }

    // Test control: reports the change when the value differs.
    void set(Reason reason, bool holds)
    {
        if (m_holds[size_t(reason)] == holds)
            return;
        m_holds[size_t(reason)] = holds;
        emit changed(reason, holds);
    }

private:
    std::array<bool, 4> m_holds{};
};

} // namespace tessellon::platform
