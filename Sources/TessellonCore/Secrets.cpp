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

namespace {

// What text recognition makes of secrets, and how each is put back. Every pattern works on one line.
struct RecognizedPatterns {
    // "postgres: //": the blank goes.
    std::unique_ptr<icu::RegexPattern> schemeGap = compile(R"(\b([a-z][a-z0-9+.\-]{0,31}+):[ \t]++//)");
    // Where a key of a known shape begins, as recognition may read its prefix: the underscore or
    // hyphen read as a blank, another dash or nothing, letters of the mode's word lost.
    std::unique_ptr<icu::RegexPattern> keyStart = compile(
        R"(\b(?:gh[pousr][ _]*+|[spr]k[ _]++(?:[Ll][Ii1][Vv][Ee]?+|[Tt][Ee][Ss][Tt]?+)[ _]*+|sk[ \t]*+[\-\u2013\u2014][ \t]*+|(eyJ)))");
    // A name in capitals before an assignment's sign, its words joined by blanks, underscores or slashes.
    std::unique_ptr<icu::RegexPattern> assignedName = compile(R"(\b[A-Z][A-Z0-9]*+(?:[ _/]++[A-Z0-9]++)*+[ \t]*+[=:])");
};

const RecognizedPatterns& recognizedPatterns()
{
    static const RecognizedPatterns compiled;
    return compiled;
}

// The words that make a name one of a secret (as the assignment rule has them), and the words that
// mark a line as showing one.
constexpr std::string_view secretNameWords[] = {"KEY", "SECRET", "TOKEN", "PASS", "DSN", "CREDENTIAL", "AUTH", "DATABASE_URL"};
constexpr std::string_view cueWords[] = {"KEY", "SECRET", "TOKEN", "PASS", "CREDENTIAL"};
// Key prefixes that, left standing with a long run after them, show a key the rules did not take.
constexpr std::string_view keyPrefixes[] = {"ghp_", "gho_", "ghu_", "ghs_", "ghr_", "sk_live_", "sk_test_", "pk_live_",
    "pk_test_", "rk_live_", "rk_test_", "sk-", "AKIA"};
constexpr int32_t longestShortKey = 20;
// Longer lines are not recognised text.
constexpr int32_t longestRecognizedLine = 2000;
// In recognised text a run mixing both cases and digits is taken as generated from this length on.
constexpr int32_t recognizedRun = 24;
// The first part of a key after its prefix is at least this long.
constexpr int32_t shortestKeyPart = 8;

std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isCapitalCharacter(char16_t c) { return isUpper(c) || isDigit(c) || c == u'_'; }

bool holdsAny(std::string_view text, const auto& words)
{
    return std::any_of(std::begin(words), std::end(words), [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

void replaceAll(const icu::RegexPattern& pattern, icu::UnicodeString& text, const char* replacement)
{
    auto found = matcher(pattern, text);
    if (!found->find())
        return;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString replaced = found->replaceAll(icu::UnicodeString::fromUTF8(replacement), status);
    if (U_FAILURE(status))
        throw std::bad_alloc();
    text = std::move(replaced);
}

// A piece that recognition may have broken off a generated run: one with digits or with both cases
// past its first letter, or a lone capital or digit. Words of prose (lower case, one capital first,
// or all capitals) are none.
bool isFragment(const icu::UnicodeString& line, int32_t start, int32_t end)
{
    if (end - start == 1)
        return isUpper(line.charAt(start)) || isDigit(line.charAt(start));
    bool upper = false;
    bool lower = false;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = line.charAt(i);
        if (isDigit(c))
            return true;
        upper |= i > start && isUpper(c);
        lower |= isLower(c);
    }
    return upper && lower;
}

// Whether a key of a known shape starts at `from` (just past its prefix): its first part, with the
// fragments recognition split off it, is long and looks generated. Words of prose after a prefix
// ("sk-learn is installed") are no key.
bool keyFollows(const icu::UnicodeString& line, int32_t from, bool dots)
{
    const auto isKeyCharacter = [dots](char16_t c) {
        return isRunCharacter(c) || c == u'\u2013' || c == u'\u2014' || (dots && c == u'.');
    };
    icu::UnicodeString key;
    int32_t at = from;
    for (;;) {
        const int32_t start = at;
        while (at < line.length() && isKeyCharacter(line.charAt(at)))
            ++at;
        key.append(line, start, at - start);
        int32_t next = at;
        while (next < line.length() && isBlank(line.charAt(next)))
            ++next;
        int32_t pieceEnd = next;
        while (pieceEnd < line.length() && isKeyCharacter(line.charAt(pieceEnd)))
            ++pieceEnd;
        const bool clean = pieceEnd == line.length() || isBlank(line.charAt(pieceEnd));
        if (next == at || pieceEnd == next || !clean || !isFragment(line, next, pieceEnd))
            break;
        at = next;
    }
    return key.length() >= shortestKeyPart && isFragment(key, 0, key.length());
}

// Fragments side by side (separated by blanks only) that together make a generated run of at least
// recognizedRun characters are replaced by the mark: recognition splits runs, drops characters and
// breaks lines inside them, so the pieces of a key are often shorter than the long-run rule's 32.
void markGeneratedRuns(icu::UnicodeString& line)
{
    struct Piece {
        int32_t start;
        int32_t end;
    };
    std::vector<Piece> chain;
    icu::UnicodeString result;
    int32_t copied = 0;
    const icu::UnicodeString mark = toUnicode(secretMark);
    const auto closeChain = [&] {
        if (!chain.empty()) {
            icu::UnicodeString joined;
            for (const Piece& piece : chain)
                joined.append(line, piece.start, piece.end - piece.start);
            if (joined.length() >= recognizedRun && looksRandom(joined, 0, joined.length())) {
                result.append(line, copied, chain.front().start - copied).append(mark);
                copied = chain.back().end;
            }
        }
        chain.clear();
    };
    for (int32_t i = 0; i < line.length();) {
        if (!isRunCharacter(line.charAt(i))) {
            if (!isBlank(line.charAt(i)))
                closeChain();
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < line.length() && isRunCharacter(line.charAt(i)))
            ++i;
        if (isFragment(line, start, i))
            chain.push_back({start, i});
        else
            closeChain();
    }
    closeChain();
    if (copied == 0)
        return;
    result.append(line, copied, line.length() - copied);
    line = std::move(result);
}

// "AWS SECRET ACCESS _KEY= wJal rXUt…": the name is joined with underscores and the value loses the
// blanks recognition put into it, so the assignment rule takes the name and the whole value.
void joinAssignment(icu::UnicodeString& line, const RecognizedPatterns& patterns)
{
    auto found = matcher(*patterns.assignedName, line);
    while (found->find()) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = found->start(status);
        const int32_t end = found->end(status);
        if (U_FAILURE(status))
            return;
        int32_t nameEnd = end - 1;
        while (nameEnd > start && isBlank(line.charAt(nameEnd - 1)))
            --nameEnd;
        icu::UnicodeString name;
        for (int32_t i = start; i < nameEnd; ++i) {
            const char16_t c = line.charAt(i);
            if (isUpper(c) || isDigit(c))
                name.append(c);
            else if (!name.endsWith(icu::UnicodeString(u'_')))
                name.append(u'_');
        }
        if (!holdsAny(utf8(name), secretNameWords))
            continue;
        int32_t valueStart = end;
        while (valueStart < line.length() && isBlank(line.charAt(valueStart)))
            ++valueStart;
        icu::UnicodeString value;
        for (int32_t i = valueStart; i < line.length(); ++i) {
            if (!isBlank(line.charAt(i)))
                value.append(line.charAt(i));
        }
        icu::UnicodeString rebuilt(line, 0, start);
        rebuilt.append(name).append(line, nameEnd, valueStart - nameEnd).append(value);
        line = std::move(rebuilt);
        return;
    }
}

// Whether the line is a key block's boundary line ("BEGIN" or "END" as a word, later "PRIVATE" and
// "KEY"), whatever became of its dashes.
bool isKeyBoundary(const icu::UnicodeString& line, const char16_t* word)
{
    const icu::UnicodeString boundary(word);
    for (int32_t at = line.indexOf(boundary); at >= 0; at = line.indexOf(boundary, at + 1)) {
        const int32_t end = at + boundary.length();
        const auto isLetterOrDigit = [](char16_t c) { return isUpper(c) || isLower(c) || isDigit(c); };
        if ((at > 0 && isLetterOrDigit(line.charAt(at - 1))) || (end < line.length() && isLetterOrDigit(line.charAt(end))))
            continue;
        // The first boundary word is the leftmost: a label after any of them follows it too.
        const int32_t label = line.indexOf(u"PRIVATE", end);
        if (label < 0)
            return false;
        int32_t key = label + 7;
        while (key < line.length() && isBlank(line.charAt(key)))
            ++key;
        return line.compare(key, 3, icu::UnicodeString(u"KEY")) == 0;
    }
    return false;
}

icu::UnicodeString normalizeRecognizedLine(icu::UnicodeString line, const RecognizedPatterns& patterns)
{
    if (isKeyBoundary(line, u"BEGIN"))
        return icu::UnicodeString::fromUTF8("-----BEGIN PRIVATE KEY-----");
    if (isKeyBoundary(line, u"END"))
        return icu::UnicodeString::fromUTF8("-----END PRIVATE KEY-----");
    replaceAll(*patterns.schemeGap, line, "$1://");
    // Recognition breaks keys apart in many ways (blanks, dashes read as other dashes, letters read
    // as symbols): from a key's prefix the rest of the line is taken as the key.
    auto key = matcher(*patterns.keyStart, line);
    while (key->find()) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t begin = key->start(status);
        const int32_t end = key->end(status);
        if (U_SUCCESS(status) && keyFollows(line, end, key->start(1, status) >= 0)) {
            line.truncate(begin);
            line.append(toUnicode(secretMark));
            break;
        }
    }
    joinAssignment(line, patterns);
    markGeneratedRuns(line);
    return line;
}

// Whether a redacted line still shows a secret's cue without the mark in its place.
bool showsUnredactedCue(const icu::UnicodeString& line)
{
    const icu::UnicodeString mark = toUnicode(secretMark);
    const int32_t length = line.length();
    // A name holding a cue word is shown only as an assignment of the mark.
    for (int32_t i = 0; i < length;) {
        if (!isCapitalCharacter(line.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < length && isCapitalCharacter(line.charAt(i)))
            ++i;
        if (!holdsAny(utf8(icu::UnicodeString(line, start, i - start)), cueWords))
            continue;
        int32_t at = i;
        while (at < length && isBlank(line.charAt(at)))
            ++at;
        if (at == length || (line.charAt(at) != u'=' && line.charAt(at) != u':'))
            return true;
        ++at;
        while (at < length && isBlank(line.charAt(at)))
            ++at;
        if (line.compare(at, mark.length(), mark) != 0)
            return true;
    }
    // A private key's first line.
    if (const int32_t begin = line.indexOf(u"BEGIN"); begin >= 0 && line.indexOf(u"PRIVATE", begin) >= 0)
        return true;
    // A password in an address: "scheme://user:" must be followed by the mark and the at sign.
    for (int32_t at = line.indexOf(u"://"); at >= 0; at = line.indexOf(u"://", at + 3)) {
        const int32_t hostStart = at + 3;
        int32_t hostEnd = line.indexOf(u'/', hostStart);
        if (hostEnd < 0)
            hostEnd = length;
        const int32_t colon = line.indexOf(u':', hostStart, hostEnd - hostStart);
        if (colon < 0 || line.indexOf(u'@', colon, hostEnd - colon) < 0)
            continue;
        bool plainUser = colon > hostStart;
        for (int32_t i = hostStart; i < colon; ++i)
            plainUser = plainUser && !isBlank(line.charAt(i)) && line.charAt(i) != u'@';
        icu::UnicodeString markThenAt(mark);
        markThenAt.append(u'@');
        if (!plainUser || line.compare(colon + 1, markThenAt.length(), markThenAt) != 0)
            return true;
    }
    // A key prefix with a long run after it that no rule took.
    for (const auto prefix : keyPrefixes) {
        const icu::UnicodeString cue = toUnicode(prefix);
        for (int32_t at = line.indexOf(cue); at >= 0; at = line.indexOf(cue, at + 1)) {
            if (at > 0 && isRunCharacter(line.charAt(at - 1)))
                continue;
            int32_t end = at;
            while (end < length && isRunCharacter(line.charAt(end)))
                ++end;
            if (end - at >= longestShortKey)
                return true;
        }
    }
    return false;
}

} // namespace

std::string redactRecognizedText(std::string_view text)
{
    const RecognizedPatterns& patterns = recognizedPatterns();
    const icu::UnicodeString all = toUnicode(text);
    icu::UnicodeString normalized;
    for (int32_t start = 0; start <= all.length();) {
        int32_t end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.length();
        if (start > 0)
            normalized.append(u'\n');
        // No picture we read holds a line this long; such a line is not passed on (it would also
        // cost the normalisation quadratic time).
        if (end - start <= longestRecognizedLine)
            normalized.append(normalizeRecognizedLine(icu::UnicodeString(all, start, end - start), patterns));
        start = end + 1;
    }

    const icu::UnicodeString redacted = toUnicode(redactSecrets(utf8(normalized)));
    icu::UnicodeString kept;
    bool first = true;
    for (int32_t start = 0; start <= redacted.length();) {
        int32_t end = redacted.indexOf(u'\n', start);
        if (end < 0)
            end = redacted.length();
        const icu::UnicodeString line(redacted, start, end - start);
        if (!showsUnredactedCue(line)) {
            if (!first)
                kept.append(u'\n');
            kept.append(line);
            first = false;
        }
        start = end + 1;
    }
    return utf8(kept);
}

bool showsSecretsFile(std::string_view windowTitle)
{
    const icu::UnicodeString title = toUnicode(windowTitle);
    return matcher(*patterns().environmentFile, title)->find();
}

} // namespace tessellon::core
