// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include "SecretEngine.h"
#include "SecretExceptions.h"
#include "SecretFamilies.h"
#include "SecretLines.h"
#include "SecretRuleTable.h"
#include "SecretShapes.h"
#include "SecretShownValues.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/SecretFloor.h"
#include "TessellonCore/SecretRules.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessellon::core::secretdetail {

namespace {

// What text recognition makes of secrets, and how each is put back. Every pattern works on one line.
struct RecognizedPatterns {
    // "postgres: //": the blank goes.
    std::unique_ptr<icu::RegexPattern> schemeGap = compile(R"(\b([a-z][a-z0-9+.\-]{0,31}+):[ \t]++//)");
    // Where a key of a known shape begins, as recognition may read its prefix: the underscore or
    // hyphen read as a blank, another dash or nothing, letters of the mode's word lost.
    std::unique_ptr<icu::RegexPattern> keyStart = compile(
        R"(\b(?:gh[pousr][ _]*+|github[ _]*+pat[ _]*+|(?:xox[a-z]|xapp|glpat)[ \t]*+[\-\u2013\u2014_][ \t]*+|AIza|[spr]k[ _]++(?:[Ll][Ii1][Vv][Ee]?+|[Tt][Ee][Ss][Tt]?+)[ _]*+|sk[ \t]*+[\-\u2013\u2014][ \t]*+|(eyJ)))");
};

const RecognizedPatterns& recognizedPatterns()
{
    static const auto& compiled = *new RecognizedPatterns;
    return compiled;
}

// The words that make a name one of a secret (as the assignment rule has them), and the words that
// mark a line as showing one.
constexpr std::string_view secretNameWords[] = {"KEY", "SECRET", "TOKEN", "PASS", "DSN", "CREDENTIAL", "AUTH", "DATABASE_URL"};
constexpr std::string_view cueWords[] = {"KEY", "SECRET", "TOKEN", "PASS", "CREDENTIAL"};
// Key prefixes that, left standing with a long run after them, show a key the rules did not take.
constexpr std::string_view keyPrefixes[] = {"ghp_", "gho_", "ghu_", "ghs_", "ghr_", "sk_live_", "sk_test_", "pk_live_",
    "pk_test_", "rk_live_", "rk_test_", "sk-", "AKIA", "github_pat_", "glpat-", "xoxa-", "xoxb-", "xoxe-", "xoxp-", "xoxr-",
    "xoxs-", "xapp-", "AIza"};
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
bool keyFollows(const icu::UnicodeString& line, int32_t from, bool dots, bool modelKey)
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
    return key.length() >= shortestKeyPart && isFragment(key, 0, key.length()) && (!modelKey || longestPiece(key, 0, key.length()) >= 16);
}

// Whether a piece holds a word of five letters or more, in one case or capitalised: a name's pieces
// read as words do ("convertIPv4MappedIPv6ToIPv4"), and a generated run's short letters between
// its digits and capitals, which pass as a name's abbreviations, seldom make one.
bool holdsAWord(const icu::UnicodeString& line, int32_t start, int32_t end)
{
    for (int32_t i = start; i < end;) {
        if (!isUpper(line.charAt(i)) && !isLower(line.charAt(i))) {
            ++i;
            continue;
        }
        // A capital before small letters begins their word; capitals before capitals make one.
        const int32_t wordStart = i;
        const bool capitals = isUpper(line.charAt(i)) && i + 1 < end && isUpper(line.charAt(i + 1));
        ++i;
        while (i < end && (capitals ? isUpper(line.charAt(i)) && !(i + 1 < end && isLower(line.charAt(i + 1))) : isLower(line.charAt(i))))
            ++i;
        const icu::UnicodeString letters = icu::UnicodeString(line, wordStart, i - wordStart).toLower(icu::Locale::getRoot());
        if (letters.length() >= 5 && lettersReadAsAWord(letters, 0, letters.length()))
            return true;
    }
    return false;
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
            // Names made of words side by side ("SHA256WithRSAEncryption x509Certificate2"), a
            // name and its number ("XK_Georgian_tar 0x10010e2") are no run.
            // A commit's abbreviated hash before its subject ("9bc0f922 ApplyFiltersAndEncode") is
            // a number in hexadecimal.
            const auto isNameOrNumber = [&](const Piece& piece) {
                const icu::UnicodeString text(line, piece.start, piece.end - piece.start);
                const bool hexadecimal = std::all_of(text.getBuffer(), text.getBuffer() + text.length(),
                    [](char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f'); });
                const bool alphanumeric = std::all_of(text.getBuffer(), text.getBuffer() + text.length(), isAlphanumeric);
                return (readsAsWords(line, piece.start, piece.end) && (chain.size() > 1 || !alphanumeric || holdsAWord(line, piece.start, piece.end)))
                    || isDigitsOnly(text) || hexadecimal;
            };
            const bool words = std::all_of(chain.begin(), chain.end(), isNameOrNumber)
                || isKeyFingerprint(line, chain.front().start, chain.back().end);
            if (joined.length() >= recognizedRun && looksRandom(joined, 0, joined.length()) && !words) {
                // A token's other characters joined to the run are the same value ("yQCb.…",
                // "…D1~46IvDy/Rk+0="): they go with it, up to a blank or another sign. A slash or an
                // equals sign before the run ends a path or a name, which stay.
                const auto tokenCharacter = [](char16_t c) { return isRunCharacter(c) || c == u'.' || c == u'~' || c == u'+'; };
                int32_t start = chain.front().start, end = chain.back().end;
                while (start > copied && tokenCharacter(line.charAt(start - 1)))
                    --start;
                while (end < line.length() && (tokenCharacter(line.charAt(end)) || line.charAt(end) == u'/' || line.charAt(end) == u'='))
                    ++end;
                result.append(line, copied, start - copied).append(mark);
                copied = end;
            }
        }
        chain.clear();
    };
    for (int32_t i = 0; i < line.length();) {
        // What a marked run took with it is read no more.
        if (i < copied) {
            i = copied;
            continue;
        }
        if (!isRunCharacter(line.charAt(i))) {
            if (!isBlank(line.charAt(i)))
                closeChain();
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < line.length() && isRunCharacter(line.charAt(i)))
            ++i;
        // A lone letter inside a chain is recognition's noise, not a word that ends it.
        if (isFragment(line, start, i) || (i - start == 1 && !chain.empty()))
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

bool isWordCharacter(char16_t c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isdigit(c) || c == u'_'; }
bool isCapitalOrDigit(char16_t c) { return isUpper(c) || isDigit(c); }

// "AWS SECRET ACCESS _KEY= wJal rXUt…": the name is joined with underscores and the value loses the
// blanks recognition put into it, so the assignment rule takes the name and the whole value. A
// name is words in capitals joined by blanks, underscores or slashes before a sign; when a chain
// of such words has no sign after it, no later word of the chain starts a name either, so the
// search goes on after the chain and a line of capital words costs linear time.
void joinAssignment(icu::UnicodeString& line)
{
    const int32_t length = line.length();
    for (int32_t i = 0; i < length;) {
        if (!isUpper(line.charAt(i)) || (i > 0 && isWordCharacter(line.charAt(i - 1)))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < length && isCapitalOrDigit(line.charAt(i)))
            ++i;
        for (;;) {
            int32_t word = i;
            while (word < length && (line.charAt(word) == u' ' || line.charAt(word) == u'_' || line.charAt(word) == u'/'))
                ++word;
            int32_t wordEnd = word;
            while (wordEnd < length && isCapitalOrDigit(line.charAt(wordEnd)))
                ++wordEnd;
            if (word == i || wordEnd == word)
                break;
            i = wordEnd;
        }
        int32_t sign = i;
        while (sign < length && isBlank(line.charAt(sign)))
            ++sign;
        if (sign == length || (line.charAt(sign) != u'=' && line.charAt(sign) != u':'))
            continue;
        const int32_t end = sign + 1;
        i = end;
        int32_t nameEnd = sign;
        while (nameEnd > start && isBlank(line.charAt(nameEnd - 1)))
            --nameEnd;
        icu::UnicodeString name;
        for (int32_t at = start; at < nameEnd; ++at) {
            const char16_t c = line.charAt(at);
            if (isCapitalOrDigit(c))
                name.append(c);
            else if (!name.endsWith(icu::UnicodeString(u'_')))
                name.append(u'_');
        }
        if (!holdsAny(utf8(name), secretNameWords))
            continue;
        int32_t valueStart = end;
        while (valueStart < length && isBlank(line.charAt(valueStart)))
            ++valueStart;
        // A value that is the mark was taken whole: what follows it after a blank is no piece of it.
        if (line.compare(valueStart, mark().length(), mark()) == 0)
            return;
        icu::UnicodeString value;
        for (int32_t at = valueStart; at < length; ++at) {
            if (!isBlank(line.charAt(at)))
                value.append(line.charAt(at));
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

// The line in the shapes the patterns know. Putting a scheme's gap and an assignment's blanks back
// rewrites words (rewrite; rewrote tells whether it did); taking a key from its prefix and a
// generated run's pieces only marks.
icu::UnicodeString normalizeRecognizedLine(icu::UnicodeString line, const RecognizedPatterns& patterns, bool rewrite, bool* rewrote = nullptr)
{
    // An end line without its block (every block took its own) is judged as any other line: put
    // into a boundary's shape it would stand for what the line held.
    if (isKeyBoundary(line, u"BEGIN"))
        return icu::UnicodeString::fromUTF8("-----BEGIN PRIVATE KEY-----");
    const auto rewriteWith = [&](auto&& change) {
        const icu::UnicodeString before = line;
        change();
        if (rewrote && line != before)
            *rewrote = true;
    };
    if (rewrite)
        rewriteWith([&] { replaceAll(*patterns.schemeGap, line, "$1://"); });
    // Recognition breaks keys apart in many ways (blanks, dashes read as other dashes, letters read
    // as symbols): from a key's prefix the rest of the line is taken as the key.
    auto key = matcher(*patterns.keyStart, line);
    while (key->find()) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t begin = key->start(status);
        const int32_t end = key->end(status);
        const bool modelKey = line.charAt(begin) == u's' && line.charAt(begin + 2) != u'_' && line.charAt(begin + 2) != u' ';
        if (U_SUCCESS(status) && keyFollows(line, end, key->start(1, status) >= 0, modelKey)) {
            line.truncate(begin);
            line.append(toUnicode(secretMark));
            break;
        }
    }
    if (rewrite)
        rewriteWith([&] { joinAssignment(line); });
    markGeneratedRuns(line);
    return line;
}

bool showsUnredactedCue(const icu::UnicodeString& line);

// The line as the redaction is to see it: rewritten only where the redaction then finds a secret
// or a secret's cue in it, or where the line as read would be dropped for a name the rewritten one
// shows joined before its redacted value. "AUTHOR=Ann Example" keeps its blank.
icu::UnicodeString recognizedLineForRedaction(const icu::UnicodeString& line, const RecognizedPatterns& patterns)
{
    bool rewrote = false;
    icu::UnicodeString rewritten = normalizeRecognizedLine(line, patterns, true, &rewrote);
    if (!rewrote)
        return rewritten;
    icu::UnicodeString exact = normalizeRecognizedLine(line, patterns, false);
    const std::string text = utf8(rewritten);
    const std::string redacted = redactSecrets(text);
    // Rewritten, the line shows a secret's cue without its mark ("postgres://app: Tr0ub4dor@db"
    // once the scheme's gap is closed): it is dropped.
    if (redacted != text || showsUnredactedCue(toUnicode(redacted)))
        return rewritten;
    return showsUnredactedCue(toUnicode(redactSecrets(utf8(exact)))) ? rewritten : exact;
}


// Each run of characters between blanks of `line` from `from` on, as its start and end.
void eachWord(const icu::UnicodeString& line, int32_t from, const auto& visit)
{
    for (int32_t w = from; w < line.length();) {
        while (w < line.length() && isBlank(line.charAt(w)))
            ++w;
        const int32_t start = w;
        while (w < line.length() && !isBlank(line.charAt(w)))
            ++w;
        if (w > start)
            visit(start, w);
    }
}

// The word that begins after the blanks at `from`: its start and end.
std::pair<int32_t, int32_t> wordFrom(const icu::UnicodeString& line, int32_t from)
{
    int32_t start = from;
    while (start < line.length() && isBlank(line.charAt(start)))
        ++start;
    int32_t end = start;
    while (end < line.length() && !isBlank(line.charAt(end)))
        ++end;
    return {start, end};
}

// Where a translation's message id ends when the line is one: "PEMQUnexpectedToken = Unexpected
// token", "change-password-token = Dispositiu de seguretat". The id starts the line, a blank stands
// on both sides of its sign, and it is joined words or small words with hyphens; its value is a
// message of words. A first word of letters and digits, or one small word alone, is a password's,
// as the exact rules read it. -1 when the line is no such line.
int32_t messageIdEnd(const icu::UnicodeString& line)
{
    const int32_t length = line.length();
    int32_t start = 0;
    while (start < length && isBlank(line.charAt(start)))
        ++start;
    int32_t end = start;
    bool joined = false;
    int hyphens = 0;
    bool smallWords = true;
    while (end < length && (isAlphanumeric(line.charAt(end)) || line.charAt(end) == u'-' || line.charAt(end) == u'_' || line.charAt(end) == u'.')) {
        const char16_t c = line.charAt(end);
        joined = joined || (end > start && isUpper(c) && isLower(line.charAt(end - 1)));
        hyphens += c == u'-';
        smallWords = smallWords && (isLower(c) || isDigit(c) || c == u'-');
        ++end;
    }
    if (end == start || end + 3 > length || line.compare(end, 3, icu::UnicodeString(u" = ")) != 0)
        return -1;
    if (!joined && !(smallWords && hyphens >= 2))
        return -1;
    const int32_t value = end + 3;
    int32_t wordEnd = value;
    while (wordEnd < length && u_isalpha(line.char32At(wordEnd)))
        wordEnd = line.moveIndex32(wordEnd, 1);
    // A word of letters alone up to a blank and a letter, or the line's end for a capital one.
    const bool words = wordEnd + 1 < length && isBlank(line.charAt(wordEnd)) && u_isalpha(line.char32At(wordEnd + 1));
    if (wordEnd == value || (!words && (wordEnd != length || !u_isupper(line.char32At(value)))))
        return -1;
    // A generated word anywhere in it is no message's ("SessionToken = Your session Xk29fjq8Lm").
    bool generated = false;
    eachWord(line, value, [&](int32_t from, int32_t to) {
        generated = generated || looksGenerated(bareValue(icu::UnicodeString(line, from, to - from)));
    });
    if (generated)
        return -1;
    return end;
}

// A secret's word in any case with what reads as its value after it.
bool showsWordCue(const icu::UnicodeString& line)
{
    const int32_t length = line.length();
    const int32_t messageId = messageIdEnd(line);
    // A secret's word in any case ("db password: …", its underscore read as a blank): before a
    // sign, or before a value with its sign lost or misread ("Secret ; Xk29fjq8Lm").
    const icu::UnicodeString lower = folded(line);
    for (const char16_t* word : {u"password", u"passwd", u"secret", u"token", u"api key", u"api_key", u"apikey"}) {
        const icu::UnicodeString cue(word);
        const bool password = cue.startsWith(u"pass");
        for (int32_t at = lower.indexOf(cue); at >= 0 && at + cue.length() <= length; at = lower.indexOf(cue, at + 1)) {
            // The mark's own word.
            if (at > 0 && line.compare(at - 1, mark().length(), mark()) == 0)
                continue;
            const int32_t end = at + cue.length();
            // A word of a message's id: what the sign leads to is the message's text.
            if (end <= messageId)
                continue;
            int32_t sign = end;
            while (sign < length && (isBlank(line.charAt(sign)) || line.charAt(sign) == u'"' || line.charAt(sign) == u'\''))
                ++sign;
            if (sign < length && (line.charAt(sign) == u':' || line.charAt(sign) == u'=')) {
                const bool comparison = sign + 1 < length && line.charAt(sign + 1) == u'=';
                if (firstShown(line, sign + 1, password, comparison) == Shown::Value)
                    return true;
                continue;
            }
            if (end < length && (u_isalnum(line.charAt(end)) || line.charAt(end) == u'_'))
                continue;
            // A member, a call or an index of the name ("token.name", "token?.header", "password[0]").
            const icu::UnicodeString access(line, end, 3);
            const auto nameAt = [&](int32_t k) { return k < access.length() && (u_isalnum(access.charAt(k)) || access.charAt(k) == u'_'); };
            // An index or a call's first argument: a name, a variable, a number, a string ("token[0]",
            // "password['x']", "unget_token(@rest)").
            const bool sigil = access.length() >= 3 && icu::UnicodeString(u"'\"$@&*%").indexOf(access.charAt(1)) >= 0 && nameAt(2);
            const bool indexed = (access.startsWith(u"[") || access.startsWith(u"(")) && (nameAt(1) || sigil);
            // A member, or an element of a hash or array reached through a reference ("$token->{type}").
            if (indexed || ((access.startsWith(u".") || access.startsWith(u"?.") || access.startsWith(u"->") || access.startsWith(u"::"))
                    && access.length() >= 2 && nameAt(access.length() - 1))
                || access.startsWith(u"->{") || access.startsWith(u"->["))
                continue;
            // A name in braces is a variable's use in a template ("${token}", "{user}{password}@").
            int32_t nameStart = at;
            while (nameStart > 0 && (u_isalnum(line.charAt(nameStart - 1)) || line.charAt(nameStart - 1) == u'_'))
                --nameStart;
            if (nameStart > 0 && line.charAt(nameStart - 1) == u'{' && end < length && line.charAt(end) == u'}'
                && (end + 1 == length || !isBlank(line.charAt(end + 1))))
                continue;
            // Part of a heading's anchor, words in small letters joined by hyphens
            // ("#cryptopbkdf2password-salt-iterations").
            if (nameStart < at && end + 1 < length && line.charAt(end) == u'-') {
                int32_t slug = end;
                int words = 0;
                while (slug < length && line.charAt(slug) == u'-' && slug + 1 < length && isLower(line.charAt(slug + 1))) {
                    ++slug;
                    while (slug < length && isLower(line.charAt(slug)))
                        ++slug;
                    ++words;
                }
                if (words >= 2 && (slug == length || line.charAt(slug) == u'"' || line.charAt(slug) == u'\''))
                    continue;
            }
            // A name among a call's arguments or a list of variables ("pbkdf2(password, salt",
            // "($gr_passwd, @gr_members)"): what follows is the next one, a secret only if it reads
            // as no name.
            if (end < length && line.charAt(end) == u',' && nameStart > 0
                && (icu::UnicodeString(u"($@").indexOf(line.charAt(nameStart - 1)) >= 0
                    || (nameStart > 1 && line.charAt(nameStart - 1) == u' ' && line.charAt(nameStart - 2) == u','))) {
                const auto [next, nextEnd] = wordFrom(line, end + 1);
                const icu::UnicodeString following(line, next, nextEnd - next);
                const icu::UnicodeString shown = bareValue(following);
                if (looksGenerated(shown) || isNoName(shown)
                    || (!piecesAreWords(shown, 0, shown.length()) && shownBy(following, password) == Shown::Value))
                    return true;
                continue;
            }
            // A sign right after the word ("token.name", "secret,") is read as code's unless it
            // stands alone or what it leads to reads as a value ("Secret;Xk29fjq8Lm").
            int32_t glued = end;
            while (glued < length && !isBlank(line.charAt(glued)))
                ++glued;
            const icu::UnicodeString rest(line, end, glued - end);
            if (glued > end && shownBy(rest, password) != Shown::Signs) {
                if (shownBy(rest, password) == Shown::Value)
                    return true;
                continue;
            }
            // After one blank a word with a digit is prose's as likely ("password hunter2"); after
            // a gap (a table's columns) or a sign ("password; hunter2x") it is the value.
            const auto [next, nextEnd] = wordFrom(line, glued);
            const icu::UnicodeString following(line, next, nextEnd - next);
            const bool gap = glued > end || next - glued != 1 || line.charAt(glued) == u'\t' || shownBy(following, password) == Shown::Signs;
            // After one blank: a value that looks generated, or one of signs or a generator's pieces.
            const icu::UnicodeString shown = bareValue(following);
            // A format's directive in its quotes is what a program fills in ("invalid token ‘%2$S’").
            if (!gap && isFormatDirectives(following))
                continue;
            const bool signs = std::any_of(shown.getBuffer(), shown.getBuffer() + shown.length(),
                [](char16_t c) { return !isAlphanumeric(c) && icu::UnicodeString(u"_-.'").indexOf(c) < 0; });
            // In a message's text a word with signs whose pieces read as words is the message's
            // ("token PKCS#11").
            const bool message = messageId >= 0 && at > messageId;
            if (gap ? firstShown(line, glued, password) == Shown::Value
                    : looksGenerated(shown) || isNoName(shown)
                        || (((signs && !message) || !piecesAreWords(shown, 0, shown.length())) && shownBy(following, password) == Shown::Value))
                return true;
        }
    }
    return false;
}

// A capital name holding a cue word without the mark where its value goes.
bool showsCapitalNameCue(const icu::UnicodeString& line)
{
    const int32_t length = line.length();
    // A capital name holding a cue word: before a sign, only the mark or nothing follows; without
    // a sign, neither a value nor the mark (the value's rest may follow it), and for a secret's
    // name no generated value later on the line ("your KEY is Xk29fjq8Lm").
    int32_t lastGenerated = -2;
    const auto generatedFrom = [&](int32_t from) {
        if (lastGenerated == -2) {
            lastGenerated = -1;
            eachWord(line, 0, [&](int32_t start, int32_t end) {
                const icu::UnicodeString value = bareValue(icu::UnicodeString(line, start, end - start));
                if (looksGenerated(value) || isNoName(value))
                    lastGenerated = start;
            });
        }
        return lastGenerated >= from;
    };
    for (int32_t i = 0; i < length;) {
        if (!isCapitalCharacter(line.charAt(i))) {
            ++i;
            continue;
        }
        int32_t start = i;
        while (i < length && isCapitalCharacter(line.charAt(i)))
            ++i;
        // A manual's font escape before a name ("\fIKEY") is no part of it; before a small letter
        // the last capital begins the next word ("SECRETKey"), and a digit or an underscore there
        // makes the run part of a word in both cases ("KEY_005fSIZE", a Texinfo anchor's escape).
        if (start >= 2 && line.charAt(start - 1) == u'f' && line.charAt(start - 2) == u'\\' && i - start > 1)
            ++start;
        if (i < length && isLower(line.charAt(i)) && !isUpper(line.charAt(i - 1)))
            continue;
        const int32_t end = i < length && isLower(line.charAt(i)) && i - start > 1 ? i - 1 : i;
        const icu::UnicodeString run(line, start, end - start);
        if (!holdsAny(utf8(run), cueWords))
            continue;
        // A registry key's root before its path ("HKEY_LOCAL_MACHINE\\SOFTWARE") names a place.
        if (run.startsWith(u"HKEY_") && i < length && line.charAt(i) == u'\\')
            continue;
        const CueName cue = cueName(run);
        // What follows the word the name is part of ("SECKEYPrivateKey *key").
        int32_t wordEnd = i;
        while (wordEnd < length && (isAlphanumeric(line.charAt(wordEnd)) || line.charAt(wordEnd) == u'_'))
            ++wordEnd;
        // A secret's name alone on its line, its value perhaps not read at all.
        int32_t before = start;
        while (before > 0 && isBlank(line.charAt(before - 1)))
            --before;
        int32_t after = wordEnd;
        while (after < length && (isBlank(line.charAt(after)) || line.charAt(after) == u':' || line.charAt(after) == u'='))
            ++after;
        // A variable's use ("$L_KEYS", "${AUTH_KEY_FILE}") names no value here.
        const bool variable = start > 0 && (line.charAt(start - 1) == u'$' || line.charAt(start - 1) == u'%'
            || (start > 1 && line.charAt(start - 1) == u'{' && line.charAt(start - 2) == u'$'));
        if (cue.whole && before == 0 && after == length && run != u"KEY" && run != u"KEYS")
            return true;
        // A name read with blanks ("AWS SECRET ACCESS KEY=…") is shown only joined.
        int32_t chain = i;
        while (chain < length && (isCapitalCharacter(line.charAt(chain)) || line.charAt(chain) == u' ' || line.charAt(chain) == u'/'))
            ++chain;
        if (chain > i && chain < length && (line.charAt(chain) == u'=' || line.charAt(chain) == u':')
            && std::any_of(line.getBuffer() + i, line.getBuffer() + chain, isUpper))
            return true;
        int32_t at = i;
        while (at < length && isBlank(line.charAt(at)))
            ++at;
        if (at < length && (line.charAt(at) == u'=' || line.charAt(at) == u':')) {
            const Shown value = firstShown(line, at + 1, cue.password);
            if (value == Shown::Value || (value != Shown::Mark && cue.whole && generatedFrom(at + 1)))
                return true;
            continue;
        }
        if (variable)
            continue;
        // A closing tag's name: the element's content before it ("<credentials>x?R2QQzhcx</AUTH_TOKEN>").
        if (start >= 2 && line.charAt(start - 1) == u'/' && line.charAt(start - 2) == u'<') {
            const int32_t open = line.lastIndexOf(u'>', 0, start - 2);
            if (open >= 0 && shownBy(icu::UnicodeString(line, open + 1, start - 2 - open - 1), cue.password) == Shown::Value)
                return true;
        }
        // A name whose cue word is part of another word ("PKEY", "ASKPASS") only before a
        // generated value. A secret's name with a generated value anywhere on its line: a column
        // read out of order may put the value first ("Xk29fjq8Lm=; DB_PASSWORD").
        const Shown shown = firstShown(line, wordEnd, cue.password, !cue.whole);
        if (shown == Shown::Value || shown == Shown::Mark || (cue.whole && generatedFrom(0)))
            return true;
        // Recognition may cut a value with a blank ("DB_PASSWORD Tg7k Lm2pQx9"): a short piece of
        // letters and digits is read with the piece after it.
        if (cue.whole && shown == Shown::Ordinary && splitValueFollows(line, wordEnd, cue.password))
            return true;
    }
    return false;
}

// A private key's first line, a password in an address or a key's prefix that no rule took.
bool showsKeyOrAddressCue(const icu::UnicodeString& line)
{
    const int32_t length = line.length();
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
        icu::UnicodeString markThenAt(mark());
        markThenAt.append(u'@');
        // An empty password shows none ("mongodb://user:@host"); one that begins with an at sign
        // ("app:@Tr0ub…@db") holds another.
        if (plainUser && line.charAt(colon + 1) == u'@' && line.indexOf(u'@', colon + 2, hostEnd - colon - 2) < 0)
            continue;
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
            // A model provider's key has a long piece; "sk-ssh-ed25519-cert-v01" names an algorithm.
            if (end - at >= longestShortKey && (prefix != "sk-" || longestPiece(line, at + cue.length(), end) >= 16))
                return true;
        }
    }
    return false;
}

// Whether a redacted line still shows a secret's cue without the mark in its place: a secret's
// name whose value recognition may have misread (or whose sign it misread, so the exact rules saw
// no value) with something after it that reads as a value.
bool showsUnredactedCue(const icu::UnicodeString& line)
{
    return showsWordCue(line) || showsCapitalNameCue(line) || showsKeyOrAddressCue(line);
}

// Whether two pieces between blanks and signs are words of prose: four or more letters in one
// case or capitalised that read as a word, without a letter three times in a row ("Merge
// changes"; "EAAAAABGS" is a key's).
bool holdsProseWords(const icu::UnicodeString& line)
{
    int words = 0;
    for (int32_t i = 0; i < line.length();) {
        if (!isUpper(line.charAt(i)) && !isLower(line.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        bool innerCapital = false, small = false;
        while (i < line.length() && (isUpper(line.charAt(i)) || isLower(line.charAt(i)))) {
            innerCapital = innerCapital || (i > start && isUpper(line.charAt(i)));
            small = small || isLower(line.charAt(i));
            ++i;
        }
        // Only a whole piece: letters that run on into digits or a run character are a key's.
        const bool whole = (start == 0 || !isRunCharacter(line.charAt(start - 1))) && (i == line.length() || !isRunCharacter(line.charAt(i)));
        const icu::UnicodeString letters = icu::UnicodeString(line, start, i - start).toLower(icu::Locale::getRoot());
        bool tripled = false;
        for (int32_t k = 2; k < letters.length(); ++k)
            tripled = tripled || (letters.charAt(k) == letters.charAt(k - 1) && letters.charAt(k) == letters.charAt(k - 2));
        if (whole && letters.length() >= 4 && !(innerCapital && small) && !tripled && lettersReadAsAWord(letters, 0, letters.length())
            && ++words == 2)
            return true;
    }
    return false;
}

// How a recognised line looks as a line of a key's base64 body: a body line is almost all body
// characters, in long pieces (recognition puts a few blanks into it), of both cases.
struct BodyLine {
    bool body = false;
    // Long enough that it can only be a key's body (or the like).
    bool whole = false;
    // A line of a body shown narrow: three in one run, one of them random, prove it as a long
    // line does.
    bool narrow = false;
    // Neither names of words nor prose: a line only a generator writes.
    bool random = false;
    // One short piece of body characters: the last line of a body.
    bool tail = false;
    // Read badly but still like a body: a line after a key's first line.
    bool loose = false;
};

BodyLine asKeyBody(const icu::UnicodeString& given)
{
    // A mark a rule put into a body's line (a password's name read in its random letters, "…RqPW
    // [secret]") stands for body characters: the rest of the line goes with the body. It proves no
    // body, though: the secret it stands for may have had a name's signs, and the line judged with
    // it must read as the line judged with the mark ("MIIEvQ…# = [secret]" is no body's line).
    const icu::UnicodeString standIn(u"Mark0of0a0Secret");
    int32_t marks = 0;
    for (int32_t at = given.indexOf(mark()); at >= 0; at = given.indexOf(mark(), at + mark().length()))
        ++marks;
    icu::UnicodeString line = given;
    if (marks > 0)
        line.findAndReplace(mark(), standIn);
    int32_t characters = 0, others = 0, pieces = 0, upper = 0, lower = 0, digits = 0, signs = 0;
    bool inPiece = false;
    // A body's pieces are random: each long one holds both cases, a capital past its first
    // character. "HEAD 1234abc…" and "See upstream c7b3a91…" have them only side by side or as a
    // word's capital, words beside a hash.
    bool pieceUpper = false, pieceLower = false, mixedPiece = false;
    // Signs of names, assignments and tokens, which no base64 body holds: '=' is only its padding.
    bool separated = false;
    for (int32_t i = 0; i < line.length(); ++i) {
        const char16_t c = line.charAt(i);
        if (isBlank(c)) {
            inPiece = false;
            continue;
        }
        const bool first = !inPiece;
        if (first)
            pieceUpper = pieceLower = false;
        pieces += !inPiece;
        inPiece = true;
        pieceUpper = pieceUpper || (isUpper(c) && !first);
        pieceLower = pieceLower || isLower(c);
        mixedPiece = mixedPiece || (pieceUpper && pieceLower);
        const bool sign = c == u'+' || c == u'/' || c == u'=';
        separated = separated || c == u'-' || c == u'_' || c == u':' || c == u'.'
            || (c == u'=' && i + 1 < line.length() && line.charAt(i + 1) != u'=' && !isBlank(line.charAt(i + 1)));
        if (isUpper(c) || isLower(c) || isDigit(c) || sign) {
            ++characters;
            upper += isUpper(c);
            lower += isLower(c);
            digits += isDigit(c);
            signs += sign;
        } else {
            ++others;
        }
    }
    BodyLine result;
    // A narrow line of a body may hold no digit, or a capital only once; a number's "0x" before
    // capital digits is no mix of cases.
    result.body = characters >= 16 && others * 20 <= characters && characters >= 10 * pieces && lower >= 2 && mixedPiece && !separated;
    result.loose = characters >= 16 && others * 20 <= characters && characters >= 6 * pieces && digits >= 1 && !separated;
    // A line of names made of words ("class SHA256WithRSAEncryption…") proves no body, nor one with
    // words of prose among its pieces ("1b989874 Merge changes I9cd84125,…"). A body's random
    // pieces read as such words now and then, so such a line still goes beside a body's lines.
    // The line's own characters, without what the marks stand for.
    const int32_t ownCharacters = characters - marks * standIn.length();
    const int32_t ownDigits = digits - marks * 3;
    result.random = result.body && ownDigits >= 1 && !readsAsWords(line, 0, line.length()) && !holdsProseWords(line);
    result.whole = result.random && ownCharacters >= 40 && ownDigits >= 3;
    result.narrow = result.body && ownCharacters >= 24;
    result.tail = pieces == 1 && others == 0 && characters >= 4 && (digits + signs > 0 || upper > 1);
    return result;
}

// A key block as recognition reads it becomes one line of the mark. With its first line read: every
// line up to its end line or, when that was not read, up to the end of its body (else the block
// would take all text after it), or to the end of the text when no line after it reads as body.
// Without it: a run of body lines, one of them long or three of them narrow (one of those random),
// and the short last line of the body. Each line is read once; a run of body lines without such
// proof is passed whole (a later start in it would end where it ends, without proof too), so the
// pass is linear in the lines.
std::vector<icu::UnicodeString> withoutKeyBodies(std::vector<icu::UnicodeString> lines)
{
    // No key's block is longer.
    constexpr std::size_t longestBlock = 120;
    std::vector<BodyLine> shapes;
    std::vector<char> begins, ends;
    shapes.reserve(lines.size());
    for (const auto& line : lines) {
        shapes.push_back(asKeyBody(line));
        begins.push_back(isKeyBoundary(line, u"BEGIN"));
        ends.push_back(isKeyBoundary(line, u"END"));
    }
    // The next end line at or after each line, found from the last line back.
    std::vector<std::size_t> nextEnd(lines.size() + 1, lines.size());
    for (std::size_t i = lines.size(); i-- > 0;)
        nextEnd[i] = ends[i] ? i : nextEnd[i + 1];
    std::vector<icu::UnicodeString> result;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i;
        if (begins[i]) {
            const std::size_t close = nextEnd[i + 1];
            if (close < lines.size() && close - i <= longestBlock) {
                end = close + 1;
            } else {
                end = i + 1;
                while (end < lines.size() && shapes[end].loose)
                    ++end;
                // Nothing read as its body: everything after it may be.
                if (end == i + 1)
                    end = lines.size();
                else if (end < lines.size() && shapes[end].tail)
                    ++end;
            }
        } else {
            bool whole = false, random = false;
            int narrow = 0;
            for (; end < lines.size() && shapes[end].body && !begins[end]; ++end) {
                whole = whole || shapes[end].whole;
                narrow += shapes[end].narrow;
                random = random || (shapes[end].narrow && shapes[end].random);
            }
            whole = whole || (narrow >= 3 && random);
            if (!whole) {
                end = std::max(end, i + 1);
                for (; i < end; ++i)
                    result.push_back(std::move(lines[i]));
                continue;
            }
            if (end < lines.size() && shapes[end].tail)
                ++end;
        }
        result.push_back(mark());
        i = end;
    }
    return result;
}

} // namespace

namespace {

// A terminal, or any view that wraps, cuts a long line at its width: a value that runs to the end
// of a long line goes on at the start of the next one. Shorter lines are not cut.
constexpr int32_t shortestWrappedLine = 24;

// Whether a line's first word can only be the rest of a value cut above: a value's signs alone
// (base64's padding only at its end), and digits among letters or a capital after a small letter.
// A word, a prompt, a path, an assignment or a rule of one letter does not qualify.
bool readsAsWrappedRest(const icu::UnicodeString& word)
{
    int32_t length = word.length();
    while (length > 0 && word.charAt(length - 1) == u'=')
        --length;
    if (length == 0)
        return false;
    bool letters = false, digits = false, capitalInside = false;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = word.charAt(i);
        if (!isRunCharacter(c) && c != u'+' && c != u'/')
            return false;
        letters = letters || isUpper(c) || isLower(c);
        digits = digits || isDigit(c);
        capitalInside = capitalInside || (isUpper(c) && i > 0 && isLower(word.charAt(i - 1)));
    }
    if (word.indexOf(u'/') >= 0 && isPathOrAddress(word))
        return false;
    return (letters && digits) || capitalInside;
}

// Marks the rest of each value the redaction took at the end of a long line (as read before it,
// `before`, a line each) where the next line starts with it; the mark's line then ends with a
// mark too, so a value wrapped over several lines goes whole.
void takeWrappedRests(icu::UnicodeString& redacted, const std::vector<icu::UnicodeString>& before)
{
    if (redacted.indexOf(mark()) < 0)
        return;
    std::vector<icu::UnicodeString> lines;
    for (int32_t start = 0; start <= redacted.length();) {
        int32_t end = redacted.indexOf(u'\n', start);
        if (end < 0)
            end = redacted.length();
        lines.emplace_back(redacted, start, end - start);
        start = end + 1;
    }
    if (lines.size() != before.size())
        return;
    bool changed = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const icu::UnicodeString& line = lines[i];
        if (before[i].length() < shortestWrappedLine || !line.endsWith(mark()))
            continue;
        icu::UnicodeString& next = lines[i + 1];
        int32_t wordEnd = 0;
        while (wordEnd < next.length() && !u_isspace(next.charAt(wordEnd)))
            ++wordEnd;
        if (!readsAsWrappedRest(icu::UnicodeString(next, 0, wordEnd)))
            continue;
        next.replace(0, wordEnd, mark());
        changed = true;
    }
    if (!changed)
        return;
    redacted.remove();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            redacted.append(u'\n');
        redacted.append(lines[i]);
    }
}

std::string redactRecognizedOnce(std::string_view text)
{
    const RecognizedPatterns& patterns = recognizedPatterns();
    icu::UnicodeString all = toUnicode(text);
    normalizeForMatching(all);
    // A block between the defined boundary lines, or from its first line to the text's end, goes
    // as the exact rules take it, whatever its lines carry before and after them (a reply's quote,
    // a table's bars, a string's quotes) and however far its end line is; recognition's shapes
    // below judge the blocks whose boundary lines were misread. So does a capital name whose value
    // stands on the next line: the lines below are read one at a time.
    secretfloor::takeKeyBlocks(all);
    secretfloor::takeAssignmentsAcrossLines(all);
    secretlines::beginJudgements();
    // Read before recognition's runs are marked below, which would leave a password's signs
    // beside the mark.
    secretfamilies::takeFamilies(all);
    secretlines::takeValuesOnNextLines(all);
    std::vector<icu::UnicodeString> lines;
    for (int32_t start = 0; start <= all.length();) {
        int32_t end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.length();
        lines.push_back(icu::UnicodeString(all, start, end - start));
        start = end + 1;
    }
    icu::UnicodeString normalized;
    std::vector<icu::UnicodeString> normalizedLines;
    for (const auto& line : withoutKeyBodies(std::move(lines))) {
        if (!normalizedLines.empty())
            normalized.append(u'\n');
        // No picture we read holds a line this long: it is exact text, judged by the exact rules
        // alone, not read in recognition's shapes (which would also cost it quadratic time).
        normalizedLines.push_back(line == mark() || line.length() > longestRecognizedLine ? line : recognizedLineForRedaction(line, patterns));
        normalized.append(normalizedLines.back());
    }

    icu::UnicodeString redacted = toUnicode(redactSecrets(utf8(normalized)));
    // What the defined patterns take from the text as given (a run that recognition's reading
    // split) goes before the lines are judged: a line is judged with the marks it ends with, as
    // the next pass would judge it.
    if (redacted.indexOf(mark()) >= 0 && !secretlines::judging())
        secretfloor::takeWhatTheGivenTextLoses(toUnicode(text), redacted);
    // A line the redaction leaves as matching read it comes back as given (no-break spaces,
    // full-width signs and joiners of a script stay), unless the text as given shows a secret.
    // Such a line comes back byte for byte, so bytes that are not valid UTF-8 survive too.
    std::vector<icu::UnicodeString> givenLines;
    std::vector<std::string_view> givenBytes;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        givenBytes.push_back(text.substr(start, end - start));
        givenLines.push_back(toUnicode(givenBytes.back()));
        start = end + 1;
    }
    // Lengths as given: a key's body line was made a mark before.
    takeWrappedRests(redacted, givenLines);
    const bool aligned = givenLines.size() == normalizedLines.size() && std::size_t(std::count(redacted.getBuffer(), redacted.getBuffer() + redacted.length(), u'\n') + 1) == normalizedLines.size();
    std::size_t lineNumber = 0;
    std::string kept;
    bool first = true;
    for (int32_t start = 0; start <= redacted.length(); ++lineNumber) {
        int32_t end = redacted.indexOf(u'\n', start);
        if (end < 0)
            end = redacted.length();
        const icu::UnicodeString line(redacted, start, end - start);
        icu::UnicodeString shown = line;
        if (aligned && line == normalizedLines[lineNumber] && line != givenLines[lineNumber] && line != mark()) {
            // Only a line that normalisation alone made from the given one (not a key's body, a cut
            // or a recognised secret put back into shape).
            icu::UnicodeString again = givenLines[lineNumber];
            normalizeForMatching(again);
            const std::string asGiven = utf8(givenLines[lineNumber]);
            if (again == line && redactSecrets(asGiven) == asGiven)
                shown = givenLines[lineNumber];
        }
        // A label stays when the line after it holds its value as the mark.
        const int32_t nextStart = std::min(end + 1, redacted.length());
        const int32_t nextEnd = redacted.indexOf(u'\n', nextStart) >= 0 ? redacted.indexOf(u'\n', nextStart) : redacted.length();
        const icu::UnicodeString next(redacted, nextStart, nextEnd - nextStart);
        const bool exactText = aligned ? givenLines[lineNumber].length() > longestRecognizedLine : line.length() > longestRecognizedLine;
        if (exactText || !showsUnredactedCue(line) || secretlines::namesMarkedValue(line, next)) {
            if (!first)
                kept += '\n';
            if (aligned && shown == givenLines[lineNumber])
                kept += givenBytes[lineNumber];
            else
                shown.toUTF8String(kept);
            first = false;
        }
        start = end + 1;
    }
    return kept;
}

} // namespace

} // namespace tessellon::core::secretdetail

namespace tessellon::core {

// A rewrite or a dropped line may bring another line's shape to light ("AUTH=[secret] Secret:a e"
// reads as a name and its value once the first value is the mark): the passes go on until one
// changes nothing, so redacting the result again changes nothing either. A text that has not
// settled after a few passes (built to keep them going) is not kept.
namespace secretdetail {

std::string redactRecognizedReadText(std::string_view text)
{
    std::string current = redactRecognizedOnce(text);
    if (current == text)
        return current;
    for (int pass = 0; pass < 4; ++pass) {
        std::string again = redactRecognizedOnce(current);
        if (again == current)
            return current;
        current = std::move(again);
    }
    return std::string();
}
} // namespace secretdetail

std::string redactRecognizedText(std::string_view text)
{
    return secretdetail::redactEscapesAsRead(text, secretdetail::redactRecognizedReadText);
}

} // namespace tessellon::core
