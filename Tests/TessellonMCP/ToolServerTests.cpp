// SPDX-License-Identifier: MIT
#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"
#include "TessellonCore/JSONValue.h"
#include "TessellonMCP/ToolServer.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>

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
    for (const char* mode : {"--explore", "--widgets", ""}) {
        std::vector<std::string> arguments{TESSELLON_EXECUTABLE, "mcp"};
        if (*mode)
            arguments.push_back(mode);
        const auto result = runProcess(arguments, "");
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

TEST(ToolServer, EchoesEachIdAsItCame)
{
    struct Case {
        std::string id;    // as the request writes it
        std::string reply; // as the reply must carry it
    };
    const Case cases[] = {
        {"9007199254740993", "9007199254740993"},        // above 2^53: a double would change it
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"1e400", "1e400"},                              // beyond a double altogether
        {"-0", "-0"},
        {"1.50", "1.50"},
        {"\"a\\u00e9\\\"b\"", "\"a\\u00e9\\\"b\""}, // escapes kept as written
        {"null", "null"},
    };
    for (const auto& c : cases) {
        const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--explore"}, ping(c.id) + "\n");
        EXPECT_EQ(result.out, pong(c.reply) + "\n") << c.id;
    }
    // A key spelled with an escape is still the id, and of two ids the later one counts, as in parsing.
    const auto spelled = runProcess({TESSELLON_EXECUTABLE, "mcp", "--explore"},
        R"({"jsonrpc":"2.0","\u0069d":12345678901234567891,"method":"ping"})" "\n"
        R"({"jsonrpc":"2.0","id":1,"method":"ping","id" : 98765432109876543210 })" "\n");
    EXPECT_EQ(spelled.out, pong("12345678901234567891") + "\n" + pong("98765432109876543210") + "\n");
}

// Keys are looked at before the line is parsed, so their escapes may be anything.
TEST(ToolServer, KeysWithBrokenEscapesNeverStopTheLoop)
{
    for (const char* line : {R"({"\uool,"iti)", R"({"\u12")", R"({"\uZZZZ":1,"id":2,"method":"ping"})", R"({"\u)",
             R"({"\u00g9d":5,"method":"ping"})", R"({"jsonrpc":"2.0","\u-069d":4,"method":"ping"})"}) {
        const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--explore"}, std::string(line) + "\n" + ping("2") + "\n");
        EXPECT_EQ(result.exitCode, 0) << line;
        EXPECT_EQ(result.out, pong("2") + "\n") << line;
        EXPECT_EQ(result.err, "") << line;
    }
}

TEST(ToolServer, AnswersAnUnusableIdAsAnInvalidRequest)
{
    for (const char* id : {"[1]", R"({"n":1})", "true"}) {
        const auto result = runProcess({TESSELLON_EXECUTABLE, "mcp", "--explore"}, ping(id) + "\n" + ping("2") + "\n");
        EXPECT_EQ(result.out, R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})" "\n" + pong("2") + "\n") << id;
    }
}

std::string parseError(const std::string& id)
{
    return R"({"error":{"code":-32700,"message":"Parse error"},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}

// A client writes a request and waits for its answer before it writes the next: a line the server
// refuses is answered, to its id where that can be read, while the input stays open.
TEST(ToolServer, AnswersEveryRefusedLineAsAParseError)
{
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    struct Case {
        const char* name;
        std::string line;
        std::string id; // as the answer must carry it
    };
    const Case cases[] = {
        {"nested past the limit", R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"timeline","arguments":)" + deep + "}}", "3"},
        {"a batch nested past the limit", "[" + deep + "]", "null"},
        {"a Latin-1 byte", "{\"jsonrpc\":\"2.0\",\"id\":\"a\\u00e9\",\"method\":\"tools/call\",\"params\":{\"name\":\"caf\xe9\"}}", R"("a\u00e9")"},
        {"an overlong encoding", "{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":[\"\xc0\xaf\"],\"id\":4}", "4"},
        {"a surrogate in UTF-8", "{\"id\":5,\"method\":\"x\",\"params\":\"\xed\xa0\x80\"}", "5"},
        {"half a surrogate pair", R"({"id":6,"method":"x","params":"\ud800"})", "6"},
        {"a number id past a double", R"({"id":1e400,"method":"x","params":)" + deep + "}", "1e400"},
        {"an id that is not UTF-8", "{\"id\":\"\xff\",\"method\":\"x\"}", "null"},
        {"an id that is no id", R"({"id":[1],"method":"x","params":)" + deep + "}", "null"},
        {"a notification", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":)" + deep + "}", "null"},
    };
    tessellon::testing::BackgroundProcess server({TESSELLON_EXECUTABLE, "mcp", "--explore"});
    for (const auto& c : cases) {
        server.writeLine(c.line);
        EXPECT_EQ(server.readLine(60000), parseError(c.id)) << c.name;
    }
    // Text that is not JSON stays unanswered, as before.
    for (const char* line : {"not json", "{\"id\":7,\"method\":\"x\",}", "\xff\xfe", "{\"id\":8,\"method\":\"x\"} {}", "[7,"})
        server.writeLine(line);
    server.writeLine(ping("9"));
    EXPECT_EQ(server.readLine(60000), pong("9"));
    EXPECT_EQ(server.finish(), 0);
}

// A request that stops before its end is refused to its id once the id has been read whole; before
// that, as for a request without an id, nothing can be answered.
TEST(ToolServer, AnswersARequestCutAnywhereOnceItsIdIsRead)
{
    struct Case {
        std::string request;
        std::string id;
    };
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":58,"method":"tools/list"})", "58"},
        {R"( { "id" : "a,\"}b" , "method":"tools/call","params":{"name":"timeline","arguments":{"q":"x"}}})", R"("a,\"}b")"},
    };
    tessellon::testing::BackgroundProcess server({TESSELLON_EXECUTABLE, "mcp", "--explore"});
    int pings = 0;
    for (const auto& c : cases) {
        const auto idEnd = c.request.find(c.id) + c.id.size();
        for (std::size_t size = 1; size < c.request.size(); ++size) {
            const auto cut = c.request.substr(0, size);
            server.writeLine(cut);
            server.writeLine(ping(std::to_string(++pings)));
            // A number may go on with more digits until another byte follows; a string ends at its quote.
            const bool idRead = c.id.front() == '"' ? size >= idEnd : size > idEnd;
            if (idRead) {
                EXPECT_EQ(server.readLine(60000), parseError(c.id)) << cut;
            }
            EXPECT_EQ(server.readLine(60000), pong(std::to_string(pings))) << cut;
        }
    }
    EXPECT_EQ(server.finish(), 0);
}

TEST(ToolServer, AnswersALineLongerThanItReadsToTheIdItCarries)
{
    // Lines past 32 MiB are read for their id as they pass, without being held whole, wherever the id stands.
    const std::string big(34'000'000, 'x');
    struct Case {
        const char* name;
        std::string line;
        std::string id;
    };
    const Case cases[] = {
        {"the id first", R"({"jsonrpc":"2.0","id":12345678901234567890,"method":"nothing/)" + big + R"("})", "12345678901234567890"},
        {"the id last", R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"timeline","arguments":{"q":")" + big
             + R"(","id":"not this"}}, "id" : "a\"}\u0031" })", R"("a\"}\u0031")"},
        {"no id", R"({"jsonrpc":"2.0","method":"notifications/)" + big + R"("})", "null"},
        {"not JSON at all", big, "null"},
    };
    tessellon::testing::BackgroundProcess server({TESSELLON_EXECUTABLE, "mcp", "--explore"});
    server.writeLine(ping("0"));
    EXPECT_EQ(server.readLine(60000), pong("0"));
    for (const auto& c : cases) {
        server.writeLine(c.line);
        // A wrong answer may be as long as the line: only its start is shown.
        EXPECT_EQ(server.readLine(60000).value_or("<none>").substr(0, 200), parseError(c.id)) << c.name;
    }
    server.writeLine(ping("2"));
    EXPECT_EQ(server.readLine(60000), pong("2"));
    EXPECT_EQ(server.finish(), 0);
}

TEST(ToolServer, AnExceptionBelowTheLoopStillGetsAnAnswer)
{
    tessellon::agents::MCPServer server;
    server.name = "t";
    server.tools = {{"boom", "", tessellon::core::JSONValue::object({{"type", "object"}}), false}};
    server.call = [](const std::string&, const tessellon::core::JSONValue&) -> tessellon::agents::MCPToolResult {
        throw std::runtime_error("below");
    };
    tessellon::testing::TemporaryFolder folder;
    folder.write("in", R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"boom"}})" "\n" + ping("8") + "\n");
    const int input = ::open((folder / "in").c_str(), O_RDONLY | O_CLOEXEC);
    const int output = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    tessellon::mcp::serveMCP(server, input, output);
    ::close(input);
    ::close(output);
    EXPECT_EQ(tessellon::testing::readFile(folder / "out"),
        R"({"error":{"code":-32603,"message":"Internal error"},"id":7,"jsonrpc":"2.0"})" "\n" + pong("8") + "\n");
}

TEST(ToolServer, NamesUnknownWordsOnStandardError)
{
    struct Case {
        std::vector<std::string> words;
        std::string err;
        std::size_t tools;
    };
    const Case cases[] = {
        {{"--widget"}, "tessellon mcp: ignoring \"--widget\"; the known flags are --widgets (the widget tools) and --explore (the activity tools).\n", 14},
        {{"--widgets", "-v", "x"}, "tessellon mcp: ignoring \"-v\", \"x\"; the known flags are --widgets (the widget tools) and --explore (the activity tools).\n", 7},
        {{"--widgets"}, "", 7},
        {{"--explore", "--widgets"}, "", 8},
    };
    const std::string list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
    for (const auto& c : cases) {
        std::vector<std::string> arguments{TESSELLON_EXECUTABLE, "mcp"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        const auto result = runProcess(arguments, list);
        EXPECT_EQ(result.err, c.err) << c.words.front();
        const auto reply = tessellon::core::JSONValue::parse(result.out);
        ASSERT_TRUE(reply) << c.words.front();
        EXPECT_EQ((*(*reply)["result"])["tools"]->array()->size(), c.tools) << "the mode rule stays: " << c.words.front();
    }
}

TEST(Executable, WithoutAModeStartsTheApplication)
{
    // Without a display the application says what it needs instead of starting.
    const auto result = runProcess({TESSELLON_EXECUTABLE}, "", {"DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
#if TESSELLON_HAS_APP_MODULE
    EXPECT_NE(result.err.find("needs an X11 session"), std::string::npos) << result.err;
#else
    // A build without the application module (the sanitizer preset) still goes for it and says so.
    EXPECT_NE(result.err.find("tessellon-app.so could not be loaded"), std::string::npos) << result.err;
#endif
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
                                  "widget_docs", "check_widget", "preview_widget", "screenshot", "read_screen", "click",
                                  "type", "press_key", "open"}));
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
    EXPECT_NE(tools[3]["description"]->string()->find("an island-sized card"), std::string::npos);
    EXPECT_EQ(*tools[1]["inputSchema"]->write(),
        R"({"properties":{"close_chat":{"description":"true closes the user's chat with you once the widget is up, instead of it waiting underneath: use it when the widget takes care of the request.","type":"boolean"},"command":{"type":"string"},"id":{"type":"string"},"inputs":{"description":"The command's inputs by name.","type":"object"},"stay":{"description":"true keeps the widget on the island until the user closes it (they'll want to watch it); false shows it for a moment (a one-off like pausing music). Leave it out to let the widget decide: it stays if the command leaves it running something, like a timer.","type":"boolean"}},"required":["id","command"],"type":"object"})");
    EXPECT_EQ(*tools[0]["inputSchema"]->write(), R"({"properties":{},"type":"object"})");
    EXPECT_EQ(tools[5]["_meta"], nullptr) << "widget_docs is loaded on demand";
    EXPECT_EQ(*tools[0]["_meta"], JSONValue::object({{"anthropic/alwaysLoad", true}}));
    ASSERT_EQ(tools.size(), 14u);
    EXPECT_EQ(*tools[8]["inputSchema"]->write(),
        R"({"properties":{"whole_screen":{"description":"The whole main display instead of the front window.","type":"boolean"}},"type":"object"})");
    EXPECT_EQ(*tools[10]["inputSchema"]->write(),
        R"({"properties":{"element":{"description":"An id like e12 from read_screen.","type":"string"},"x":{"type":"number"},"y":{"type":"number"}},"type":"object"})");
    EXPECT_EQ(*tools[13]["inputSchema"]->write(), R"({"properties":{"target":{"type":"string"}},"required":["target"],"type":"object"})");
    for (std::size_t i = 8; i < tools.size(); ++i)
        EXPECT_EQ(tools[i]["_meta"], nullptr) << *tools[i]["name"]->string();
}

TEST(ToolServer, ToolTextsSpeakOfTheIsland)
{
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
    for (const char* mode : {"--explore", "--widgets"}) {
        const auto listed = tessellon::testing::runProcess({TESSELLON_EXECUTABLE, "mcp", mode}, request).out;
        ASSERT_NE(listed.find("island"), std::string::npos) << mode;
        EXPECT_EQ(listed.find("notch"), std::string::npos) << mode << ": nothing on Linux has a notch";
    }
    // The shipped guide, as widget_docs gives it from the source tree.
    tessellon::testing::TemporaryFolder home;
    const auto guide = tessellon::testing::runProcess({TESSELLON_EXECUTABLE, "mcp", "--widgets"},
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"widget_docs"}})" "\n",
        {"XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string()}).out;
    ASSERT_NE(guide.find("island"), std::string::npos);
    EXPECT_EQ(guide.find("notch"), std::string::npos);
}

// The tool server starts often and must start fast: while it gives its first answers, neither Qt
// nor the D-Bus libraries are in the process (they belong to the application and to the first
// post), nor ICU's data, which only tools need; the first tool brings the data in. The loader's own
// report tells: the server can't be dumped, so another process can't read its maps.
TEST(ToolServer, ServesWithoutLoadingQtOrDBus)
{
    for (const char* mode : {"--explore", "--widgets"}) {
        int toServer[2], fromServer[2], report[2];
        ASSERT_EQ(::pipe2(toServer, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromServer, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(toServer[0], 0);
            ::dup2(fromServer[1], 1);
            ::dup2(report[1], 2);
            ::setenv("LD_DEBUG", "files", 1);
            ::execl(TESSELLON_EXECUTABLE, TESSELLON_EXECUTABLE, "mcp", mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toServer[0]);
        ::close(fromServer[1]);
        ::close(report[1]);
        ::fcntl(report[0], F_SETFL, O_NONBLOCK);
        // What the loader reported so far: everything loaded before an answer was written is in the
        // report once the answer is read.
        std::string loaded;
        const auto drain = [&] {
            char chunk[65536];
            ssize_t count;
            while ((count = ::read(report[0], chunk, sizeof chunk)) > 0)
                loaded.append(chunk, static_cast<std::size_t>(count));
            return loaded;
        };
        // One request and its answer; then what the loader had reported.
        const auto ask = [&](const std::string& request) {
            if (::write(toServer[1], request.data(), request.size()) != static_cast<ssize_t>(request.size()))
                return std::make_pair(std::string(), std::string());
            std::string reply;
            char chunk[65536];
            while (reply.find('\n') == std::string::npos) {
                const ssize_t count = ::read(fromServer[0], chunk, sizeof chunk);
                if (count <= 0)
                    break;
                reply.append(chunk, static_cast<std::size_t>(count));
            }
            return std::make_pair(reply, drain());
        };
        const auto [listed, first] = ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n");
        const auto [documented, later] = ask(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"widget_docs"}})" "\n");
        ::close(toServer[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fromServer[0]);
        ::close(report[0]);
        EXPECT_NE(listed.find(R"("tools":[)"), std::string::npos) << mode;
        EXPECT_NE(documented.find(R"("id":2)"), std::string::npos) << mode;
        EXPECT_NE(first.find("file=libc.so"), std::string::npos) << "the loader reported";
        EXPECT_EQ(first.find("file=libQt6"), std::string::npos) << mode;
        EXPECT_EQ(first.find("file=libdbus"), std::string::npos) << mode;
#if TESSELLON_STATIC_TOOL_LIBS
        // Linked into the executable: loading their shared objects was most of the rest of the start.
        // ICU's data library (data alone, nothing to resolve) is loaded in their place once a tool runs.
        for (const char* library : {"file=libicuuc", "file=libicui18n", "file=libsqlite3", "file=libicudata"})
            EXPECT_EQ(first.find(library), std::string::npos) << mode << ": " << library;
        EXPECT_NE(later.find("file=libicudata"), std::string::npos) << mode;
        EXPECT_EQ(later.find("file=libicuuc"), std::string::npos) << mode;
#endif
    }
}

} // namespace
