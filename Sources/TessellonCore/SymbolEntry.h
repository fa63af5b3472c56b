// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace tessellon::core {

// One symbol of the icon picker's catalogue with its extra search words.
struct SymbolEntry {
    std::string name;               // dotted, e.g. "square.and.arrow.up"
    std::vector<std::string> parts; // the name split at dots, empty pieces dropped
    std::vector<std::string> words; // kept as given

    SymbolEntry(std::string name, std::vector<std::string> words);

    friend bool operator==(const SymbolEntry&, const SymbolEntry&) = default;
};

} // namespace tessellon::core
