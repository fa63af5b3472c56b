// SPDX-License-Identifier: MIT
#include "IslandSpec/Panel.h"

#include "IslandSpec/ActionWalk.h"
#include "IslandSpec/Reader.h"
#include "IslandSpec/SpecError.h"

namespace tessellon::spec {

using core::JSONValue;

Panel::Panel(const JSONValue& value)
{
    try {
        const Reader reader(value);
        blocks = reader.required("blocks").list(Component::read);
        Component::checkBody(blocks, CodingPath{Key{"blocks"}});
    } catch (const ReadFailure& failure) {
        throw SpecError(failure);
    }
    check(blocks, "blocks");
    walkActions(blocks, "blocks", [](const std::string& path, const Action& action) {
        switch (action.kind()) {
        case Action::Kind::copy:
        case Action::Kind::openURL:
        case Action::Kind::reply:
            return;
        default:
            throw SpecError(path, "a shown widget's buttons can only reply, open_url or copy");
        }
    });
    const JSONValue* given = value["data"];
    data = given && !given->isNull() ? *given : JSONValue(JSONValue::Object{});
}

void Panel::check(const std::vector<Component>& components, const std::string& path)
{
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string at = path + "[" + std::to_string(i) + "]";
        const auto& payload = components[i].payload;
        if (const auto* row = std::get_if<Component::Row>(&payload))
            check(row->children, at + ".row");
        else if (const auto* stack = std::get_if<Component::Stack>(&payload))
            check(stack->children, at + ".stack");
        else if (std::holds_alternative<Component::Input>(payload) || std::holds_alternative<Component::BlocksFrom>(payload))
            throw SpecError(at, std::string(components[i].kindWord()) + " can't go in a shown widget");
    }
}

} // namespace tessellon::spec
