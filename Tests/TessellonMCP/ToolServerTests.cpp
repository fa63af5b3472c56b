// SPDX-License-Identifier: MIT
#include "Support/ChildProcess.h"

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
