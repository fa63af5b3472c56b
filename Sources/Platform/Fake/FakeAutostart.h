// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Autostart.h"

#include <atomic>

namespace tessellon::platform {

// A switch in memory that can be told to refuse changes.
class FakeAutostart : public Autostart {
    Q_OBJECT

public:
    using Autostart::Autostart;

    bool isSupported() const override { return true; }
    bool isEnabled() const override { return m_enabled; }
    bool setEnabled(bool enabled, QString* error = nullptr) override
    {
        if (m_refusal.isEmpty()) {
            m_enabled = enabled;
            return true;
        }
        if (error)
            *error = m_refusal;
        return false;
    }

    // Test controls: a non-empty refusal makes every change fail with it.
    void setRefusal(QString refusal) { m_refusal = std::move(refusal); }
    void setEnabledOutside(bool enabled) { m_enabled = enabled; }

private:
    // Changed and read on the login item's worker too.
    std::atomic<bool> m_enabled = false;
    QString m_refusal;
};

} // namespace tessellon::platform
