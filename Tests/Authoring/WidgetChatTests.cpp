// SPDX-License-Identifier: MIT
#include "ChatFixture.h"

#include <chrono>
#include <future>
#include <thread>

#include <csignal>
#include <cerrno>

namespace tessellon::testing {
namespace {

using agents::Conversation;
using Role = Conversation::Message::Role;
using Status = Conversation::Message::Status;
using app::WidgetChat;

Conversation::Message user(const std::string& text)
{
    return {Role::User, text, std::nullopt, Status::Done, std::nullopt};
}

Conversation::Message agent(const std::string& text, Status status = Status::Done,
    std::optional<std::string> error = std::nullopt)
{
    return {Role::Agent, text, std::nullopt, status, std::move(error)};
}

std::string contextThen(const std::string& text)
{
    return WidgetChat::editorContext() + "\n\n" + text;
}

// The process id in a session identifier of the scripted agent ("session-<pid>-<n>").
std::optional<pid_t> agentProcess(const std::vector<core::JSONValue>& wire)
{
    for (const auto& message : wire) {
        const auto* params = message["params"];
        const auto* session = params ? (*params)["sessionId"] : nullptr;
        if (!session || !session->string())
            continue;
        const std::string& id = *session->string();
        const auto start = id.find('-') + 1;
        return static_cast<pid_t>(std::stol(id.substr(start, id.find('-', start) - start)));
    }
    return std::nullopt;
}

using WidgetChatTest = ChatFixture;

TEST_F(WidgetChatTest, StreamsTheReplyInOrderIntoTheTranscript)
{
    WidgetChat& chat = editorChat();
    chat.send("stream");
    // The question and a working reply are there before anything else happens.
    EXPECT_EQ(chat.conversation().messages, (std::vector{user("stream"), agent("", Status::Working)}));
    ASSERT_TRUE(settleTurn(chat));
    QCoreApplication::processEvents();

    EXPECT_EQ(chat.conversation().messages, (std::vector{user("stream"), agent("ABC")}));
    EXPECT_EQ(prompts(), (std::vector{contextThen("stream")}));
    // Every published reply extends the one before, the tool shows while it runs, and nothing
    // comes after the end.
    std::string before;
    bool sawTool = false;
    for (std::size_t i = 1; i < published.size(); ++i) {
        const auto& reply = published[i].messages.back();
        EXPECT_EQ(reply.text.substr(0, before.size()), before) << "update " << i;
        before = reply.text;
        sawTool = sawTool || reply.tool == std::optional<std::string>("Reading notes");
        if (reply.status == Status::Done) {
            EXPECT_EQ(i, published.size() - 1) << "a change after the end";
        }
    }
    EXPECT_TRUE(sawTool);
}

// An agent that streams faster than frames come: the transcript changes at most once per frame,
// each change shows the latest text, and the whole reply is there at the end.
TEST_F(WidgetChatTest, AFastStreamChangesTheTranscriptAtMostOncePerFrame)
{
    WidgetChat& chat = editorChat();
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> changes;
    QObject::connect(&chat, &WidgetChat::conversationChanged, &chat, [&] {
        const auto& last = chat.conversation().messages.back();
        if (last.status == Status::Working && !last.text.empty())
            changes.emplace_back(std::chrono::steady_clock::now(), last.text);
    });
    chat.send("stream-text 60");
    ASSERT_TRUE(settleTurn(chat));

    std::string full;
    for (int i = 1; i <= 60; ++i)
        full += "edit " + std::to_string(i) + " ";
    EXPECT_EQ(chat.conversation().messages.back(), agent(full));
    ASSERT_FALSE(changes.empty());
    EXPECT_LT(changes.size(), 60u) << "chunks 10 ms apart share frames";
    for (std::size_t i = 1; i < changes.size(); ++i) {
        // A coarse timer may fire a twentieth early.
        EXPECT_GE(changes[i].first - changes[i - 1].first, WidgetChat::streamFrame * 19 / 20) << "change " << i;
        EXPECT_EQ(changes[i].second.rfind(changes[i - 1].second, 0), 0u) << "change " << i;
    }
}

TEST_F(WidgetChatTest, FirstMessageOfABuiltInWidgetWorksInItsCopy)
{
    WidgetChat& chat = editorChat();
    chat.send("first");
    ASSERT_TRUE(settleTurn(chat));
    const auto copy = folders.user / "timer";
    EXPECT_TRUE(std::filesystem::exists(copy / "widget.json"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(sessionFolders(), (std::vector{copy.string()}));
    EXPECT_EQ(chat.conversation().messages.back(), agent("echo first"));

    // The agent's own edits stay: the second message neither copies nor reloads again.
    write(copy, R"({"id": "timer", "initial": "idle", "states": {"idle": {"compact": {"leading": {"text": "mine"}}}}})");
    chat.send("second");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(reloads, 1);
    EXPECT_NE(readFile(copy / "widget.json").find("mine"), std::string::npos);
    EXPECT_EQ(prompts(), (std::vector{contextThen("first"), std::string("second")}));
    EXPECT_EQ(machine.starts("gemini"), 1);
}

// Only a copy just made is loaded again; a new chat in a folder that is there already, the
// user's own or a copy made earlier, reads no widget.
TEST_F(WidgetChatTest, ANewChatInAFolderThatIsThereAlreadyReloadsNothing)
{
    write(folders.user / "notes", R"({"id": "notes", "initial": "a", "states": {"a": {}}})");
    runtime->reloadIfChanged(true);
    struct Case {
        const char* id;
        int reloadsOfFirstChat;
    };
    const Case cases[] = {
        {"timer", 1}, // built in: copied by the first chat
        {"notes", 0},
    };
    for (const Case& c : cases) {
        reloads = 0;
        WidgetChat& chat = editorChat(c.id);
        chat.send("first");
        ASSERT_TRUE(settleTurn(chat)) << c.id;
        EXPECT_EQ(reloads, c.reloadsOfFirstChat) << c.id;

        chat.reset();
        chat.send("again");
        ASSERT_TRUE(settleTurn(chat)) << c.id;
        EXPECT_EQ(chat.conversation().messages.back(), agent("echo again")) << c.id;
        EXPECT_EQ(reloads, c.reloadsOfFirstChat) << c.id;
    }
    EXPECT_EQ(sessionFolders(), (std::vector{(folders.user / "timer").string(), (folders.user / "timer").string(),
                                    (folders.user / "notes").string(), (folders.user / "notes").string()}));
}

TEST_F(WidgetChatTest, WithoutAnAgentTheMessageFailsAndTheNextTriesAgain)
{
    settings().setSelectedID("none");
    WidgetChat& chat = editorChat();
    chat.send("hello");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(chat.conversation().messages,
        (std::vector{user("hello"), agent("", Status::Failed, std::string(WidgetChat::noAgent))}));
    EXPECT_FALSE(chat.isConnected());

    settings().setSelectedID("gemini");
    chat.send("again");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(chat.conversation().messages.back(), agent("echo again"));
    EXPECT_TRUE(chat.isConnected());
}

TEST_F(WidgetChatTest, MessagesWhileTheAgentWorksAreDropped)
{
    WidgetChat& chat = editorChat();
    chat.send("wait");
    const auto asked = chat.conversation();
    chat.send("meanwhile");
    EXPECT_EQ(chat.conversation(), asked);
    ASSERT_TRUE(eventually([&] { return prompts().size() == 1; }));
    chat.reset();
    chat.send("after");
    ASSERT_TRUE(settleTurn(chat));
    // The dropped text was never sent, not even later.
    for (const auto& prompt : prompts())
        EXPECT_EQ(prompt.find("meanwhile"), std::string::npos);
}

// A new chat started while the old turn still streams: neither the old turn's updates already on
// their way nor its "closed" failure may land in the new transcript.
TEST_F(WidgetChatTest, NewChatDuringATurnLeavesTheNewConversationUntouched)
{
    WidgetChat& chat = editorChat();
    chat.send("drip");
    ASSERT_TRUE(eventually([&] { return chat.conversation().messages.back().text.find("drip 3 ") != std::string::npos; }));
    // Updates pile up on their way to this thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto oldAgent = agentProcess(machine.wire("gemini"));
    ASSERT_TRUE(oldAgent);

    chat.reset();
    EXPECT_TRUE(chat.conversation().messages.empty());
    const std::size_t fromReset = published.size();
    chat.send("fresh");
    ASSERT_TRUE(settleTurn(chat));
    QCoreApplication::processEvents();

    EXPECT_EQ(chat.conversation().messages, (std::vector{user("fresh"), agent("echo fresh")}));
    for (std::size_t i = fromReset; i < published.size(); ++i) {
        for (const auto& message : published[i].messages) {
            EXPECT_EQ(message.text.find("drip"), std::string::npos) << "change " << i;
            EXPECT_NE(message.status, Status::Failed) << "change " << i;
        }
    }
    // A new session that was told the context again, and the old agent gone.
    const auto sent = prompts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], contextThen("fresh"));
    EXPECT_TRUE(eventually([&] { return ::kill(*oldAgent, 0) != 0 && errno == ESRCH; }, std::chrono::seconds(10)));
}

// A workplace whose folder is found only when the test says so.
class HeldWorkplace final : public WidgetChat::Workplace {
public:
    explicit HeldWorkplace(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path find() override
    {
        ++finds;
        m_release.get_future().wait();
        return m_folder;
    }
    void found() override { ++founds; }
    void release() { m_release.set_value(); }

    std::atomic<int> finds = 0;
    int founds = 0;

private:
    std::filesystem::path m_folder;
    std::promise<void> m_release;
};

TEST_F(WidgetChatTest, NewChatWhileConnectingMakesNoConnection)
{
    auto owned = std::make_unique<HeldWorkplace>(machine.folder());
    HeldWorkplace& workplace = *owned;
    WidgetChat& chat = watch(std::make_unique<WidgetChat>("held", std::move(owned), settings(), "context"));
    chat.send("first");
    ASSERT_TRUE(eventually([&] { return workplace.finds == 1; }));
    chat.reset();
    const std::size_t fromReset = published.size();
    workplace.release();
    // The found folder belongs to the old conversation: nothing connects, nothing changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(workplace.founds, 0);
    EXPECT_FALSE(chat.isConnected());
    EXPECT_EQ(published.size(), fromReset);
    EXPECT_EQ(machine.starts("gemini"), 0);
}

TEST_F(WidgetChatTest, AnAgentThatStopsFailsTheMessageAndKeepsTheConnection)
{
    WidgetChat& chat = editorChat();
    chat.send("die");
    ASSERT_TRUE(settleTurn(chat));
    const auto& failed = chat.conversation().messages.back();
    EXPECT_EQ(failed.status, Status::Failed);
    ASSERT_TRUE(failed.error);
    EXPECT_NE(failed.error->find("Gemini CLI stopped (3)"), std::string::npos) << *failed.error;
    EXPECT_EQ(failed.error->find("sk-live-0123456789"), std::string::npos) << "a secret reached the chat";
    EXPECT_FALSE(failed.tool);
    EXPECT_TRUE(chat.isConnected());

    chat.send("again");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(chat.conversation().messages.back(), agent("echo again"));
    EXPECT_EQ(machine.starts("gemini"), 2);
    EXPECT_EQ(reloads, 1);
}

TEST_F(WidgetChatTest, AMissingFolderFailsAndTheNextMessageTriesAgain)
{
    WidgetChat& chat = editorChat("notes");
    chat.send("hello");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(chat.conversation().messages.back(),
        agent("", Status::Failed, std::string("The widget\xE2\x80\x99s folder isn\xE2\x80\x99t there any more.")));
    EXPECT_FALSE(chat.isConnected());
    EXPECT_EQ(machine.starts("gemini"), 0);

    write(folders.user / "notes", R"({"id": "notes", "initial": "a", "states": {"a": {}}})");
    chat.send("hello");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(chat.conversation().messages.back(), agent("echo hello"));
    EXPECT_EQ(sessionFolders(), (std::vector{(folders.user / "notes").string()}));
}

TEST_F(WidgetChatTest, AFolderOfItsOwnReloadsNothing)
{
    auto owned = std::make_unique<HeldWorkplace>(machine.folder() / "draft");
    std::filesystem::create_directories(machine.folder() / "draft");
    owned->release();
    WidgetChat& chat = watch(std::make_unique<WidgetChat>("run/idea", std::move(owned), settings(), "Build it."));
    chat.send("build");
    ASSERT_TRUE(settleTurn(chat));
    EXPECT_EQ(chat.conversation().messages.back(), agent("echo build"));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(prompts(), (std::vector<std::string>{"Build it.\n\nbuild"}));
}

} // namespace
} // namespace tessellon::testing
