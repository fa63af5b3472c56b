// SPDX-License-Identifier: MIT
#include "Agents/AgentModel.h"

namespace tessellon::agents {

using core::JSONValue;

namespace {

const std::string* stringMember(const JSONValue& value, std::string_view key)
{
    const JSONValue* member = value[key];
    return member ? member->string() : nullptr;
}

} // namespace

JSONValue AgentModel::toJSON() const
{
    JSONValue::Object members{{"id", id}, {"name", name}};
    if (detail)
        members.emplace("detail", *detail);
    return members;
}

std::optional<AgentModel> AgentModel::fromJSON(const JSONValue& value)
{
    const std::string* id = stringMember(value, "id");
    const std::string* name = stringMember(value, "name");
    if (!id || !name)
        return std::nullopt;
    const JSONValue* detail = value["detail"];
    if (detail && !detail->isNull() && !detail->isString())
        return std::nullopt;
    AgentModel model{*id, *name, std::nullopt};
    if (detail && detail->string())
        model.detail = *detail->string();
    return model;
}

std::optional<ModelChoices> modelChoices(const JSONValue& sessionResult)
{
    const JSONValue* options = sessionResult["configOptions"];
    if (!options || !options->array())
        return std::nullopt;
    for (const auto& option : *options->array()) {
        const std::string* category = stringMember(option, "category");
        if (!category || *category != "model")
            continue;
        // The first model option decides alone, even when it is malformed.
        const std::string* id = stringMember(option, "id");
        const JSONValue* entries = option["options"];
        if (!id || !entries || !entries->array())
            return std::nullopt;
        ModelChoices choices{*id, std::nullopt, {}};
        for (const auto& entry : *entries->array()) {
            const std::string* value = stringMember(entry, "value");
            if (!value)
                continue;
            const std::string* name = stringMember(entry, "name");
            const std::string* description = stringMember(entry, "description");
            choices.models.push_back({*value, name ? *name : *value,
                description ? std::optional<std::string>(*description) : std::nullopt});
        }
        if (const std::string* current = stringMember(option, "currentValue"))
            choices.current = *current;
        return choices;
    }
    return std::nullopt;
}

} // namespace tessellon::agents
