// SPDX-License-Identifier: MIT
#include "IslandSpec/SuggestionRun.h"

namespace tessellon::spec {

using core::JSONValue;

JSONValue SuggestionRun::json() const
{
    JSONValue::Array stored;
    stored.reserve(ideas.size());
    for (const auto& idea : ideas)
        stored.push_back(idea.json());
    return JSONValue::object({
        {"id", id},
        {"started", storedDate(started)},
        {"prompt", prompt},
        {"ideas", JSONValue(std::move(stored))},
    });
}

SuggestionRun SuggestionRun::read(const Reader& reader)
{
    SuggestionRun run;
    run.id = reader.requiredString("id");
    const Reader started = reader.required("started");
    run.started = readStoredDate(started);
    run.prompt = reader.requiredString("prompt");
    const Reader ideas = reader.required("ideas");
    run.ideas = ideas.list([](const Reader& idea) { return Idea::read(idea); });
    return run;
}

} // namespace tessellon::spec
