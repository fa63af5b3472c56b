// SPDX-License-Identifier: MIT
#include "TessellonCore/SymbolEntry.h"

#include <algorithm>
#include <utility>

namespace tessellon::core {

SymbolEntry::SymbolEntry(std::string fullName, std::vector<std::string> searchWords)
    : name(std::move(fullName))
    , words(std::move(searchWords))
{
    std::size_t start = 0;
    while (start <= this->name.size()) {
        const auto dot = std::min(this->name.find('.', start), this->name.size());
        if (dot > start)
            parts.push_back(this->name.substr(start, dot - start));
        start = dot + 1;
    }
}

} // namespace tessellon::core
