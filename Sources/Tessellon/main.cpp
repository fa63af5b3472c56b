// SPDX-License-Identifier: MIT
#include "TessellonMCP/MCPMode.h"
#include "TessellonMCP/ToolServer.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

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
    std::fputs("tessellon: the desktop application is not built yet; \"tessellon mcp\" serves the agent tools.\n", stderr);
    return 2;
}
