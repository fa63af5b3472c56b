// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/SymbolEntry.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core {

// The names of the entries that match every term of the query, best first, at most `limit`.
// Only the query is lower-cased; parts and words are compared exactly.
std::vector<std::string> searchSymbols(std::string_view query, const std::vector<SymbolEntry>& entries, std::size_t limit);

} // namespace tessellon::core
