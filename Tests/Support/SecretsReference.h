// SPDX-License-Identifier: MIT
// The eight secret patterns and the long-run rule written out as plainly as they are defined, with
// ICU's regular expressions as the definition reads them: what the redaction must take whatever
// its other rules decide. The tests tell with it the lines these patterns name apart from ordinary
// text, and the fuzz targets and property tests check with it that nothing they name outlives a
// redaction but the mark.
#pragma once

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessellon::test {

namespace reference {

// Each pattern with its template; group 1, where a pattern has it, stays before the mark.
struct Pattern {
    const char* name;
    const char* text;
    // What follows the mark in the template ("@" for an address).
    const char16_t* after;
};

inline constexpr Pattern patterns[] = {
    {"private key block", R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\z))", u""},
    {"web token", R"(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})", u""},
    {"secret's name",
        R"(\b((?=[A-Z])[A-Z0-9_]*(?:KEY|SECRET|TOKEN|PASSWORD|PASSWD|PASS|DSN|CREDENTIALS?|AUTH|DATABASE_URL)[A-Z0-9_]*\s*[=:]\s*)(?:"[^"\n]*"|'[^'\n]*'|[^\s"']+))",
        u""},
    {"address", R"(\b([a-z][a-z0-9+.\-]*://[^/\s:@]+:)[^/\s@]+@)", u"@"},
    {"provider key", R"(\bsk-[A-Za-z0-9_\-]{20,})", u""},
    {"code-hosting token", R"(\bgh[pousr]_[A-Za-z0-9]{30,})", u""},
    {"access key id", R"(\bAKIA[0-9A-Z]{16}\b)", u""},
    {"payment key", R"(\b[spr]k_(?:live|test)_[A-Za-z0-9]{16,})", u""},
};

inline const icu::UnicodeString& mark()
{
    static const icu::UnicodeString text(u"[secret]");
    return text;
}

inline const std::vector<std::unique_ptr<icu::RegexPattern>>& compiled()
{
    static const auto& all = *[] {
        auto* result = new std::vector<std::unique_ptr<icu::RegexPattern>>;
        for (const Pattern& pattern : patterns) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where;
            result->emplace_back(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern.text), 0, where, status));
            if (U_FAILURE(status))
                throw std::logic_error(std::string("reference pattern does not compile: ") + pattern.name);
        }
        return result;
    }();
    return all;
}

inline bool isRunCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// One thing a pattern names: where, and what the template puts there.
struct Match {
    const char* pattern;
    int32_t start;
    int32_t end;
    icu::UnicodeString replacement;
    // How much of the match's start stays before the mark (its group 1).
    int32_t kept = 0;
};

// Every match of one pattern over the text, left to right without overlap.
inline std::vector<Match> matchesOf(std::size_t index, const icu::UnicodeString& text)
{
    std::vector<Match> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled()[index]->matcher(text, status));
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
        Match match{patterns[index].name, matcher->start(status), matcher->end(status), {}};
        if (matcher->groupCount() >= 1 && matcher->start(1, status) >= 0) {
            match.replacement = matcher->group(1, status);
            match.kept = match.replacement.length();
        }
        match.replacement.append(mark()).append(patterns[index].after);
        result.push_back(std::move(match));
    }
    if (U_FAILURE(status))
        throw std::runtime_error("reference pattern failed to match");
    return result;
}

// The long-run rule's runs in the text.
inline std::vector<Match> longRuns(const icu::UnicodeString& text)
{
    std::vector<Match> result;
    for (int32_t i = 0; i < text.length();) {
        if (!isRunCharacter(text.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        int upper = 0, lower = 0, digits = 0;
        for (; i < text.length() && isRunCharacter(text.charAt(i)); ++i) {
            const char16_t c = text.charAt(i);
            upper += c >= u'A' && c <= u'Z';
            lower += c >= u'a' && c <= u'z';
            digits += c >= u'0' && c <= u'9';
        }
        if (i - start >= 32 && upper >= 2 && lower >= 2 && digits >= 3)
            result.push_back({"long run", start, i, mark(), 0});
    }
    return result;
}

inline icu::UnicodeString replaced(const icu::UnicodeString& text, const std::vector<Match>& matches)
{
    icu::UnicodeString result;
    int32_t copied = 0;
    for (const Match& match : matches) {
        result.append(text, copied, match.start - copied).append(match.replacement);
        copied = match.end;
    }
    return result.append(text, copied, text.length() - copied);
}

inline std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace reference

// The text as the defined algorithm redacts it: each pattern over the output of the one before,
// then the long-run rule.
inline std::string referenceRedaction(std::string_view text)
{
    icu::UnicodeString current = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (std::size_t i = 0; i < std::size(reference::patterns); ++i)
        current = reference::replaced(current, reference::matchesOf(i, current));
    return reference::utf8(reference::replaced(current, reference::longRuns(current)));
}

// What the defined patterns still find in a redacted text other than the mark (a match whose
// template would change it): the pattern's name and the text it names, or nothing. Each pattern
// looks at the text as it stands, so a later pattern is not hidden by an earlier one's mark.
inline std::optional<std::string> floorFinds(std::string_view redacted)
{
    const icu::UnicodeString text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(redacted.data(), static_cast<int32_t>(redacted.size())));
    const auto unchanged = [&](const reference::Match& match) {
        return text.compare(match.start, match.end - match.start, match.replacement) == 0;
    };
    for (std::size_t i = 0; i < std::size(reference::patterns); ++i) {
        for (const auto& match : reference::matchesOf(i, text)) {
            if (!unchanged(match))
                return std::string(match.pattern) + " finds \"" + reference::utf8(icu::UnicodeString(text, match.start, match.end - match.start)) + "\"";
        }
    }
    for (const auto& match : reference::longRuns(text))
        return std::string(match.pattern) + " finds \"" + reference::utf8(icu::UnicodeString(text, match.start, match.end - match.start)) + "\"";
    return std::nullopt;
}

// The pieces of the given text that the defined redaction takes from it (each pattern over the
// output of the one before, then the long-run rule; the part of a match the mark replaces): runs
// of six or more characters of letters, digits and "_-+/" that stand nowhere else in the text.
// None may stand in a redaction's output, whatever became of the text around them.
inline std::vector<std::string> takenPieces(std::string_view given)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(given.data(), static_cast<int32_t>(given.size())));
    // The text as the redaction goes on, and where each of its characters stands in the given
    // text (-1 for a mark's).
    icu::UnicodeString current = text;
    std::vector<int32_t> origin(std::size_t(text.length()));
    for (int32_t k = 0; k < text.length(); ++k)
        origin[std::size_t(k)] = k;
    std::vector<bool> taken(std::size_t(text.length()), false);
    const auto replace = [&](const std::vector<reference::Match>& matches) {
        icu::UnicodeString next;
        std::vector<int32_t> nextOrigin;
        int32_t copied = 0;
        const auto copy = [&](int32_t from, int32_t to) {
            next.append(current, from, to - from);
            nextOrigin.insert(nextOrigin.end(), origin.begin() + from, origin.begin() + to);
        };
        for (const auto& match : matches) {
            copy(copied, match.start + match.kept);
            for (int32_t k = match.start + match.kept; k < match.end; ++k) {
                if (origin[std::size_t(k)] >= 0)
                    taken[std::size_t(origin[std::size_t(k)])] = true;
            }
            const int32_t added = match.replacement.length() - match.kept;
            next.append(match.replacement, match.kept, added);
            nextOrigin.insert(nextOrigin.end(), std::size_t(added), -1);
            copied = match.end;
        }
        copy(copied, current.length());
        current = std::move(next);
        origin = std::move(nextOrigin);
    };
    for (std::size_t i = 0; i < std::size(reference::patterns); ++i)
        replace(reference::matchesOf(i, current));
    replace(reference::longRuns(current));

    const auto piece = [](char16_t c) { return reference::isRunCharacter(c) || c == u'+' || c == u'/'; };
    icu::UnicodeString outside = text;
    for (int32_t k = 0; k < text.length(); ++k) {
        if (taken[std::size_t(k)])
            outside.setCharAt(k, u'\n');
    }
    std::vector<std::string> result;
    for (int32_t i = 0; i < text.length();) {
        if (!taken[std::size_t(i)] || !piece(text.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < text.length() && taken[std::size_t(i)] && piece(text.charAt(i)))
            ++i;
        const icu::UnicodeString run(text, start, i - start);
        if (run.length() >= 6 && outside.indexOf(run) < 0 && reference::mark().indexOf(run) < 0)
            result.push_back(reference::utf8(run));
    }
    return result;
}

// Whether the patterns change the line, read after the line before it (a name's value may follow
// on the next line).
inline bool referenceChangesLine(const std::string& previous, const std::string& line)
{
    const std::string both = previous + "\n" + line;
    const std::string redacted = referenceRedaction(both);
    return redacted.substr(redacted.rfind('\n') + 1) != line;
}

} // namespace tessellon::test
