// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace tessellon::spec {

// Calls `visit` with every action and its widget.json path, without copying the actions; the
// checks walk every loaded widget this way.
using ActionVisit = std::function<void(const std::string& path, const Action& action)>;

// The actions of a list, at base + "[j]".
void walkActions(const std::vector<Action>& actions, const std::string& base, const ActionVisit& visit);
// The actions of components, base being the path of the list.
void walkActions(const std::vector<Component>& components, const std::string& base, const ActionVisit& visit);

} // namespace tessellon::spec
