// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tessellon::core {

namespace {

struct Rule {
    const char* pattern;
    const char* replacement;
    // Texts of which a match holds at least one, one per line; a text holding none is skipped
    // without running the pattern.
    const char* cues;
};

// Applied in this order, each to the output of the one before.
constexpr std::array<Rule, 8> ruleTable{{
    // A private key block; one without its end line runs to the end of the text.
    {R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\z))", "[secret]",
        "-----BEGIN "},
    // A JSON Web Token.
    {R"(\beyJ[A-Za-z0-9_\-]{8,}+\.[A-Za-z0-9_\-]{8,}+\.[A-Za-z0-9_\-]{8,})", "[secret]", "eyJ"},
    // An assignment to a name that says it holds a secret: the name and the sign stay. The name is
    // checked for a keyword by a lookahead and then taken whole, so long names cost linear time. The
    // value is every quoted or bare piece up to the next blank, a quote left open running to the line
    // end, so no part of it stays visible and a second pass finds only the mark.
    {R"(\b((?=[A-Z])(?=[A-Z0-9_]*?(?:KEY|SECRET|TOKEN|PASS|DSN|CREDENTIAL|AUTH|DATABASE_URL))[A-Z0-9_]++\s*+[=:]\s*+)(?:"[^"\n]*+"?|'[^'\n]*+'?|[^\s"']++)++)",
     "$1[secret]", "KEY\nSECRET\nTOKEN\nPASS\nDSN\nCREDENTIAL\nAUTH\nDATABASE_URL"},
    // The password in an address's user information. Schemes are short; the cap keeps a long run of
    // scheme characters from being rescanned at every boundary inside it.
    {R"(\b([a-z][a-z0-9+.\-]{0,31}+://[^/\s:@]++:)[^/\s@]++@)", "$1[secret]@", "://"},
    // An AI model provider's API key.
    {R"(\bsk-[A-Za-z0-9_\-]{20,})", "[secret]", "sk-"},
    // A code-hosting access token (personal, OAuth, user-to-server, server-to-server, refresh).
    {R"(\bgh[pousr]_[A-Za-z0-9]{30,})", "[secret]", "ghp_\ngho_\nghu_\nghs_\nghr_"},
    // A cloud access key identifier.
    {R"(\bAKIA[0-9A-Z]{16}\b)", "[secret]", "AKIA"},
    // A payment service key (secret, publishable, restricted).
    {R"(\b[spr]k_(?:live|test)_[A-Za-z0-9]{16,})", "[secret]", "k_live_\nk_test_"},
}};

// A rule's cues, one per line of its list.
std::vector<std::string_view> cuesOf(const Rule& rule)
{
    std::vector<std::string_view> cues;
    for (std::string_view list = rule.cues; !list.empty();) {
        const std::size_t end = std::min(list.find('\n'), list.size());
        cues.push_back(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return cues;
}

// A maximal run of at least this many of A-Z, a-z, 0-9, _ and - is looked at by its mix.
constexpr int32_t longRun = 32;
constexpr const char* environmentFilePattern =
    R"((?:^|[\s/●])(?:[\w.-]*\.env(?:\.[\w-]+)*|\.envrc)(?=$|[\s—–\-·|]))";

std::unique_ptr<icu::RegexPattern> compile(const char* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status) || !compiled)
        throw std::logic_error(std::string("secret pattern does not compile: ") + pattern);
    return compiled;
}

// Compiled once, on first use; a pattern is read-only afterwards and hands out a matcher per use.
struct Patterns {
    std::array<std::unique_ptr<icu::RegexPattern>, ruleTable.size()> rules;
    std::array<icu::UnicodeString, ruleTable.size()> replacements;
    std::array<std::vector<icu::UnicodeString>, ruleTable.size()> cues;
    std::unique_ptr<icu::RegexPattern> environmentFile;

    Patterns()
    {
        for (std::size_t i = 0; i < ruleTable.size(); ++i) {
            rules[i] = compile(ruleTable[i].pattern);
            replacements[i] = icu::UnicodeString::fromUTF8(ruleTable[i].replacement);
            for (const auto cue : cuesOf(ruleTable[i]))
                cues[i].push_back(icu::UnicodeString::fromUTF8(icu::StringPiece(cue.data(), static_cast<int32_t>(cue.size()))));
        }
        environmentFile = compile(environmentFilePattern);
    }
};

const Patterns& patterns()
{
    static const Patterns compiled;
    return compiled;
}

icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern.matcher(text, status));
    if (U_FAILURE(status) || !result)
        throw std::bad_alloc();
    return result;
}

bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isRunCharacter(char16_t c) { return isUpper(c) || isLower(c) || isDigit(c) || c == u'_' || c == u'-'; }

// A long run mixing both cases and digits looks like a generated key; runs in one case
// (hex digests, identifiers, long words) are left alone.
bool looksRandom(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int upper = 0;
    int lower = 0;
    int digits = 0;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = text.charAt(i);
        upper += isUpper(c);
        lower += isLower(c);
        digits += isDigit(c);
    }
    return upper >= 2 && lower >= 2 && digits >= 3;
}

constexpr std::size_t webTokenRule = 1;

// The web-token rule, tried only where a token can begin. Its first part runs to the end of a run
// of token characters, so when a start fails every later start in the same run fails the same way;
// searching the usual way would try them all and take quadratic time on "eyJ-eyJ-…".
bool replaceWebTokens(const icu::RegexPattern& pattern, icu::UnicodeString& text)
{
    static const icu::UnicodeString prefix = icu::UnicodeString::fromUTF8("eyJ");
    static const std::unique_ptr<icu::RegexPattern> wordBoundary = compile(R"(\b)");
    auto token = matcher(pattern, text);
    token->useTransparentBounds(true);
    auto boundary = matcher(*wordBoundary, text);
    boundary->useTransparentBounds(true);
    icu::UnicodeString result;
    int32_t copied = 0;
    const int32_t length = text.length();
    for (int32_t at = text.indexOf(prefix); at >= 0 && at < length;) {
        UErrorCode status = U_ZERO_ERROR;
        token->region(at, length, status);
        if (U_SUCCESS(status) && token->lookingAt(status) && U_SUCCESS(status)) {
            const int32_t end = token->end(status);
            result.append(text, copied, at - copied).append(icu::UnicodeString::fromUTF8(secretMark));
            copied = end;
            at = text.indexOf(prefix, end);
            continue;
        }
        // Failing only for want of a word boundary says nothing about later starts in the run.
        status = U_ZERO_ERROR;
        boundary->region(at, length, status);
        const bool atBoundary = U_SUCCESS(status) && boundary->lookingAt(status) && U_SUCCESS(status);
        int32_t next = at + 1;
        if (atBoundary) {
            while (next < length && isRunCharacter(text.charAt(next)))
                ++next;
        }
        at = text.indexOf(prefix, next);
    }
    if (copied == 0)
        return false;
    result.append(text, copied, length - copied);
    text = std::move(result);
    return true;
}

// Every rule's cues by their first byte, for the check below.
struct CueIndex {
    std::array<std::vector<std::string_view>, 256> startingWith;

    CueIndex()
    {
        for (const auto& rule : ruleTable)
            for (const auto cue : cuesOf(rule))
                startingWith[static_cast<unsigned char>(cue[0])].push_back(cue);
    }
};

} // namespace

// Whether any rule can apply, read on the UTF-8 bytes in one pass without converting: every cue
// and every run character is ASCII, and ASCII bytes stand for themselves in UTF-8 (also around
// invalid sequences), so a cue or a long mixed run is in the bytes exactly when it is in the
// text. Most texts (titles, element names) hold neither and skip ICU altogether.
bool mayHoldSecrets(std::string_view text)
{
    static const CueIndex cues;
    std::size_t runStart = 0;
    int upper = 0, lower = 0, digits = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
        if (isRunCharacter(char16_t(c))) {
            upper += isUpper(char16_t(c));
            lower += isLower(char16_t(c));
            digits += isDigit(char16_t(c));
        } else {
            if (i - runStart >= std::size_t(longRun) && upper >= 2 && lower >= 2 && digits >= 3)
                return true;
            runStart = i + 1;
            upper = lower = digits = 0;
        }
        for (const auto cue : cues.startingWith[c]) {
            if (text.substr(i, cue.size()) == cue)
                return true;
        }
    }
    return false;
}

std::string redactSecrets(std::string_view text)
{
    if (!mayHoldSecrets(text))
        return std::string(text);
    const Patterns& compiled = patterns();
    icu::UnicodeString current = toUnicode(text);
    bool changed = false;

    for (std::size_t i = 0; i < ruleTable.size(); ++i) {
        const auto& cues = compiled.cues[i];
        if (std::none_of(cues.begin(), cues.end(), [&](const icu::UnicodeString& cue) { return current.indexOf(cue) >= 0; }))
            continue;
        if (i == webTokenRule) {
            changed |= replaceWebTokens(*compiled.rules[i], current);
            continue;
        }
        auto found = matcher(*compiled.rules[i], current);
        if (!found->find())
            continue;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString replaced = found->replaceAll(compiled.replacements[i], status);
        if (U_FAILURE(status))
            throw std::bad_alloc();
        if (replaced != current) {
            current = std::move(replaced);
            changed = true;
        }
    }

    // Maximal runs, found in one pass; replaced last to first so earlier positions stay valid.
    struct Run {
        int32_t start;
        int32_t end;
    };
    std::vector<Run> runs;
    const int32_t length = current.length();
    for (int32_t i = 0; i < length;) {
        if (!isRunCharacter(current.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < length && isRunCharacter(current.charAt(i)))
            ++i;
        if (i - start >= longRun && looksRandom(current, start, i))
            runs.push_back({start, i});
    }
    const icu::UnicodeString mark = toUnicode(secretMark);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        current.replace(run->start, run->end - run->start, mark);
        changed = true;
    }

    // Untouched text is returned as given, so bytes that are not valid UTF-8 survive too.
    if (!changed)
        return std::string(text);
    std::string result;
    current.toUTF8String(result);
    return result;
}

bool showsSecretsFile(std::string_view windowTitle)
{
    const icu::UnicodeString title = toUnicode(windowTitle);
    return matcher(*patterns().environmentFile, title)->find();
}

} // namespace tessellon::core
