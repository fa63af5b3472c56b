// SPDX-License-Identifier: MIT
#include "Support/ChildProcess.h"
#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

using tessellon::testing::runProcess;

namespace {

const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})";
const std::string initializeReply =
    R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tessellon","version":"0.1"}}})";

std::string ping(const std::string& id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})";
}
std::string pong(const std::string& id)
{
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})";
}

TEST(ToolServer, AnswersOneLinePerRequestInOrder)
{
    const std::string input = initialize + "\n"
        + "\n"                                                   // empty line
        + "not json\n"                                           // skipped
        + "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"} {}\n" // two values on one line
        + "[" + ping("3") + "]\n"                                // a batch
        + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n"
        + R"({"jsonrpc":"2.0","id":99,"result":{}})" + "\n"      // a response from the client
        + ping("4") + "\r\n"                                     // CR is white space to JSON
        + ping("\"five\"") + "\n"
        + ping("6");                                             // last line without a line feed
    const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--explore"}, input);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, initializeReply + "\n" + pong("4") + "\n" + pong("\"five\"") + "\n" + pong("6") + "\n");
    EXPECT_EQ(result.err, "");
}

TEST(ToolServer, EndsWithStatusZeroWhenInputEnds)
{
    for (const char* mode : {"--explore", "--widgets", "--chat"}) {
        const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", mode}, "");
        EXPECT_EQ(result.exitCode, 0) << mode;
        EXPECT_EQ(result.out, "") << mode;
        EXPECT_EQ(result.err, "") << mode;
    }
}

TEST(ToolServer, CarriesLargeMessages)
{
    const std::string big(2'000'000, 'x');
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"nothing/)" + big + R"("})";
    const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--widgets"}, request + "\n" + ping("2") + "\n");
    EXPECT_EQ(result.out, R"({"error":{"code":-32601,"message":"Method not found: nothing/)" + big + R"("},"id":1,"jsonrpc":"2.0"})" + "\n" + pong("2") + "\n");
}

TEST(Executable, WithoutAModeSaysTheApplicationIsMissing)
{
    const auto result = runProcess({TESSELLON_EXECUTABLE}, "");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("not built yet"), std::string::npos);
}

} // namespace

namespace {

std::vector<std::string> listedTools(const char* mode)
{
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    std::vector<std::string> arguments{TESSELLON_EXECUTABLE, "mcp"};
    if (*mode)
        arguments.push_back(mode);
    const auto result = tessellon::testing::runProcess(arguments, request + "\n");
    const auto reply = tessellon::core::JSONValue::parse(result.out);
    std::vector<std::string> names;
    for (const auto& tool : *(*(*reply)["result"])["tools"]->array())
        names.push_back(*tool["name"]->string());
    return names;
}

TEST(ToolServer, EachModeServesItsToolsInOrder)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(listedTools(""), (Names{"list_widgets", "run_widget_command", "open_widget", "show_widget", "create_widget",
                                  "widget_docs", "check_widget", "preview_widget"}));
    EXPECT_EQ(listedTools("--widgets"), (Names{"list_widgets", "run_widget_command", "open_widget", "create_widget",
                                            "widget_docs", "check_widget", "preview_widget"}));
    EXPECT_EQ(listedTools("--explore"), (Names{"activity_days", "timeline", "search_activity", "activity_detail",
                                            "list_widgets", "widget_docs", "past_suggestions", "suggest_widget"}));
}

TEST(ToolServer, SchemasAreTheAgreedOnes)
{
    using tessellon::core::JSONValue;
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    const auto chat = JSONValue::parse(tessellon::testing::runProcess({TESSELLON_EXECUTABLE, "mcp"}, request + "\n").out);
    const auto& tools = *(*(*chat)["result"])["tools"]->array();
    EXPECT_EQ(tools[3]["description"]->string()->size(), 1076u) << "show_widget's description, byte for byte";
    EXPECT_EQ(*tools[1]["inputSchema"]->write(),
        R"({"properties":{"close_chat":{"description":"true closes the user's chat with you once the widget is up, instead of it waiting underneath: use it when the widget takes care of the request.","type":"boolean"},"command":{"type":"string"},"id":{"type":"string"},"inputs":{"description":"The command's inputs by name.","type":"object"},"stay":{"description":"true keeps the widget on the island until the user closes it (they'll want to watch it); false shows it for a moment (a one-off like pausing music). Leave it out to let the widget decide: it stays if the command leaves it running something, like a timer.","type":"boolean"}},"required":["id","command"],"type":"object"})");
    EXPECT_EQ(*tools[0]["inputSchema"]->write(), R"({"properties":{},"type":"object"})");
    EXPECT_EQ(tools[5]["_meta"], nullptr) << "widget_docs is loaded on demand";
    EXPECT_EQ(*tools[0]["_meta"], JSONValue::object({{"anthropic/alwaysLoad", true}}));
}

} // namespace
