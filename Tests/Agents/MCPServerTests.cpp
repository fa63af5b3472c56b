// SPDX-License-Identifier: MIT
#include "Agents/MCPServer.h"

#include <gtest/gtest.h>

using tessellon::agents::MCPContent;
using tessellon::agents::MCPServer;
using tessellon::agents::MCPTool;
using tessellon::agents::MCPToolResult;
using tessellon::core::JSONValue;

namespace {

// A server with two tools; the first echoes its arguments so the test sees what reached the runner.
MCPServer testServer(int* calls = nullptr)
{
    MCPServer server;
    server.name = "tessellon";
    server.tools = {
        MCPTool{"echo", "Echoes.", JSONValue::object({{"type", "object"}}), false},
        MCPTool{"picture", "A picture.", JSONValue::object({{"type", "object"}}), true},
    };
    server.call = [calls](const std::string& name, const JSONValue& arguments) {
        if (calls)
            ++*calls;
        if (name == "picture")
            return MCPToolResult{{MCPContent::makeImage(std::string("\x89PNG\0", 5), "image/png"), MCPContent::makeText("x")}, false};
        if (arguments == JSONValue::array({}))
            return MCPToolResult{};
        return MCPToolResult::text(*arguments.write(), false);
    };
    return server;
}

std::string reply(const char* message, int* calls = nullptr)
{
    const auto result = testServer(calls).handle(*JSONValue::parse(message));
    return result ? *result->write() : "(none)";
}

struct Case {
    const char* message;
    const char* reply;
};

class HandleTable : public ::testing::TestWithParam<Case> {};

TEST_P(HandleTable, AnswersExactly)
{
    EXPECT_EQ(reply(GetParam().message), GetParam().reply) << GetParam().message;
}

INSTANTIATE_TEST_SUITE_P(MCPServer, HandleTable,
    ::testing::Values(
        // initialize: known versions are echoed, anything else gets the default
        Case{R"({"jsonrpc":"2.0","id":1,"method":"initialize"})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tessellon","version":"0.1"}}})"},
        Case{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"tessellon","version":"0.1"}}})"},
        Case{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tessellon","version":"0.1"}}})"},
        Case{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":7}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tessellon","version":"0.1"}}})"},
        Case{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":[1]})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tessellon","version":"0.1"}}})"},
        // ids come back as they were sent
        Case{R"({"jsonrpc":"2.0","id":"abc","method":"ping"})", R"({"id":"abc","jsonrpc":"2.0","result":{}})"},
        Case{R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        // tools/list keeps order; _meta only for tools that always load
        Case{R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"x"}})",
            R"({"id":2,"jsonrpc":"2.0","result":{"tools":[{"description":"Echoes.","inputSchema":{"type":"object"},"name":"echo"},{"_meta":{"anthropic/alwaysLoad":true},"description":"A picture.","inputSchema":{"type":"object"},"name":"picture"}]}})"},
        // tools/call
        Case{R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo"}})",
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false}})"},
        Case{R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":[1,2]}})",
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"[1,2]","type":"text"}],"isError":false}})"},
        Case{R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":[]}})",
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[],"isError":false}})"},
        Case{R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"picture"}})",
            R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"data":"iVBORwA=","mimeType":"image/png","type":"image"},{"text":"x","type":"text"}],"isError":false}})"},
        Case{R"({"jsonrpc":"2.0","id":5,"method":"tools/call"})",
            R"({"error":{"code":-32602,"message":"missing tool name"},"id":5,"jsonrpc":"2.0"})"},
        Case{R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":3}})",
            R"({"error":{"code":-32602,"message":"missing tool name"},"id":5,"jsonrpc":"2.0"})"},
        Case{R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":"x"})",
            R"({"error":{"code":-32602,"message":"missing tool name"},"id":5,"jsonrpc":"2.0"})"},
        Case{R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"nope"}})",
            R"({"error":{"code":-32602,"message":"Unknown tool: nope"},"id":6,"jsonrpc":"2.0"})"},
        Case{R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})",
            R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":7,"jsonrpc":"2.0"})"},
        // no reply: notifications, responses, non-objects, methods that are not strings
        Case{R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "(none)"},
        Case{R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})", "(none)"},
        Case{R"({"jsonrpc":"2.0","id":9,"result":{}})", "(none)"},
        Case{R"({"jsonrpc":"2.0","id":9,"method":5})", "(none)"},
        Case{R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "(none)"},
        Case{R"("ping")", "(none)"}));

TEST(MCPServer, NotificationsNeverRunATool)
{
    int calls = 0;
    EXPECT_EQ(reply(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo"}})", &calls), "(none)");
    EXPECT_EQ(reply(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"missing"}})", &calls),
        R"({"error":{"code":-32602,"message":"Unknown tool: missing"},"id":1,"jsonrpc":"2.0"})");
    EXPECT_EQ(calls, 0);
}

TEST(MCPServer, IntegralIdsStayIntegral)
{
    EXPECT_EQ(reply(R"({"jsonrpc":"2.0","id":12345678901,"method":"ping"})"), R"({"id":12345678901,"jsonrpc":"2.0","result":{}})");
}

} // namespace
