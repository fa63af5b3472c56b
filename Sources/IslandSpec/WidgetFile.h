// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessellon::spec {

// The largest widget.json read. Widget folders come from anyone; a real widget is a few kilobytes.
inline constexpr std::uintmax_t maxWidgetFileBytes = 4 * 1024 * 1024;

// The bytes of a widget file (a link to one is followed). Throws std::filesystem::filesystem_error
// when it is missing, not a regular file, larger than maxWidgetFileBytes or unreadable.
std::string readWidgetFile(const std::filesystem::path& file);

// Whether `path` is `root` or lies below it; both must be free of "." and ".." and of links
// (canonical), since only their components are compared.
bool liesWithin(const std::filesystem::path& path, const std::filesystem::path& root);

// Whether a symbolic link in a widget folder keeps to the folder judged by its text alone: the
// link lies in `folderOfLink` (relative to the widget root, "" at the top) and `target` is what it
// says. An absolute target, and one whose ".." climbs to the root or above it at any step, does
// not: "../weather/notes.txt" names the folder by its own name, which another copy of the widget
// does not have. Install copies only links that keep to the folder; the review marks the others.
bool linkKeepsInside(const std::filesystem::path& folderOfLink, const std::filesystem::path& target);

} // namespace tessellon::spec
