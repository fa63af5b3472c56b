// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::app {

// The names of widget icon files. A symbol icon is "icon-" + gradient name + "-" + symbol name +
// ".png" ("icon-amber-star.fill.png"); a chosen picture is "icon-" + the chosen file's name. The
// names come back from widget.json files, shared widgets' too, so what they name is checked
// before it is used as part of a path.
struct SymbolIconName {
    std::string colorName;
    std::string symbol;
    friend bool operator==(const SymbolIconName&, const SymbolIconName&) = default;
};

// The gradient and symbol of a symbol icon's file name: the text between "icon-" and ".png",
// split at its first "-" that leaves a non-empty piece before it (so the symbol keeps any later
// "-"). None unless there are exactly two pieces and the symbol could name nothing but itself:
// no "/" or NUL, not "." or "..". Whether the gradient and symbol exist is the caller's check.
std::optional<SymbolIconName> parseSymbolIconName(std::string_view fileName);

std::string symbolIconFileName(std::string_view colorName, std::string_view symbol);
// "icon-" + the last component of the chosen file's path, as it is (case, spaces, extension).
std::string imageIconFileName(const std::filesystem::path& chosen);

// A name that can only stand for an entry directly inside a folder: not empty, not "." or "..",
// without "/" or NUL. A web address or a path elsewhere is none of these.
bool isBareFileName(std::string_view name);

// The icon file of a widget: the entry of that bare name inside the folder, else none.
std::optional<std::filesystem::path> iconFileIn(const std::filesystem::path& folder, std::string_view name);

} // namespace tessellon::app
