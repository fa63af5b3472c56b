// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Idea.h"
#include "IslandSpec/Reader.h"
#include "TessellonCore/JSONValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessellon::spec {

// One look of the coding agent through the activity log, as kept in its run.json.
struct SuggestionRun {
    std::string id;           // "id": the run folder's name
    std::int64_t started = 0; // "started": ms since 1970
    std::string prompt;       // "prompt": what the agent was asked
    std::vector<Idea> ideas;  // "ideas": stored empty; listed runs carry their idea files

    // The stored form, as Idea::json.
    core::JSONValue json() const;
    // Reads the stored form, as Idea::read; every stored idea must read too.
    static SuggestionRun read(const Reader& reader);

    friend bool operator==(const SuggestionRun&, const SuggestionRun&) = default;
};

} // namespace tessellon::spec
