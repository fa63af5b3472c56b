// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/SingleInstance.h"

#include <QList>

namespace tessellon::platform {

// An instance that is claimed unless the test says another one runs.
class FakeSingleInstance : public SingleInstance {
    Q_OBJECT

public:
    using SingleInstance::SingleInstance;

    bool isSupported() const override { return true; }
    bool claim() override { return !m_otherRunning; }
    // Kept as the running instance would receive them.
    bool forward(const QStringList& arguments) override;

    // Test controls. launchAgain() acts as a later launch with these arguments.
    void setOtherRunning(bool running) { m_otherRunning = running; }
    void launchAgain(const QStringList& arguments) { emit activated(acceptedArguments(arguments)); }
    const QList<QStringList>& forwarded() const { return m_forwarded; }

private:
    bool m_otherRunning = false;
    QList<QStringList> m_forwarded;
};

} // namespace tessellon::platform
