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
    return runApplication(argc, argv);
}
