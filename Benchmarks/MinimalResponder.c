// SPDX-License-Identifier: MIT
// The reference for the tool server's start-up: a C program that answers "initialize" and
// "tools/list" from constants, one line per request, as fast as a stdio responder can.
#include <stdio.h>
#include <string.h>

static const char initializeReply[] =
    "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":\"2025-06-18\","
    "\"serverInfo\":{\"name\":\"tessellon\",\"version\":\"0.1\"}}}\n";
static const char toolsReply[] =
    "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"tools\":[{\"description\":\"The days the activity log has.\","
    "\"inputSchema\":{\"properties\":{},\"type\":\"object\"},\"name\":\"activity_days\"}]}}\n";

int main(void)
{
    char line[65536];
    while (fgets(line, sizeof line, stdin)) {
        const char* reply = strstr(line, "\"tools/list\"") ? toolsReply : strstr(line, "\"initialize\"") ? initializeReply : NULL;
        if (reply) {
            fputs(reply, stdout);
            fflush(stdout);
        }
    }
    return 0;
}
