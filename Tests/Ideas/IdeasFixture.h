// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/AgentMachine.h"
#include "TessellonCore/ActivityFixtures.h"
#include "WidgetController/ControllerSetup.h"

#include "IslandSpec/Suggestions.h"
#include "Platform/Fake/FakeIdleInhibitor.h"
#include "Platform/Fake/FakeSession.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/EventStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::testing {

// The ideas model as the application makes it: the store in the data folder, a widget
// controller over the user's widgets, real agent settings over a machine whose agents the test
// installs, a fake clock, the fake session and idle inhibitor. Each test starts with no runs,
// no activity and no widgets.
class IdeasFixture : public widgets::testing::ControllerSetup {
protected:
    // 2026-03-02 12:00 UTC.
    static constexpr std::int64_t noon = 1772452800000;
    static constexpr std::int64_t hour = 3600000;

    IdeasFixture() { clean(); }
    ~IdeasFixture() override
    {
        // Connections and chats go before the settings they were made from.
        model.reset();
        agents.reset();
        clean();
    }

    static void clean()
    {
        std::error_code ignored;
        std::filesystem::remove_all(core::DataPaths::suggestions(), ignored);
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(core::DataPaths::database().string() + suffix, ignored);
    }

    // Agent settings with `program` installed as an agent that runs the scripted peer (`flags`
    // for it), or as a program that only exits when `flags` is empty; `executable` serves the
    // tool server.
    void useAgent(const std::string& program, std::optional<std::string> flags, std::optional<std::string> executable)
    {
        if (flags)
            machine.installAgent(program, *flags);
        else
            machine.install(program);
        agents = std::make_unique<SettingsUnderTest>(machine, std::move(executable));
        agents->detect();
        agents->settings.setSelectedID(program);
        ASSERT_TRUE(agents->settings.selected());
    }

    app::AgentSettings& settings() { return agents->settings; }

    app::SuggestionsModel& makeModel(std::chrono::milliseconds lookPeriod = std::chrono::milliseconds(300000))
    {
        if (!agents)
            agents = std::make_unique<SettingsUnderTest>(machine, std::nullopt);
        app::SuggestionsModel::Host host;
        host.now = [this] { return clock; };
        host.lookPeriod = lookPeriod;
        host.database = core::DataPaths::database();
        host.session = &session;
        host.inhibitor = &inhibitor;
        model = std::make_unique<app::SuggestionsModel>(store, agents->settings, defaults, host);
        return *model;
    }

    std::string startRun(std::int64_t at) const { return store.startRun("Look.", at); }

    spec::Idea addIdea(const std::string& run, const std::string& name, std::int64_t added,
        spec::Idea::Status status = spec::Idea::Status::undecided) const
    {
        spec::Idea idea = store.add(spec::Idea(name, "You do it often", {"2026-03-01 09:00"}, "Mornings", "Does it"), run);
        idea.added = added;
        idea.status = status;
        store.update(idea, run);
        return idea;
    }

    // A stretch of use from `from` to `to` (ms since 1970) in the activity database.
    static void recordActivity(std::int64_t from, std::int64_t to)
    {
        core::DataPaths::prepare();
        core::EventStore events(core::DataPaths::database());
        events.append({activityEvent(from, core::Event::Kind::appActivate, "org.gnome.TextEditor", "Notes"),
            activityEvent(to, core::Event::Kind::recorderStop)});
    }

    // Makes the idea's file unwritable for anyone, root included: a folder in its place.
    void blockIdeaFile(const spec::Idea& idea, const std::string& run) const
    {
        const auto file = store.folder() / run / "ideas" / (idea.id + ".json");
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "blocked");
    }

    std::vector<std::string> userWidgets() const
    {
        std::vector<std::string> ids;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(core::DataPaths::widgets(), ignored))
            ids.push_back(entry.path().filename().string());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    AgentMachine machine;
    std::unique_ptr<SettingsUnderTest> agents;
    spec::Suggestions store{core::DataPaths::suggestions()};
    std::int64_t clock = noon;
    platform::FakeSession session;
    platform::FakeIdleInhibitor inhibitor;
    std::unique_ptr<app::SuggestionsModel> model;
};

} // namespace tessellon::testing
