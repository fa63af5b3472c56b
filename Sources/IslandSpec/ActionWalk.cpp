// SPDX-License-Identifier: MIT
#include "IslandSpec/ActionWalk.h"

namespace tessellon::spec {

void walkActions(const std::vector<Action>& actions, const std::string& base, const ActionVisit& visit)
{
    for (std::size_t j = 0; j < actions.size(); ++j)
        visit(base + "[" + std::to_string(j) + "]", actions[j]);
}

void walkActions(const std::vector<Component>& components, const std::string& base, const ActionVisit& visit)
{
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string at = base + "[" + std::to_string(i) + "]";
        const auto& payload = components[i].payload;
        if (const auto* button = std::get_if<Component::Button>(&payload))
            walkActions(button->actions, at + ".button.do", visit);
        else if (const auto* list = std::get_if<Component::ListSpec>(&payload))
            walkActions(list->actions, at + ".list.do", visit);
        else if (const auto* input = std::get_if<Component::Input>(&payload))
            walkActions(input->actions, at + ".input.do", visit);
        else if (const auto* slider = std::get_if<Component::SliderSpec>(&payload))
            walkActions(slider->onChange, at + ".slider.on_change", visit);
        else if (const auto* swatches = std::get_if<Component::Swatches>(&payload))
            walkActions(swatches->onClick, at + ".swatches.on_click", visit);
        else if (const auto* row = std::get_if<Component::Row>(&payload))
            walkActions(row->children, at + ".row", visit);
        else if (const auto* stack = std::get_if<Component::Stack>(&payload))
            walkActions(stack->children, at + ".stack", visit);
    }
}

} // namespace tessellon::spec
