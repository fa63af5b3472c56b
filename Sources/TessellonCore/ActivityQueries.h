// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// Bundle identifier to display name, as the store's application table gives them.
using AppNames = std::map<std::string, std::string, std::less<>>;

// One plain-English line for the coding agent: time stamp, application name and what happened.
// Nothing when the kind has no line, or when `highlighting` is given and what happened does not
// contain it (case-insensitively). The in-window suffix is left out for events in `inWindow`.
std::optional<std::string> describeEvent(const Event& event, const AppNames& names,
    const std::optional<std::string>& highlighting = std::nullopt,
    const std::optional<std::string>& inWindow = std::nullopt);

// A window title without a trailing " - ", " – " or " — " and the application's name.
std::string windowTitle(std::string_view title, std::string_view app);

} // namespace tessellon::core
