// SPDX-License-Identifier: MIT
#include "TessellonCore/SymbolSearch.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace tessellon::core {

namespace {

std::vector<std::string> lowerCasedTerms(std::string_view query)
{
    std::string lowered;
    icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lowered);

    std::vector<std::string> terms;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(lowered.data());
    const auto length = static_cast<int32_t>(lowered.size());
    int32_t termStart = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (u_isUWhiteSpace(c)) {
            if (start > termStart)
                terms.push_back(lowered.substr(static_cast<std::size_t>(termStart), static_cast<std::size_t>(start - termStart)));
            termStart = i;
        }
    }
    if (length > termStart)
        terms.push_back(lowered.substr(static_cast<std::size_t>(termStart)));
    return terms;
}

// Counts and boundaries in user-perceived characters. Symbol names are nearly always ASCII, where
// every position but the one inside CR LF is a boundary, so ICU is only asked about the rest.
class NameGraphemes {
public:
    std::size_t count(std::string_view text)
    {
        if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80 && c != '\r'; }))
            return text.size();
        icu::BreakIterator* it = iteratorOver(text);
        if (!it)
            return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](unsigned char c) { return !U8_IS_TRAIL(c); }));
        std::size_t n = 0;
        for (it->first(); it->next() != icu::BreakIterator::DONE;)
            ++n;
        return n;
    }

    bool isBoundary(std::string_view text, std::size_t offset)
    {
        if (offset == 0 || offset >= text.size())
            return true;
        const auto before = static_cast<unsigned char>(text[offset - 1]);
        const auto after = static_cast<unsigned char>(text[offset]);
        if (before < 0x80 && after < 0x80)
            return !(before == '\r' && after == '\n');
        icu::BreakIterator* it = iteratorOver(text);
        return it ? it->isBoundary(static_cast<int32_t>(offset)) : !U8_IS_TRAIL(after);
    }

private:
    // None only when ICU lacks its break rules; callers then count code points instead.
    icu::BreakIterator* iteratorOver(std::string_view text)
    {
        UErrorCode status = U_ZERO_ERROR;
        if (!m_iterator) {
            m_iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                m_iterator.reset();
            if (!m_iterator)
                return nullptr;
        }
        UText utf8 = UTEXT_INITIALIZER;
        utext_openUTF8(&utf8, text.data(), static_cast<int64_t>(text.size()), &status);
        // The iterator keeps a shallow clone, so the UText may go; the bytes outlive every use here.
        m_iterator->setText(&utf8, status);
        utext_close(&utf8);
        return U_SUCCESS(status) ? m_iterator.get() : nullptr;
    }

    std::unique_ptr<icu::BreakIterator> m_iterator;
};

struct Term {
    std::string text;
    bool mayBeInside = false; // at least three characters
};

bool startsWith(NameGraphemes& graphemes, const std::string& text, const std::string& prefix)
{
    return text.starts_with(prefix) && graphemes.isBoundary(text, prefix.size());
}

bool containsWhole(NameGraphemes& graphemes, const std::string& text, const std::string& inner)
{
    for (auto at = text.find(inner); at != std::string::npos; at = text.find(inner, at + 1)) {
        if (graphemes.isBoundary(text, at) && graphemes.isBoundary(text, at + inner.size()))
            return true;
    }
    return false;
}

std::optional<int> points(NameGraphemes& graphemes, const Term& term, const SymbolEntry& entry)
{
    const auto equal = [&term](const std::string& s) { return s == term.text; };
    const auto prefixed = [&](const std::string& s) { return startsWith(graphemes, s, term.text); };
    if (std::any_of(entry.parts.begin(), entry.parts.end(), equal))
        return 0;
    if (std::any_of(entry.words.begin(), entry.words.end(), equal))
        return 0;
    if (std::any_of(entry.parts.begin(), entry.parts.end(), prefixed))
        return 1;
    if (std::any_of(entry.words.begin(), entry.words.end(), prefixed))
        return 2;
    if (term.mayBeInside
        && std::any_of(entry.parts.begin(), entry.parts.end(),
            [&](const std::string& s) { return containsWhole(graphemes, s, term.text); }))
        return 3;
    return std::nullopt;
}

struct Match {
    const SymbolEntry* entry;
    int score;
    std::size_t nameLength;
};

} // namespace

std::vector<std::string> searchSymbols(std::string_view query, const std::vector<SymbolEntry>& entries, std::size_t limit)
{
    NameGraphemes graphemes;
    std::vector<Term> terms;
    for (auto& text : lowerCasedTerms(query)) {
        const bool mayBeInside = graphemes.count(text) >= 3;
        terms.push_back({std::move(text), mayBeInside});
    }
    if (terms.empty() || limit == 0)
        return {};

    std::vector<Match> matches;
    for (const auto& entry : entries) {
        int score = 0;
        bool matched = true;
        for (const auto& term : terms) {
            const auto termPoints = points(graphemes, term, entry);
            if (!termPoints) {
                matched = false;
                break;
            }
            score += *termPoints;
        }
        if (matched)
            matches.push_back({&entry, score, graphemes.count(entry.name)});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.score != b.score ? a.score < b.score : a.nameLength < b.nameLength;
    });

    std::vector<std::string> names;
    for (std::size_t i = 0; i < matches.size() && i < limit; ++i)
        names.push_back(matches[i].entry->name);
    return names;
}

} // namespace tessellon::core
