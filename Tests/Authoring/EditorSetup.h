// SPDX-License-Identifier: MIT
#pragma once

#include "../Tessellon/AgentMachine.h"
#include "../WidgetController/ControllerSetup.h"
#include "Pictures.h"

#include "Platform/Fake/FakeFileManager.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/Authoring/EditorWorkplace.h"
#include "Tessellon/App/Authoring/WidgetEditor.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/Widgets/Controller/WidgetEditing.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "TessellonCore/DataPaths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::app::testing {

// The editor page of one widget over a real controller, runtime and widget folders, with the
// application model, an editor chat on real agent settings (no agent unless a test installs one)
// and the Trash of the private home.
class EditorSetup : public widgets::testing::ControllerSetup {
protected:
    // The recorder is not part of the editor: it stays off.
    class NoRecorder final : public RecorderLink {
    public:
        bool isOn() const override { return false; }
        void setOn(bool) override {}
        void setPrivateBundles(const std::set<std::string>&) override {}
        void setPrivateSites(const std::vector<std::string>&) override {}
        std::optional<QString> lastWriteError() const override { return std::nullopt; }
        std::int64_t eventsThisSession() const override { return 0; }
    };

    void TearDown() override
    {
        page.reset();
        chat.reset();
        app.reset();
    }

    WidgetEditor& open(const std::string& id)
    {
        if (!controller)
            make();
        if (!app)
            app = std::make_unique<AppModel>(defaults, recorder, *controller, QStringList{});
        if (!agents) {
            agents = std::make_unique<tessellon::testing::SettingsUnderTest>(machine);
            agents->detect();
        }
        if (!chat)
            chat = std::make_unique<WidgetChat>(id,
                std::make_unique<EditorWorkplace>(id, controller->folders(), controller->runtime()), agents->settings,
                WidgetChat::editorContext());
        page.reset();
        WidgetEditor::Parts parts{images, widths, &agents->settings, nullptr, &files, QImage(), moveToTrash};
        page = std::make_unique<WidgetEditor>(*app, *controller, *chat, id, std::move(parts));
        page->resize(1280, 1400);
        page->show();
        settle();
        return *page;
    }

    static void settle(int milliseconds = 30)
    {
        runEventsUntil([] { return false; }, milliseconds);
    }

    static bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000)
    {
        return runEventsUntil(done, milliseconds);
    }

    // Runs the event loop, asleep between events, until `done` holds or the time is up; whether it
    // held. What the tests wait for comes with an event (a child's output or exit, a worker's
    // result, the window system's answer), after which it is looked at again; a timer set to the
    // time left wakes the last wait.
    static bool runEventsUntil(const std::function<bool()>& done, int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
        QTimer timeUp;
        timeUp.setSingleShot(true);
        timeUp.setTimerType(Qt::PreciseTimer);
        while (!done()) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return false;
            timeUp.start(int(left));
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    std::filesystem::path shippedWidget(const std::string& id, const std::string& json)
    {
        const auto folder = home / "shipped/library" / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "widget.json", std::ios::binary) << json;
        return folder;
    }

    // Rewrites the user's widget.json and lets the runtime see it, as the folder watch does.
    void rewrite(const std::string& id, const std::string& json)
    {
        std::ofstream(core::DataPaths::widgets() / id / "widget.json", std::ios::binary | std::ios::trunc) << json;
        runtime().reloadIfChanged(true);
    }

    std::string storedText(const std::string& id) { return widgets::testing::readText(core::DataPaths::widgets() / id / "widget.json"); }
    std::optional<spec::WidgetSpec> loaded(const std::string& id) { return widgets::WidgetEditing(*controller).spec(id); }
    static std::filesystem::path trash()
    {
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        return (data.isEmpty() ? std::filesystem::path(qgetenv("HOME").toStdString()) / ".local/share"
                               : std::filesystem::path(data.toStdString())) / "Trash/files";
    }

    tessellon::testing::AgentMachine machine;
    std::unique_ptr<tessellon::testing::SettingsUnderTest> agents;
    NoRecorder recorder;
    std::unique_ptr<AppModel> app;
    ImageStore images;
    spec::WidgetFolders::MoveToTrash moveToTrash; // the real Trash unless a test replaces it
    platform::FakeFileManager files;
    std::unique_ptr<WidgetChat> chat;
    std::unique_ptr<WidgetEditor> page;
};

} // namespace tessellon::app::testing
