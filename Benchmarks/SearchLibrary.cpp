// SPDX-License-Identifier: MIT
#include "SearchLibrary.h"

namespace tessellon::benchmarks {

namespace {

const char* const nouns[] = {"Timer", "Weather", "Calendar", "Music", "Notes", "Café", "Mail", "Build", "Focus", "Battery"};
const char* const verbs[] = {"start", "stop", "open", "show", "refresh", "pause", "send", "play"};

} // namespace

std::string libraryWidgetJSON(int i)
{
    const std::string noun = nouns[i % 10];
    const std::string verb = verbs[i % 8];
    return R"({"id": "widget-)" + std::to_string(i) + R"(", "name": ")" + noun + " " + std::to_string(i)
        + R"(", "description": "Keeps an eye on your )" + noun + R"( and more", "icon": "bolt", "initial": "s",
        "states": {"s": {"compact": {"leading": {"symbol": "bolt"}}}}, "commands": {
        "remind": {"phrase": "remind me in {minutes} minutes", "description": "A reminder",
                   "inputs": {"minutes": {"type": "number"}}, "do": ["dismiss"]},
        "find": {"phrase": ")" + verb + R"( {query}", "inputs": {"query": {"type": "string"}}, "do": ["dismiss"]},
        ")" + verb + R"(_now": {"description": "Right away", "do": ["dismiss"]},
        "reset": {"inputs": {"hard": {"type": "boolean", "optional": true}}, "do": ["dismiss"]},
        "set": {"inputs": {"value": {"type": "string"}}, "do": ["dismiss"]}}})";
}

std::vector<spec::AppEntry> libraryApplications()
{
    std::vector<spec::AppEntry> apps;
    for (int i = 0; i < 200; ++i)
        apps.push_back({std::string(nouns[i % 10]) + " App " + std::to_string(i), "org.example.App" + std::to_string(i)});
    return apps;
}

} // namespace tessellon::benchmarks
