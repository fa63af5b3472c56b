// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace tessellon::spec {

// Whether a widget folder loads, told to the coding agent in one line.
struct WidgetCheck {
    bool ok = false;
    std::string report;
};

// Reads the folder's widget.json with the full reader and its checks, then makes sure that every
// script a run action names is in the folder (a link leading out of it does not count). Reports
// only the first problem; never throws.
WidgetCheck checkWidget(const std::filesystem::path& folder);

} // namespace tessellon::spec
