// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace tessellon::core {

// The one folder per user that holds everything the system keeps apart from its settings:
// $XDG_DATA_HOME/Tessellon (default ~/.local/share/Tessellon). Locations are computed once.
namespace DataPaths {

const std::filesystem::path& directory();
const std::filesystem::path& database();    // tessellon.sqlite
const std::filesystem::path& widgets();     // the user's own widget folders
const std::filesystem::path& widgetData();  // what widgets store between runs
const std::filesystem::path& suggestions(); // widget-idea runs
const std::filesystem::path& shots();       // nothing writes it; the screen-text source removes it

// Name of the marker that keeps desktop search indexers out of the folder.
inline constexpr const char* noIndexMarker = ".trackerignore";

// Creates the data folder (mode 0700, tightening an existing one) and its no-index marker.
// Throws std::filesystem::filesystem_error when the folder cannot be made; the marker never fails it.
void prepare();
void prepare(const std::filesystem::path& folder);

} // namespace DataPaths

} // namespace tessellon::core
