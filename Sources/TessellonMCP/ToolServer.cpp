// SPDX-License-Identifier: MIT
#include "TessellonMCP/ToolServer.h"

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

} // namespace

MCPServer mcpServer(MCPMode mode)
{
    (void)mode;
    MCPServer server;
    server.name = "tessellon";
    server.call = guarded([](const std::string& name, const JSONValue&) {
        return MCPToolResult::text("Unknown tool: " + name, true);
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
