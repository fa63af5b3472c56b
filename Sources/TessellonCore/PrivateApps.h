// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core {

// The applications whose windows, input, clipboard and screen are never recorded, pictured or
// driven, by application id (the desktop-entry id). One list and one fallback for every reader:
// the recording, the application's screen, the tool server's screen tools and the privacy page.
namespace PrivateApps {

// The setting that holds the user's list.
inline constexpr std::string_view key = "privateApps";

// The list that applies until the user keeps one of their own.
const std::vector<std::string>& defaults();

// The user's list from the stored setting (absent when the settings or the key are missing); the
// default list when it is absent or holds anything but a list of texts: a broken setting must
// never make every application readable.
std::vector<std::string> read(const std::optional<JSONValue>& setting);

// Whether the setting is missing or unusable, so that the default list applies.
bool usesDefaults(const std::optional<JSONValue>& setting);

} // namespace PrivateApps

} // namespace tessellon::core
