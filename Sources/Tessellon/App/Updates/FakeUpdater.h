// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Updates/Updater.h"

#include <optional>
#include <vector>

namespace tessellon::app {

// An updater for tests of what sits above it: it does nothing by itself; the test plays the
// course of a check through the controls below, and sees how the replies were answered.
class FakeUpdater final : public Updater {
public:
    explicit FakeUpdater(Kind kind = Kind::selfInstalled)
        : m_kind(kind)
    {
    }

    Kind kind() const override { return m_kind; }
    std::optional<QString> start(UpdaterDriver& driver) override;
    bool canCheckForUpdates() const override { return m_driver && canCheck; }
    void checkForUpdates() override;

    // Test controls.
    std::optional<QString> startError;
    bool canCheck = true;
    int userChecks = 0;
    std::vector<UpdateChoice> answers; // every reply's answer, in order
    bool started() const { return m_driver != nullptr; }
    UpdaterDriver& driver() { return *m_driver; }
    // Reports a found update with a reply that records its answer.
    void find(const QString& version, const QString& notes, UpdateStage stage);
    void ready();
    UpdateReply reply();

private:
    Kind m_kind;
    UpdaterDriver* m_driver = nullptr;
};

} // namespace tessellon::app
