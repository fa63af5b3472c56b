// SPDX-License-Identifier: MIT
#include "TessellonCore/SymbolEntry.h"

#include <algorithm>
#include <utility>

namespace tessellon::core {

SymbolEntry::SymbolEntry(std::string name, std::vector<std::string> words)
    : name(std::move(name))
    , words(std::move(words))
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
