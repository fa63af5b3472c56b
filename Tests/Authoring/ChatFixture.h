// SPDX-License-Identifier: MIT
#pragma once

#include "../Tessellon/AgentMachine.h"
#include "Printers.h"
#include "../WidgetRuntime/RuntimeFixture.h"
#include "Tessellon/App/Authoring/EditorWorkplace.h"
#include "Tessellon/App/Authoring/WidgetChat.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessellon::testing {

// An editor chat as the application makes it: real agent settings that find the scripted peer
// agent installed as "gemini", a runtime over a shipped folder and the user's widgets folder, and
// the chat working through them. Every published transcript is kept in order.
class ChatFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            installedPeers();
        } catch (const std::exception& error) {
            s_problem = error.what();
        }
    }

    void SetUp() override
    {
        if (!s_problem.empty())
            GTEST_SKIP() << "the protocol peers are not installed: " << s_problem;
        machine.installAgent("gemini", "");
        under = std::make_unique<SettingsUnderTest>(machine);
        under->detect();
        settings().setSelectedID("gemini");
        ASSERT_TRUE(settings().selected());

        folders.readOnly = {machine.folder() / "shipped"};
        folders.user = machine.folder() / "user";
        std::filesystem::create_directories(folders.user);
        write(folders.readOnly.front() / "timer", R"({"id": "timer", "name": "Timer", "initial": "idle",
            "states": {"idle": {"compact": {"leading": {"symbol": "timer"}}}}})");
        runtime = std::make_unique<widgets::WidgetRuntime>(model, std::make_unique<widgets::testing::FakeScheduler>());
        host.attach(*runtime);
        host.roots = [this] { return std::vector<std::filesystem::path>{folders.readOnly.front(), folders.user}; };
        host.onReload = [this] { ++reloads; };
        runtime->reloadIfChanged(true);
        reloads = 0;
    }

    void TearDown() override
    {
        // Connections go before the settings and the runtime they were made from.
        chats.clear();
    }

    static void write(const std::filesystem::path& folder, const std::string& json)
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "widget.json", std::ios::binary | std::ios::trunc) << json;
    }

    app::AgentSettings& settings() { return under->settings; }

    // An editor chat of the widget, watched from its first change on.
    app::WidgetChat& editorChat(const std::string& id = "timer")
    {
        return watch(std::make_unique<app::WidgetChat>(id, std::make_unique<app::EditorWorkplace>(id, folders, *runtime),
            settings(), app::WidgetChat::editorContext()));
    }

    app::WidgetChat& watch(std::unique_ptr<app::WidgetChat> chat)
    {
        app::WidgetChat& made = *chat;
        QObject::connect(&made, &app::WidgetChat::conversationChanged, &made,
            [this, &made] { published.push_back(made.conversation()); });
        chats.push_back(std::move(chat));
        return made;
    }

    static bool idle(const app::WidgetChat& chat) { return !chat.conversation().isWorking(); }

    // Waits until the chat's last turn has ended.
    static bool settleTurn(const app::WidgetChat& chat)
    {
        return eventually([&] { return idle(chat); });
    }

    // The texts of the prompts the agent received, in order.
    std::vector<std::string> prompts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : machine.wire("gemini")) {
            const auto* method = message["method"];
            if (!method || !method->string() || *method->string() != "session/prompt")
                continue;
            const auto* blocks = (*message["params"])["prompt"];
            const auto* first = blocks && blocks->array() && !blocks->array()->empty() ? &blocks->array()->front() : nullptr;
            const auto* text = first ? (*first)["text"] : nullptr;
            texts.push_back(text && text->string() ? *text->string() : std::string());
        }
        return texts;
    }

    // The "cwd" of every session the agent opened.
    std::vector<std::string> sessionFolders() const
    {
        std::vector<std::string> folderList;
        for (const auto& message : machine.wire("gemini")) {
            const auto* method = message["method"];
            if (method && method->string() && *method->string() == "session/new")
                folderList.push_back(*(*message["params"])["cwd"]->string());
        }
        return folderList;
    }

    inline static std::string s_problem;

    AgentMachine machine;
    std::unique_ptr<SettingsUnderTest> under;
    spec::WidgetFolders folders;
    widgets::testing::FixedMeasurer measurer;
    app::GlyphWidths widths{measurer};
    app::IslandModel model{nullptr, widths};
    tessellon::testing::RuntimeHostStub host;
    std::unique_ptr<widgets::WidgetRuntime> runtime;
    int reloads = 0;
    std::vector<agents::Conversation> published;
    std::vector<std::unique_ptr<app::WidgetChat>> chats;
};

} // namespace tessellon::testing
