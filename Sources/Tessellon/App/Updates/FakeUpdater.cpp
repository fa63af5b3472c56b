// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/FakeUpdater.h"

namespace tessellon::app {

std::optional<QString> FakeUpdater::start(UpdaterDriver& driver)
{
    if (startError)
        return startError;
    m_driver = &driver;
    return std::nullopt;
}

void FakeUpdater::checkForUpdates()
{
    ++userChecks;
    m_driver->userCheckStarted();
}

UpdateReply FakeUpdater::reply()
{
    return [this](UpdateChoice choice) {
        answers.push_back(choice);
        // The dismissal reaches the driver as a real updater's does.
        if (choice == UpdateChoice::dismiss)
            m_driver->dismissed();
    };
}

void FakeUpdater::find(const QString& version, const QString& notes, UpdateStage stage)
{
    m_driver->updateFound({version, notes}, stage, reply());
}

void FakeUpdater::ready()
{
    m_driver->readyToInstall(reply());
}

} // namespace tessellon::app
