// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessellon::spec {

// An installed application that the island's search can open.
struct AppEntry {
    std::string name; // display name, searched and shown
    std::string path; // where it lives on disk

    friend bool operator==(const AppEntry&, const AppEntry&) = default;
};

} // namespace tessellon::spec
