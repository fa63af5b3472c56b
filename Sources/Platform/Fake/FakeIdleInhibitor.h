// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/IdleInhibitor.h"

#include <QStringList>

#include <memory>

namespace tessellon::platform {

// Counts the holds that live; the test reads them.
class FakeIdleInhibitor : public IdleInhibitor {
public:
    bool isSupported() const override { return true; }
    std::unique_ptr<Hold> hold(const QString& why) override
    {
        m_reasons << why;
        return std::make_unique<CountedHold>(m_held);
    }

    // Test controls: the holds alive now, and every reason asked for so far.
    int held() const { return *m_held; }
    const QStringList& reasons() const { return m_reasons; }

private:
    class CountedHold : public Hold {
    public:
        explicit CountedHold(std::shared_ptr<int> held) : m_held(std::move(held)) { ++*m_held; }
        ~CountedHold() override { --*m_held; }

    private:
        std::shared_ptr<int> m_held;
    };

    std::shared_ptr<int> m_held = std::make_shared<int>(0);
    QStringList m_reasons;
};

} // namespace tessellon::platform
