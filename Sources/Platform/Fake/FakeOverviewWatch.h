// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/OverviewWatch.h"

namespace tessellon::platform {

// An overview that opens and closes when the test says.
class FakeOverviewWatch final : public OverviewWatch {
    Q_OBJECT

public:
    using OverviewWatch::OverviewWatch;

    bool isOpen() const override { return m_open; }

    // Test control.
    void setOpen(bool open)
    {
        if (open == m_open)
            return;
        m_open = open;
        emit changed();
    }

private:
    bool m_open = false;
};

} // namespace tessellon::platform
