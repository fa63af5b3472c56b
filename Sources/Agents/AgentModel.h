// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <optional>
#include <string>
#include <vector>

namespace tessellon::agents {

// One language model an agent lets its client choose.
struct AgentModel {
    std::string id;   // the value the agent expects when this model is selected
    std::string name; // shown to the user
    std::optional<std::string> detail;

    // {"id", "name"} and "detail" only when there is one: the stored form of model lists.
    core::JSONValue toJSON() const;
    // Needs string "id" and "name"; a missing or null "detail" is none.
    static std::optional<AgentModel> fromJSON(const core::JSONValue& value);

    friend bool operator==(const AgentModel&, const AgentModel&) = default;
};

// The model option of a session as the agent offers it.
struct ModelChoices {
    std::string configID; // sent back as "configId" to select a model
    std::optional<std::string> current;
    std::vector<AgentModel> models;

    friend bool operator==(const ModelChoices&, const ModelChoices&) = default;
};

// Reads the first "configOptions" entry of category "model" from a "session/new" result;
// absent when there is none or it is malformed.
std::optional<ModelChoices> modelChoices(const core::JSONValue& sessionResult);

} // namespace tessellon::agents
