// SPDX-License-Identifier: MIT
#include "TessellonMCP/ToolServer.h"

#include "Platform/DBus/DBusNotifications.h"
#include "Platform/Defaults.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonMCP/AppChannel.h"
#include "TessellonMCP/ExploreTools.h"
#include "TessellonMCP/WidgetCatalogue.h"
#include "TessellonMCP/WidgetTools.h"

#include <algorithm>
#include <memory>

#include <cerrno>
#include <exception>
#include <string>
#include <unistd.h>

namespace tessellon::mcp {

using agents::MCPServer;
using agents::MCPToolResult;
using core::JSONValue;

namespace {

// Reads whole lines from a descriptor; the last line may end without a line feed.
class LineReader {
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
    }

    bool next(std::string& line)
    {
        for (;;) {
            const auto end = m_buffer.find('\n', m_scanned);
            if (end != std::string::npos) {
                line.assign(m_buffer, 0, end);
                m_buffer.erase(0, end + 1);
                m_scanned = 0;
                return true;
            }
            m_scanned = m_buffer.size();
            if (m_eof) {
                if (m_buffer.empty())
                    return false;
                line.swap(m_buffer);
                m_buffer.clear();
                m_scanned = 0;
                return true;
            }
            char chunk[65536];
            const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
            if (count > 0)
                m_buffer.append(chunk, static_cast<std::size_t>(count));
            else if (count == 0 || errno != EINTR)
                m_eof = true;
        }
    }

private:
    int m_fd;
    std::string m_buffer;
    std::size_t m_scanned = 0;
    bool m_eof = false;
};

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
        try {
            return runner(name, arguments);
        } catch (const std::exception& error) {
            return MCPToolResult::text(error.what(), true);
        }
    };
}

// What the tools of one process share: the settings, the catalogue and, made on first use, the
// channel to the application.
struct ToolState {
    platform::Defaults defaults;
    WidgetCatalogue catalogue{&defaults};
    std::unique_ptr<platform::DBusNotifications> notifications;
    std::unique_ptr<AppChannel> channel;

    AppChannel& appChannel()
    {
        if (!channel) {
            notifications = std::make_unique<platform::DBusNotifications>();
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
            const ExploreContext context{state->catalogue, core::DataPaths::database(), core::DataPaths::suggestions()};
            return runExploreTool(name, arguments, context);
        });
        return server;
    }
    server.tools = widgetTools();
    if (mode == MCPMode::widgets)
        std::erase_if(server.tools, [](const agents::MCPTool& tool) { return tool.name == "show_widget"; });
    server.call = guarded([state](const std::string& name, const JSONValue& arguments) {
        WidgetToolContext context{state->catalogue, state->appChannel(), core::DataPaths::widgets()};
        return runWidgetTool(name, arguments, context);
    });
    return server;
}

void serveMCP(const MCPServer& server, int input, int output)
{
    LineReader reader(input);
    std::string line;
    while (reader.next(line)) {
        const auto message = JSONValue::parse(line);
        if (!message)
            continue;
        const auto reply = server.handle(*message);
        if (!reply)
            continue;
        auto text = reply->write();
        if (!text)
            continue;
        text->push_back('\n');
        writeAll(output, *text);
    }
}

} // namespace tessellon::mcp
