// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/SymbolCatalog.h"

#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "TessellonCore/SymbolSearch.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace tessellon::app {

namespace {

// Last name parts that mark a script- or locale-specific variant of a symbol.
constexpr std::array<std::string_view, 29> localizedSuffixes{"ar", "hi", "he", "ja", "ko", "th", "zh", "rtl", "bn", "gu",
    "kn", "ml", "mr", "or", "pa", "ta", "te", "my", "km", "el", "ru", "sat", "mni", "ug", "ur", "fa", "ps", "sd", "si"};

bool isLocalizedVariant(std::string_view name)
{
    if (name.find('.') == std::string_view::npos)
        return false;
    std::string_view last;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        if (dot > start)
            last = name.substr(start, dot - start);
        start = dot + 1;
    }
    return std::find(localizedSuffixes.begin(), localizedSuffixes.end(), last) != localizedSuffixes.end();
}

// The same notion of whitespace as the search's own split into terms, so a query that the search
// would find no terms in shows the suggestions rather than nothing.
bool isBlank(std::string_view query)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(query.data());
    const auto length = static_cast<int32_t>(query.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            return false;
    }
    return true;
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
}

class Words {
public:
    void add(const std::string& word)
    {
        std::string low = lowered(word);
        if (!low.empty() && std::find(m_words.begin(), m_words.end(), low) == m_words.end())
            m_words.push_back(std::move(low));
    }
    void addPieces(std::string_view text, char separator)
    {
        for (const auto& piece : split(text, separator))
            add(piece);
    }
    std::vector<std::string> take() { return std::move(m_words); }

private:
    std::vector<std::string> m_words;
};

} // namespace

const SymbolCatalog& SymbolCatalog::standard()
{
    static const SymbolCatalog catalogue([] { return source(SymbolSet::standard()); });
    return catalogue;
}

SymbolCatalog::SymbolCatalog(std::function<SymbolSource()> load)
    : m_load(std::move(load))
{
}

SymbolSource SymbolCatalog::source(const SymbolSet& set)
{
    std::map<std::string, std::vector<std::string>, std::less<>> aliasesOf;
    for (const auto& [dotted, name] : set.aliases())
        aliasesOf[name].push_back(dotted);
    for (auto& [name, dotted] : aliasesOf)
        std::sort(dotted.begin(), dotted.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });

    SymbolSource made;
    for (const auto& entry : set.catalogue()) {
        const auto found = aliasesOf.find(entry.name);
        const std::vector<std::string> none;
        const std::vector<std::string>& aliases = found == aliasesOf.end() ? none : found->second;

        std::vector<std::string> candidates = aliases;
        std::string dotted = entry.name;
        std::replace(dotted.begin(), dotted.end(), '-', '.');
        candidates.push_back(dotted);
        candidates.push_back(entry.name);
        const auto drawsIt = [&](const std::string& name, bool fill) {
            return set.resolve(name) == SymbolSet::Resolved{entry.name, fill};
        };
        const auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return drawsIt(c, false); });
        if (chosen == candidates.end())
            continue;

        Words words;
        words.addPieces(entry.name, '-');
        for (const auto& alias : aliases)
            if (alias != *chosen)
                words.addPieces(alias, '.');
        for (const auto& category : entry.categories)
            words.add(category);
        for (const auto& tag : entry.tags) {
            words.add(tag);
            words.addPieces(tag, ' ');
        }
        const std::vector<std::string> keywords = words.take();

        made.order.push_back(*chosen);
        made.keywords.emplace(*chosen, keywords);
        if (entry.fill && drawsIt(*chosen + ".fill", true)) {
            made.order.push_back(*chosen + ".fill");
            made.keywords.emplace(*chosen + ".fill", keywords);
        }
        for (const auto& alias : aliases) {
            if (alias == *chosen)
                continue;
            made.alsoNamed.push_back(alias);
            if (entry.fill)
                made.alsoNamed.push_back(alias + ".fill");
        }
    }
    return made;
}

std::vector<core::SymbolEntry> SymbolCatalog::entries(const SymbolSource& source)
{
    std::vector<core::SymbolEntry> list;
    list.reserve(source.order.size());
    for (const auto& name : source.order) {
        if (isLocalizedVariant(name))
            continue;
        const auto found = source.keywords.find(name);
        list.emplace_back(name, found == source.keywords.end() ? std::vector<std::string>{} : found->second);
    }
    return list;
}

void SymbolCatalog::build() const
{
    std::call_once(m_built, [this] {
        const SymbolSource source = m_load ? m_load() : SymbolSource{};
        m_all = entries(source);
        for (const auto& entry : m_all)
            m_names.insert(entry.name);
        for (const auto& name : source.alsoNamed)
            m_names.insert(name);
    });
}

const std::vector<core::SymbolEntry>& SymbolCatalog::all() const
{
    build();
    return m_all;
}

std::vector<std::string> SymbolCatalog::search(std::string_view query) const
{
    if (isBlank(query))
        return AuroraIcon::suggested();
    return core::searchSymbols(query, all(), limit);
}

bool SymbolCatalog::contains(std::string_view name) const
{
    build();
    return m_names.contains(std::string(name));
}

} // namespace tessellon::app
