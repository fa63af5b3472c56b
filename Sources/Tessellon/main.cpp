// SPDX-License-Identifier: MIT
#include "Tessellon/App/ApplicationMain.h"
#include "TessellonMCP/MCPMode.h"
#include "TessellonMCP/ToolServer.h"

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The application's code lives in a module of its own, so the tool server, which starts for
// every agent session, never loads the GUI, X11 and D-Bus libraries. It sits beside the
// executable in a build, and in the library folder once installed.
int runApplication(int argc, char* argv[])
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::path(argv[0]).parent_path() : program.parent_path();
    void* module = nullptr;
    std::string problems;
    for (const auto& candidate : {folder / TESSELLON_APP_MODULE_INSTALLED, folder / TESSELLON_APP_MODULE_NAME}) {
        if (!std::filesystem::exists(candidate, error))
            continue;
        module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module)
            break;
        problems += std::string("\n  ") + ::dlerror();
    }
    using Entry = int (*)(int, char**);
    const auto entry = module ? reinterpret_cast<Entry>(::dlsym(module, TESSELLON_APPLICATION_ENTRY)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "tessellon: the application module %s could not be loaded.%s\n", TESSELLON_APP_MODULE_NAME,
                     problems.c_str());
        return 1;
    }
    // The module stays loaded until the process ends.
    return entry(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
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
        return 0;
    }
    return runApplication(argc, argv);
}
