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

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::testing {

// Keeps the event loop turning for a while, as the application's would.
inline void runFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Reads of the runs that wait while held. A held read goes by itself after a few seconds, so
// that one made on the main thread fails the test instead of hanging it.
class HeldReads {
public:
    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // Whether a held read had to go by itself.
    bool timedOut() const
    {
        const std::lock_guard lock(m_mutex);
        return m_timedOut;
    }
    // Any thread; the reads must be over before this goes.
    std::function<std::vector<spec::SuggestionRun>(const spec::Suggestions&)> reader()
    {
        return [this](const spec::Suggestions& store) {
            {
                std::unique_lock lock(m_mutex);
                if (!m_changed.wait_for(lock, std::chrono::seconds(3), [this] { return !m_held; }))
                    m_timedOut = true;
            }
            return store.runs();
        };
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_timedOut = false;
};

// The ideas model as the application makes it: the store in the data folder, a widget
// controller over the user's widgets, real agent settings over a machine whose agents the test
// installs, a fake clock, the fake session and idle inhibitor. Each test starts with no runs,
// no activity and no widgets.
class IdeasFixture : public widgets::testing::ControllerSetup {
public:
    // 2026-03-02 12:00 UTC.
    static constexpr std::int64_t noon = 1772452800000;
    static constexpr std::int64_t hour = 3600000;

protected:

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

    // Makes the model and waits until it has read the runs.
    app::SuggestionsModel& makeModel(std::chrono::milliseconds lookPeriod = std::chrono::milliseconds(300000))
    {
        if (!agents)
            agents = std::make_unique<SettingsUnderTest>(machine, std::nullopt);
        app::SuggestionsModel::Host host;
        host.now = [this] { return clock; };
        host.lookPeriod = lookPeriod;
        host.database = core::DataPaths::database();
        host.session = &session;
        host.inhibitor = keepAwake;
        host.readRuns = readRuns;
        model = std::make_unique<app::SuggestionsModel>(store, agents->settings, defaults, host);
        EXPECT_TRUE(testing::eventually([&] { return model->isLoaded(); })) << "the runs were never read";
        return *model;
    }

    // Does `step` and waits until a read of the runs asked for by it (or later) has applied.
    template <typename Step>
    ::testing::AssertionResult readAfter(Step step)
    {
        QSignalSpy read(model.get(), &app::SuggestionsModel::runsRead);
        step();
        if (!testing::eventually([&] { return read.count() > 0; }))
            return ::testing::AssertionFailure() << "the runs were not read";
        return ::testing::AssertionSuccess();
    }

    void reload() { ASSERT_TRUE(readAfter([&] { model->reloadRuns(); })); }

    // Dismisses the idea and waits for the answer: the failure, none on success.
    std::optional<std::string> dismissNow(const spec::Idea& idea, const std::string& run, const std::string& reason)
    {
        auto answer = std::make_shared<std::optional<std::optional<std::string>>>();
        model->dismiss(idea, run, reason, nullptr, [answer](std::optional<std::string> failure) { *answer = failure; });
        if (!testing::eventually([&] { return answer->has_value(); }))
            return "no answer";
        return **answer;
    }

    // Accepts the idea's draft and waits for the answer: the widget's id; throws the failure.
    std::string acceptNow(const spec::Idea& idea, const std::string& run)
    {
        auto answer = std::make_shared<std::optional<app::SuggestionsModel::Acceptance>>();
        model->accept(idea, run, *controller, nullptr, [answer](app::SuggestionsModel::Acceptance done) { *answer = done; });
        if (!testing::eventually([&] { return answer->has_value(); }))
            throw app::SuggestionsModel::Failure("no answer");
        if ((*answer)->failure)
            throw app::SuggestionsModel::Failure(*(*answer)->failure);
        return (*answer)->widget;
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
    platform::IdleInhibitor* keepAwake = &inhibitor;
    HeldReads held;
    // How the model reads the runs; the store's own read when empty.
    std::function<std::vector<spec::SuggestionRun>(const spec::Suggestions&)> readRuns;
    std::unique_ptr<app::SuggestionsModel> model;
};

} // namespace tessellon::testing
