// SPDX-License-Identifier: MIT
#include "TessellonMCP/ToolServer.h"

#include "Agents/LineSplitter.h"
#include "Platform/DBus/SessionBusPoster.h"
#include "Platform/SettingsFile.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonMCP/AppChannel.h"
#include "TessellonMCP/ExploreTools.h"
#include "TessellonMCP/RequestId.h"
#include "TessellonMCP/ScreenTools.h"
#include "TessellonMCP/WidgetCatalogue.h"
#include "TessellonMCP/WidgetTools.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>

// The executable that carries ICU's code gives ICU its data before a tool first runs
// (Tessellon/ToolServerICUData.cpp); where ICU is a shared library, it finds its data itself.
extern "C" void tessellon_load_icu_data() __attribute__((weak));

namespace tessellon::mcp {

using agents::MCPServer;
using agents::MCPToolResult;
using core::JSONValue;

namespace {

// Longest request line read; a longer one is dropped whole without being held in memory, and
// answered to the id read as it passes when that id is no longer than this.
constexpr std::size_t lineLimit = std::size_t{32} * 1024 * 1024;
constexpr std::size_t droppedIdLimit = std::size_t{64} * 1024;

// The reply as one line, its id written as the request's text so that no digit changes.
std::optional<std::string> replyLine(const JSONValue& reply, std::optional<std::string_view> id)
{
    const JSONValue::Object* members = reply.object();
    if (!members || !id)
        return reply.write();
    std::string line = "{";
    for (const auto& [key, value] : *members) {
        if (line.size() > 1)
            line += ',';
        line += *JSONValue(key).write() + ':';
        if (key == "id") {
            line += *id;
            continue;
        }
        auto text = value.write();
        if (!text)
            return std::nullopt;
        line += *text;
    }
    line += '}';
    return line;
}

JSONValue errorReply(JSONValue id, int code, const char* message)
{
    return JSONValue::object({{"jsonrpc", "2.0"}, {"id", std::move(id)},
        {"error", JSONValue::object({{"code", code}, {"message", message}})}});
}

// The reply of one message; none for what needs none. Never throws past a request unanswered.
std::optional<JSONValue> answer(const MCPServer& server, const JSONValue& message)
{
    const JSONValue* id = message["id"];
    const JSONValue* method = message["method"];
    const bool isRequest = id && method && method->isString();
    // JSON-RPC ids are strings, numbers or null; anything else cannot be answered by id.
    if (isRequest && !(id->isString() || id->isNumber() || id->isNull()))
        return errorReply(JSONValue(), -32600, "Invalid Request");
    try {
        return server.handle(message);
    } catch (...) {
        if (!isRequest)
            return std::nullopt;
        return errorReply(*id, -32603, "Internal error");
    }
}

void writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

// Every runner answers a thrown error as a failed result, so the loop never ends early.
MCPServer::Call guarded(MCPServer::Call runner)
{
    return [runner = std::move(runner)](const std::string& name, const JSONValue& arguments) {
        // Only tools use ICU: the first answers come without loading its data.
        if (tessellon_load_icu_data)
            tessellon_load_icu_data();
        try {
            return runner(name, arguments);
        } catch (const std::filesystem::filesystem_error& error) {
            // Never a raw file-system message with its paths.
            return MCPToolResult::text(name + " failed: " + error.code().message() + ".", true);
        } catch (const std::exception& error) {
            return MCPToolResult::text(error.what(), true);
        }
    };
}

// What the tools of one process share, each made on first use: the settings and the catalogue,
// and the channel to the application (whose bus library loads only then).
struct ToolState {
    std::unique_ptr<WidgetCatalogue> widgets;
    std::unique_ptr<platform::SessionBusPoster> notifications;
    std::unique_ptr<AppChannel> channel;
    std::unique_ptr<ScreenActions> screenActions;
    // Read without Qt, afresh on every use; found when a tool first needs it.
    std::optional<platform::SettingsFile> settingsFile;

    const platform::SettingsFile& settings()
    {
        if (!settingsFile)
            settingsFile.emplace();
        return *settingsFile;
    }

    const WidgetCatalogue& catalogue()
    {
        if (!widgets)
            widgets = std::make_unique<WidgetCatalogue>([this](const std::string& key) { return settings().value(key); });
        return *widgets;
    }

    // The chat's screen, which never reads or drives the user's private applications and sites.
    ScreenActions& screen()
    {
        if (!screenActions)
            screenActions = loadScreenActions(readScreenPrivacy(settings()));
        return *screenActions;
    }

    AppChannel& appChannel()
    {
        if (!channel) {
            notifications = std::make_unique<platform::SessionBusPoster>();
            channel = std::make_unique<AppChannel>(*notifications);
        }
        return *channel;
    }
};

} // namespace

MCPServer mcpServer(MCPMode mode)
{
    auto state = std::make_shared<ToolState>();
    MCPServer server;
    server.name = "tessellon";
    if (mode == MCPMode::explore) {
        server.tools = exploreTools();
        server.call = guarded([state](const std::string& name, const JSONValue& arguments) {
            const ExploreContext context{state->catalogue(), core::DataPaths::database(), core::DataPaths::suggestions()};
            return runExploreTool(name, arguments, context);
        });
        return server;
    }
    server.tools = mode == MCPMode::chat ? screenTools() : widgetTools();
    if (mode == MCPMode::widgets)
        std::erase_if(server.tools, [](const agents::MCPTool& tool) { return tool.name == "show_widget"; });
    server.call = guarded([state](const std::string& name, const JSONValue& arguments) {
        if (isScreenTool(name))
            return runScreenTool(name, arguments, state->screen());
        WidgetToolContext context{state->catalogue(), state->appChannel(), core::DataPaths::widgets()};
        return runWidgetTool(name, arguments, context);
    });
    return server;
}

void serveMCP(const MCPServer& server, int input, int output)
{
    const auto writeReply = [&](const JSONValue& reply, const std::optional<RawId>& id) {
        auto text = replyLine(reply, id ? std::optional<std::string_view>(id->text) : std::nullopt);
        if (!text)
            return;
        text->push_back('\n');
        writeAll(output, *text);
    };
    // A line refused unread is still a request its sender waits on: it is answered as JSON-RPC
    // asks, to its id when that can be read.
    const auto answerRefused = [&](const std::optional<RawId>& id) {
        try {
            writeReply(errorReply(JSONValue(), -32700, "Parse error"), id && isAnswerableId(id->text) ? id : std::nullopt);
        } catch (...) {
        }
    };
    const auto answerLine = [&](const std::string& line) {
        // A blank line (the end of input gives one) is no message; the parser would build an
        // error with its text to say so.
        if (std::all_of(line.begin(), line.end(), isJSONSpace))
            return;
        const auto id = readRequestId(line);
        auto message = JSONValue::parse(line);
        // An id number beyond a double (1e400) is still an id: the line is read with a stand-in.
        if (!message && id && isNumberText(id->text))
            message = JSONValue::parse(std::string(line).replace(id->at, id->text.size(), "0"));
        if (!message) {
            // Text that is not JSON is no message; JSON past the parser's limits (its nesting,
            // bytes that are not UTF-8, an escape of half a character) is refused, and so is a
            // request cut short whose id was read before the cut.
            if (isJSONByGrammar(line))
                answerRefused(id);
            else if (id && isAnswerableId(id->text) && isCutJSONObject(line))
                answerRefused(id);
            return;
        }
        const auto reply = answer(server, *message);
        if (!reply)
            return;
        const JSONValue* replyId = (*reply)["id"];
        writeReply(*reply, replyId && !replyId->isNull() ? id : std::nullopt);
    };
    // No line may end the loop: a fault in reading one is answered, when it was a request, as an
    // internal error, and the next line is read.
    const auto serveLine = [&](const std::string& line) {
        try {
            answerLine(line);
        } catch (...) {
            try {
                const auto message = JSONValue::parse(line);
                const JSONValue* id = message ? (*message)["id"] : nullptr;
                const JSONValue* method = message ? (*message)["method"] : nullptr;
                if (!id || !method || !method->isString() || !(id->isString() || id->isNumber() || id->isNull()))
                    return;
                if (auto text = errorReply(*id, -32603, "Internal error").write()) {
                    text->push_back('\n');
                    writeAll(output, *text);
                }
            } catch (...) {
            }
        }
    };
    // A line too long to keep is read for its id as it passes.
    RequestIdReader droppedId(droppedIdLimit);
    const agents::LineSplitter::Handlers handlers{
        serveLine,
        [&](std::string_view bytes) { droppedId.feed(bytes); },
        [&] {
            answerRefused(droppedId.id());
            droppedId.reset();
        }};
    agents::LineSplitter splitter(lineLimit);
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(input, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        splitter.feed(std::string_view(chunk, static_cast<std::size_t>(count)), handlers);
    }
    // The last line may end without a line feed.
    splitter.feed("\n", handlers);
}

} // namespace tessellon::mcp
