// SPDX-License-Identifier: MIT
#include "Tessellon/App/ApplicationMain.h"
#include "TessellonCore/Modules.h"
#include "TessellonMCP/MCPMode.h"
#include "TessellonMCP/ToolServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

// The application's code lives in a module of its own, so the tool server, which starts for
// every agent session, never loads the GUI, X11 and D-Bus libraries. It sits beside the
// executable in a build, and in the library folder once installed; the one beside wins, and
// only a module of this very build is run.
int runApplication(int argc, char* argv[])
{
    auto folder = tessellon::core::executableFolder();
    if (folder.empty())
        folder = std::filesystem::path(argv[0]).parent_path();
    std::string problems;
    // The module stays loaded until the process ends.
    void* const found = tessellon::core::moduleEntry(
        {folder / TESSELLON_APP_MODULE_NAME, folder / TESSELLON_APP_MODULE_INSTALLED}, TESSELLON_APPLICATION_ENTRY, &problems);
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(found);
    if (!entry) {
        std::fprintf(stderr, "tessellon: the application module %s could not be loaded. Looked in:%s\n",
            TESSELLON_APP_MODULE_NAME, problems.c_str());
        return 1;
    }
    return entry(argc, argv);
}

// The tool server's state is gone by now: its channels are closed and the screen module has given
// its keycodes back. What is left is memory and tables the end of the process frees anyway, and
// tearing those down took about 0.3 ms of a 5 ms start. Sanitizer builds end normally for their
// leak check.
[[noreturn]] void endToolServer()
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    std::exit(0);
#else
    std::_Exit(0);
#endif
}

constexpr const char* usage = R"(Usage: tessellon [OPTION]... [tessellon://ADDRESS]...
       tessellon mcp [--widgets | --explore]

Shows widgets in the island at the top of the screen, records activity into a private local
database and works with your coding agent. A second start hands its options and addresses to
the running one and ends.

Options:
  --background          start without opening the main window (the login item uses it)
  --show PAGE [WIDGET]  open the main window on a page (today, widgets, developer, general,
                        island, agent, privacy, trend, hours, apps, sessions, importReview,
                        draft, and widget with the WIDGET to edit); alone, on the page it had
  --feedback            open the feedback form
  --celebrate           open the welcome widget with confetti
  -h, --help            print this help and end
  --version             print the version and end

tessellon mcp serves the Model Context Protocol on standard input and output: the chat tools,
or with --widgets the widget tools, with --explore the tools that look through the recorded
activity.
)";

// Answers --help and --version as a command-line program does, without starting (or reaching)
// the application. True when it answered.
bool answeredInformation(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return true;
        }
        if (argument == "--version") {
            std::printf("tessellon %s\n", tessellon::core::buildIdentity());
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // Both modes hold what the user must never find in a core file: copied and screen text
    // before its redaction, and what agents read off the screen. Not dumpable: no core file,
    // and no other process of the user may attach to or read the memory of this one.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // The mode is decided before any application object exists.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto mode = tessellon::mcp::parseMCPMode(arguments)) {
        if (const auto warning = tessellon::mcp::unknownMCPWords(arguments))
            std::fputs(warning->c_str(), stderr);
        // A peer that closes its end early must not kill the server with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        try {
            // No application object: nothing here runs an event loop, and the tools start faster.
            const auto server = tessellon::mcp::mcpServer(*mode);
            tessellon::mcp::serveMCP(server, STDIN_FILENO, STDOUT_FILENO);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tessellon mcp: stopped: %s\n", error.what());
            return 1;
        }
        endToolServer();
    }
    if (answeredInformation(arguments))
        return std::fflush(stdout) == 0 ? 0 : 1;
    return runApplication(argc, argv);
}
