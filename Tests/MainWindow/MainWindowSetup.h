// SPDX-License-Identifier: MIT
#pragma once

#include "WidgetController/ControllerSetup.h"

#include "Tessellon/App/MainWindow/AppModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon::app::testing {

inline AppModel::Permissions permissions(bool accessibility, bool inputMonitoring, bool screenRecording)
{
    AppModel::Permissions made;
    made.accessibility = accessibility;
    made.inputMonitoring = inputMonitoring;
    made.screenRecording = screenRecording;
    return made;
}

inline AppModel::AppPermission appRow(const char* id, const char* name, const char* usedFor, bool recordsWebsites,
                                      AppModel::AppPermission::Status status, const char* hint = "")
{
    return {id, QString::fromUtf8(name), QString::fromUtf8(usedFor), recordsWebsites, status, QString::fromUtf8(hint)};
}

// Keeps what the model hands the recorder; `setOn` counts and, like the real one, ignores an
// unchanged value.
class FakeRecorder final : public RecorderLink {
public:
    bool isOn() const override { return on; }
    void setOn(bool value) override
    {
        ++setOnCalls;
        on = value;
    }
    void setPrivateBundles(const std::set<std::string>& ids) override { bundles = ids; }
    void setPrivateSites(const std::vector<std::string>& hosts) override { sites = hosts; }
    std::optional<QString> lastWriteError() const override { return writeError; }
    std::int64_t eventsThisSession() const override { return events; }

    bool on = true;
    int setOnCalls = 0;
    std::optional<std::set<std::string>> bundles;
    std::optional<std::vector<std::string>> sites;
    std::optional<QString> writeError;
    std::int64_t events = 0;
};

// A widget controller on a plain island model, a recorder stand-in and the main window's model.
class MainWindowSetup : public widgets::testing::ControllerSetup {
protected:
    MainWindowSetup() { make(); }

    AppModel& model()
    {
        if (!app)
            app = std::make_unique<AppModel>(defaults, recorder, *controller, defaultApps);
        return *app;
    }
    // Lets queued calls and deferred deletions run.
    static void settle(int milliseconds = 0)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (clock.elapsed() < milliseconds);
    }

    QStringList defaultApps{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("signal-desktop")};
    FakeRecorder recorder;
    std::unique_ptr<AppModel> app;
};

} // namespace tessellon::app::testing
