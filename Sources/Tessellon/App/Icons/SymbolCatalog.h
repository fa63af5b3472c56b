// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/SymbolEntry.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessellon::app {

class SymbolSet;

// What a catalogue is built from: every symbol name in display order, extra search words per name,
// and further names that draw one of the symbols (the alias table's) and so may be chosen too.
struct SymbolSource {
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>, std::less<>> keywords;
    std::vector<std::string> alsoNamed;
};

// The symbols the icon picker offers, with their search words, and the search over them. The
// catalogue is read once, at the first search that needs it (a blank query never does), and
// never changes; every member may be called from any thread.
class SymbolCatalog {
public:
    static constexpr std::size_t limit = 160;

    // The catalogue of the symbol set compiled into the program.
    static const SymbolCatalog& standard();

    explicit SymbolCatalog(std::function<SymbolSource()> load);

    // The set's symbols by the names widgets use: for each symbol (in the set's order) its
    // shortest alias, else its own name with hyphens as dots, else its own name, whichever the
    // set resolves back to that symbol; then the same name with ".fill" when the symbol has a
    // fill weight. Its words: the symbol's own name pieces, its other aliases' pieces, its
    // categories and its tags (each tag and each word of it), lower-cased, without repeats.
    static SymbolSource source(const SymbolSet& set);
    // The entries of a source in its order, without the script- and locale-specific variants
    // (a name whose last dot part is exactly one of their suffixes).
    static std::vector<core::SymbolEntry> entries(const SymbolSource& source);

    const std::vector<core::SymbolEntry>& all() const;
    // The suggested symbols for a query without any character but whitespace; otherwise the
    // best matches of the catalogue, at most `limit`.
    std::vector<std::string> search(std::string_view query) const;
    // Whether the name is exactly one the catalogue offers or one of its other names.
    bool contains(std::string_view name) const;

private:
    void build() const;

    std::function<SymbolSource()> m_load;
    mutable std::once_flag m_built;
    mutable std::vector<core::SymbolEntry> m_all;
    mutable std::unordered_set<std::string> m_names;
};

} // namespace tessellon::app
