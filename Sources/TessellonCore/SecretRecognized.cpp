// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include "SecretEngine.h"
#include "SecretExceptions.h"
#include "SecretFamilies.h"
#include "SecretLines.h"
#include "SecretRuleTable.h"
#include "SecretShapes.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/SecretFloor.h"
#include "TessellonCore/SecretRules.h"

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
            const auto isNameOrNumber = [&](const Piece& piece) {
                return readsAsWords(line, piece.start, piece.end) || isDigitsOnly(icu::UnicodeString(line, piece.start, piece.end - piece.start));
            };
            const bool words = std::all_of(chain.begin(), chain.end(), isNameOrNumber)
                || isKeyFingerprint(line, chain.front().start, chain.back().end);
            if (joined.length() >= recognizedRun && looksRandom(joined, 0, joined.length()) && !words) {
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
    if (isKeyBoundary(line, u"BEGIN"))
        return icu::UnicodeString::fromUTF8("-----BEGIN PRIVATE KEY-----");
    if (isKeyBoundary(line, u"END"))
        return icu::UnicodeString::fromUTF8("-----END PRIVATE KEY-----");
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

// Words joined in camel case, each with a vowel and the letter pairs words have, an acronym of
// up to four capitals among them ("matchingKey", "serverId", "XMLParser"): a name, not a value.
bool isCamelWords(const icu::UnicodeString& value)
{
    for (int32_t at = 0; at < value.length();) {
        const int32_t start = at;
        while (at < value.length() && isUpper(value.charAt(at)))
            ++at;
        // Capitals before a word: all but the last are an acronym.
        if (at - start > 1) {
            if (at < value.length() && isLower(value.charAt(at)))
                --at;
            if (at - start > 4)
                return false;
            continue;
        }
        while (at < value.length() && isLower(value.charAt(at)))
            ++at;
        if (at == start)
            return false;
        if (!lettersReadAsAWord(value, start, at))
            return false;
    }
    return true;
}

// Letters of both cases that are no word ("hunterXkqvTe"); words joined in camel case are a name.
// Small letters alone are as often a word of a language the letter pairs do not know.
bool isNoName(const icu::UnicodeString& value)
{
    const bool bothCases = std::any_of(value.getBuffer(), value.getBuffer() + value.length(), isUpper)
        && std::any_of(value.getBuffer(), value.getBuffer() + value.length(), isLower);
    return bothCases && isNoWord(value) && !isCamelWords(value);
}

// What a token after a secret's name shows: signs alone (a sign recognition may have misread, a
// bracket, a comment's sign), the mark, ordinary text (a word, a number or a name of code, an
// option, a placeholder, markup, a path, a short piece), or a value: one that looks generated,
// letters that are no word, letters mixed with digits or with signs, digits under a password's name.
enum class Shown { Signs, Mark, Ordinary, Value };

// A shorter piece is no value ("^p", "%1$s", "v2").
constexpr int32_t shortestValue = 6;

// Whether the pieces of letters and digits between a value's signs are those of words and names:
// numbers, words, and names whose letters with digits among them are in one case or capitalised
// ("sha256", "d2i", "PKCS12", "Ed25519"). "6qUJ", "G0Jx", "B3j8LP" are a generator's.
bool piecesAreWords(const icu::UnicodeString& value, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to;) {
        if (!isAlphanumeric(value.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        bool digits = false, lower = false, upperAfterFirst = false;
        for (; i < to && isAlphanumeric(value.charAt(i)); ++i) {
            digits = digits || isDigit(value.charAt(i));
            lower = lower || isLower(value.charAt(i));
            upperAfterFirst = upperAfterFirst || (i > start && isUpper(value.charAt(i)));
        }
        const bool oneCase = !lower || !upperAfterFirst;
        if (digits ? !oneCase : !pieceReadsAsWords(value, start, i))
            return false;
    }
    return true;
}

// Code and markup around a value: a call, a template's field, an option, an escape, a regular
// expression's literal or a string's prefix ("qr/…/", "r'…'"), a tag, a colour, a variable, a
// placeholder, a path of names, a type, a path or an address. Signs that code rarely writes
// ("!", "^", "~", an at sign or a hash inside) make a password of it whatever its shape
// ("\\Pi0!/67", "6&PY8[L9+\"-6L!4#2C~i").
bool isCodeOrMarkup(const icu::UnicodeString& token, const icu::UnicodeString& value)
{
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        if (c == u'!' || c == u'^' || c == u'~' || c == u'|' || c == u'`' || (i > 0 && (c == u'@' || c == u'#' || (c == u'&' && value.indexOf(u';', i) < 0))))
            return false;
    }
    // The name before a bracket begins the value and reads as words ("getArrayOrObject(errors)",
    // "tokens[index++]", "Qt.Key(0)").
    int32_t name = 0;
    while (name < value.length() && (isAlphanumeric(value.charAt(name)) || value.charAt(name) == u'_' || value.charAt(name) == u'.'))
        ++name;
    const bool named = name > 0 && isIdentifierStart(value.charAt(0)) && value.charAt(name - 1) != u'.' && piecesAreWords(value, 0, name);
    const char16_t bracket = name < value.length() ? value.charAt(name) : u'\0';
    if (named && name >= 2 && (bracket == u'(' || bracket == u'['))
        return true;
    // An escape begins a manual's or a string's text ("\\fR", "\\-\\-option").
    const bool escape = value.length() > 1 && value.charAt(0) == u'\\' && (isUpper(value.charAt(1)) || isLower(value.charAt(1)) || value.charAt(1) == u'-');
    // A variable ("$name", "${x}", "%NAME%", "%s") or a path of names ("/usr/share/doc").
    const char16_t second = value.length() > 1 ? value.charAt(1) : u'\0';
    const bool variable = (value.startsWith(u"$") || value.startsWith(u"%")) && (isPlaceholder(value) || piecesAreWords(value, 0, value.length()));
    const bool path = value.startsWith(u"/") && piecesAreWords(value, 0, value.length())
        && std::all_of(value.getBuffer(), value.getBuffer() + value.length(), [](char16_t c) { return isAlphanumeric(c) || icu::UnicodeString(u"/._-+").indexOf(c) >= 0; });
    // An option ("--keyring", "-k").
    const bool option = value.startsWith(u"-") && value.length() > 1 && (isUpper(value.charAt(second == u'-' ? 2 : 1)) || isLower(value.charAt(second == u'-' ? 2 : 1)));
    if (option || escape || variable || path || isColour(value))
        return true;
    if (value.startsWith(u"-"))
        return false;
    if (value.startsWith(u"/") || value.startsWith(u"$") || value.startsWith(u"%"))
        return false;
    int32_t opening = 0;
    while (opening < token.length() && (token.charAt(opening) == u'"' || token.charAt(opening) == u'\''))
        ++opening;
    if (token.compare(opening, 1, icu::UnicodeString(u'{')) == 0 && token.indexOf(u'}') > opening)
        return true;
    // A tag: its name ends the value or is followed by the tag's end ("alice.<span", "<db:secret>").
    for (int32_t i = value.indexOf(u'<'); i >= 0; i = value.indexOf(u'<', i + 1)) {
        int32_t end = i + 1 + (i + 1 < value.length() && value.charAt(i + 1) == u'/');
        const int32_t nameStart = end;
        while (end < value.length() && (isAlphanumeric(value.charAt(end)) || value.charAt(end) == u':' || value.charAt(end) == u'-'))
            ++end;
        if (end > nameStart && isIdentifierStart(value.charAt(nameStart)) && (end == value.length() || value.charAt(end) == u'>'))
            return true;
    }
    int32_t letters = 0;
    while (letters < value.length() && isLower(value.charAt(letters)))
        ++letters;
    const icu::UnicodeString prefix(value, 0, letters);
    const char16_t delimiter = letters < value.length() ? value.charAt(letters) : u'\0';
    if (isQuoteOperator(prefix, delimiter) || ((prefix == u"r" || prefix == u"b" || prefix == u"rb" || prefix == u"f") && (delimiter == u'\'' || delimiter == u'"')))
        return true;
    // A member read if there is one ("iss.path?.[0]"), a markup's entity ("&quot;").
    if (value.indexOf(u"?.") > 0 || value.indexOf(u"&quot;") >= 0 || value.indexOf(u"&lt;") >= 0 || value.indexOf(u"&gt;") >= 0
        || value.indexOf(u"&amp;") >= 0 || value.indexOf(u"&#") >= 0)
        return true;
    return isPlaceholder(value) || isIdentifierPath(value) || isTypeWithArguments(value) || isPlainlyCode(value, u'\0', false)
        || isPathOrAddress(value);
}

Shown shownBy(const icu::UnicodeString& token, bool forPassword)
{
    const bool signsAlone = std::none_of(token.getBuffer(), token.getBuffer() + token.length(), [](char16_t c) { return u_isalnum(c); });
    if (signsAlone && token.indexOf(mark()) < 0)
        return Shown::Signs;
    int32_t from = 0;
    while (from < token.length() && (token.charAt(from) == u'"' || token.charAt(from) == u'\''))
        ++from;
    if (token.compare(from, mark().length(), mark()) == 0)
        return Shown::Mark;
    const int32_t quoted = from;
    // Brackets, a pointer's star and misread signs before it; punctuation, the end of a string and
    // a manual's hyphenation after it.
    while (from < token.length() && icu::UnicodeString(u"\"'`([{)]}*&=:;,|~.?!").indexOf(token.charAt(from)) >= 0)
        ++from;
    int32_t to = token.length();
    for (bool trimmed = true; trimmed && to > from;) {
        const bool escape = to - from >= 2 && token.charAt(to - 2) == u'\\' && icu::UnicodeString(u"ntr").indexOf(token.charAt(to - 1)) >= 0;
        trimmed = escape || icu::UnicodeString(u"\"'`)]}>,;:.!?{[(").indexOf(token.charAt(to - 1)) >= 0 || isHyphenation(token.charAt(to - 1));
        if (trimmed)
            to -= escape ? 2 : 1;
    }
    // An element's content after its tag, up to the tag that closes it ("<API_KEY>…</API_KEY>",
    // "\"></a></p>"); an escaped quote is a quote.
    if (from < to && token.charAt(from) == u'>' && token.indexOf(u"</", from) > from)
        return shownBy(icu::UnicodeString(token, from + 1, token.indexOf(u"</", from) - from - 1), forPassword);
    if (to - from >= 2 && token.charAt(from) == u'\\' && (token.charAt(from + 1) == u'"' || token.charAt(from + 1) == u'\''))
        from += 2;
    const icu::UnicodeString value(token, from, to - from);
    int32_t dashes = 0;
    while (dashes < value.length() && value.charAt(dashes) == u'-')
        ++dashes;
    if (looksGenerated(value) || looksGenerated(icu::UnicodeString(value, dashes)))
        return Shown::Value;
    bool letters = false, digits = false, signs = false, otherLetters = false;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        letters |= isUpper(c) || isLower(c);
        digits |= isDigit(c);
        otherLetters |= c > u'~' && u_isalpha(c);
        signs |= !isAlphanumeric(c) && c != u'_' && !(c > u'~' && u_isalpha(c));
    }
    // A password of digits alone (a PIN) under a password's name; a number of code otherwise.
    if (isDigitsOnly(value))
        return forPassword && value.length() >= 4 && !value.startsWith(u"0x") && !signs ? Shown::Value : Shown::Ordinary;
    if (to - quoted < shortestValue || (otherLetters && !digits && !signs) || isCodeOrMarkup(token, value))
        return Shown::Ordinary;
    if (isNoName(value))
        return Shown::Value;
    // An assignment's value after a name is judged alone ("type=bearer").
    const int32_t at = value.indexOf(u'=');
    bool assigned = at > 0 && isIdentifierStart(value.charAt(0)) && std::none_of(value.getBuffer(), value.getBuffer() + value.length(),
        [](char16_t c) { return icu::UnicodeString(u"!^~|`@#&$%").indexOf(c) >= 0; });
    for (int32_t i = 0; assigned && i < at; ++i)
        assigned = isAlphanumeric(value.charAt(i)) || value.charAt(i) == u'_' || value.charAt(i) == u'-' || value.charAt(i) == u'.';
    if (assigned)
        return shownBy(icu::UnicodeString(value, at + 1), forPassword);
    // Letters mixed with digits, unless words of a name joined by underscores ("PKCS8_PRIV_KEY").
    if (!signs)
        return digits && letters && (value.indexOf(u'_') < 0 || !readsAsWords(value, 0, value.length())) ? Shown::Value : Shown::Ordinary;
    // Words joined by dashes, dots, slashes, bars, commas or an apostrophe ("utf-8", "v1.2.3-beta",
    // "SHIFT|UNSHIFT", "Elliot's"); other signs among letters make a value ("P@ss!word").
    bool joined = true;
    for (int32_t i = 0; joined && i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        const bool apostrophe = c == u'\'' && i > 0 && i + 1 < value.length() && isLower(value.charAt(i + 1));
        joined = isAlphanumeric(c) || icu::UnicodeString(u"_-./|,").indexOf(c) >= 0 || apostrophe;
    }
    return joined && piecesAreWords(value, 0, value.length()) ? Shown::Ordinary : Shown::Value;
}

// Whether a value shows only as generated: after an operator of code ("len(password) > 1023",
// "token => token.id", "token == \"#x\"") a name is compared or passed, not given its value.
bool isOperator(const icu::UnicodeString& signs)
{
    // A bar alone parts a table's columns ("| password | hunter2x |").
    return signs.indexOf(u"==") >= 0 || signs.indexOf(u"&&") >= 0 || signs.indexOf(u"||") >= 0
        || std::any_of(signs.getBuffer(), signs.getBuffer() + signs.length(), [](char16_t c) { return icu::UnicodeString(u"<>!+*?").indexOf(c) >= 0; });
}

// What the first token from `from` on that is not signs alone shows.
Shown firstShown(const icu::UnicodeString& line, int32_t from, bool forPassword, bool afterOperator = false)
{
    for (int32_t at = from; at < line.length();) {
        while (at < line.length() && isBlank(line.charAt(at)))
            ++at;
        const int32_t start = at;
        while (at < line.length() && !isBlank(line.charAt(at)))
            ++at;
        if (at == start)
            break;
        const icu::UnicodeString token(line, start, at - start);
        const Shown shown = shownBy(token, forPassword);
        if (shown == Shown::Value && afterOperator)
            return looksGenerated(bareValue(token)) ? Shown::Value : Shown::Ordinary;
        if (shown != Shown::Signs)
            return shown;
        afterOperator = afterOperator || isOperator(token);
    }
    return Shown::Signs;
}

// The first word after `from` is a short piece of letters and digits, and read with the word after
// it makes a value.
bool splitValueFollows(const icu::UnicodeString& line, int32_t from, bool forPassword)
{
    int32_t at = from;
    while (at < line.length() && isBlank(line.charAt(at)))
        ++at;
    const int32_t first = at;
    while (at < line.length() && !isBlank(line.charAt(at)))
        ++at;
    const int32_t firstEnd = at;
    if (first == firstEnd || firstEnd - first >= shortestValue)
        return false;
    bool letters = false, digits = false;
    for (int32_t i = first; i < firstEnd; ++i) {
        letters = letters || isUpper(line.charAt(i)) || isLower(line.charAt(i));
        digits = digits || isDigit(line.charAt(i));
    }
    if (!letters || !digits)
        return false;
    while (at < line.length() && isBlank(line.charAt(at)))
        ++at;
    const int32_t second = at;
    while (at < line.length() && !isBlank(line.charAt(at)))
        ++at;
    if (second == at)
        return false;
    icu::UnicodeString joined(line, first, firstEnd - first);
    joined.append(line, second, at - second);
    return shownBy(joined, forPassword) == Shown::Value;
}

// A capital name's parts, split at underscores and digits, that make it a secret's: a cue word
// whole ("DB_PASSWORD", "API_KEY"), or one that ends a part joined to another word
// ("PGPASSWORD", "APIKEY"). "KEYWORD", "MONKEY", "BYPASS" and "ASKPASS" hold none.
struct CueName {
    bool whole = false;
    bool password = false;
};

CueName cueName(const icu::UnicodeString& run)
{
    static const char16_t* const words[] = {u"KEY", u"KEYS", u"SECRET", u"SECRETS", u"TOKEN", u"TOKENS", u"PASS", u"PASSWORD",
        u"PASSWORDS", u"PASSWD", u"PASSPHRASE", u"CREDENTIAL", u"CREDENTIALS"};
    static const char16_t* const endings[] = {u"PASSWORD", u"PASSWORDS", u"PASSWD", u"PASSPHRASE", u"SECRET", u"SECRETS", u"TOKEN",
        u"TOKENS", u"CREDENTIAL", u"CREDENTIALS", u"APIKEY", u"APIKEYS", u"ACCESSKEY", u"SECRETKEY", u"PRIVATEKEY"};
    CueName cue;
    for (int32_t i = 0; i < run.length();) {
        while (i < run.length() && !isUpper(run.charAt(i)))
            ++i;
        const int32_t start = i;
        while (i < run.length() && isUpper(run.charAt(i)))
            ++i;
        const icu::UnicodeString part(run, start, i - start);
        const bool whole = isOneOf(part, words)
            || std::any_of(std::begin(endings), std::end(endings), [&](const char16_t* ending) { return part.endsWith(ending); });
        cue.whole |= whole;
        cue.password |= whole && part.indexOf(u"PASS") >= 0;
    }
    return cue;
}

// Whether a redacted line still shows a secret's cue without the mark in its place: a secret's
// name whose value recognition may have misread (or whose sign it misread, so the exact rules saw
// no value) with something after it that reads as a value.
bool showsUnredactedCue(const icu::UnicodeString& line)
{
    const int32_t length = line.length();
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
            if ((access.startsWith(u".") || access.startsWith(u"?.") || access.startsWith(u"(") || access.startsWith(u"[")
                    || access.startsWith(u"->") || access.startsWith(u"::"))
                && access.length() >= 2 && (u_isalnum(access.charAt(access.length() - 1)) || access.charAt(access.length() - 1) == u'_'))
                continue;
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
            int32_t next = glued;
            while (next < length && isBlank(line.charAt(next)))
                ++next;
            int32_t nextEnd = next;
            while (nextEnd < length && !isBlank(line.charAt(nextEnd)))
                ++nextEnd;
            const icu::UnicodeString following(line, next, nextEnd - next);
            const bool gap = glued > end || next - glued != 1 || line.charAt(glued) == u'\t' || shownBy(following, password) == Shown::Signs;
            // After one blank: a value that looks generated, or one of signs or a generator's pieces.
            const icu::UnicodeString shown = bareValue(following);
            const bool signs = std::any_of(shown.getBuffer(), shown.getBuffer() + shown.length(),
                [](char16_t c) { return !isAlphanumeric(c) && icu::UnicodeString(u"_-.'").indexOf(c) < 0; });
            if (gap ? firstShown(line, glued, password) == Shown::Value
                    : looksGenerated(shown) || isNoName(shown) || ((signs || !piecesAreWords(shown, 0, shown.length())) && shownBy(following, password) == Shown::Value))
                return true;
        }
    }
    // A capital name holding a cue word: before a sign, only the mark or nothing follows; without
    // a sign, neither a value nor the mark (the value's rest may follow it), and for a secret's
    // name no generated value later on the line ("your KEY is Xk29fjq8Lm").
    int32_t lastGenerated = -2;
    const auto generatedFrom = [&](int32_t from) {
        if (lastGenerated == -2) {
            lastGenerated = -1;
            for (int32_t w = 0; w < length;) {
                while (w < length && isBlank(line.charAt(w)))
                    ++w;
                const int32_t start = w;
                while (w < length && !isBlank(line.charAt(w)))
                    ++w;
                const icu::UnicodeString value = bareValue(icu::UnicodeString(line, start, w - start));
                if (w > start && (looksGenerated(value) || isNoName(value)))
                    lastGenerated = start;
            }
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
        // the last capital begins the next word ("SECRETKey").
        if (start >= 2 && line.charAt(start - 1) == u'f' && line.charAt(start - 2) == u'\\' && i - start > 1)
            ++start;
        const int32_t end = i < length && isLower(line.charAt(i)) && i - start > 1 ? i - 1 : i;
        const icu::UnicodeString run(line, start, end - start);
        if (!holdsAny(utf8(run), cueWords))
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

// How a recognised line looks as a line of a key's base64 body: a body line is almost all body
// characters, in long pieces (recognition puts a few blanks into it), of both cases and digits.
struct BodyLine {
    bool body = false;
    // Long enough that it can only be a key's body (or the like).
    bool whole = false;
    // One short piece of body characters: the last line of a body.
    bool tail = false;
    // Read badly but still like a body: a line after a key's first line.
    bool loose = false;
};

BodyLine asKeyBody(const icu::UnicodeString& line)
{
    // What is left beside a mark was judged when the mark was put in.
    if (line.indexOf(mark()) >= 0)
        return {};
    int32_t characters = 0, others = 0, pieces = 0, upper = 0, lower = 0, digits = 0, signs = 0;
    bool inPiece = false;
    // Signs of names, assignments and tokens, which no base64 body holds: '=' is only its padding.
    bool separated = false;
    for (int32_t i = 0; i < line.length(); ++i) {
        const char16_t c = line.charAt(i);
        if (isBlank(c)) {
            inPiece = false;
            continue;
        }
        pieces += !inPiece;
        inPiece = true;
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
    // A line of names made of words ("class SHA256WithRSAEncryption…") is no body.
    if (characters >= 16 && readsAsWords(line, 0, line.length()))
        return {};
    BodyLine result;
    result.body = characters >= 16 && others * 20 <= characters && characters >= 10 * pieces && upper >= 2 && lower >= 2 && digits >= 1
        && !separated;
    result.loose = characters >= 16 && others * 20 <= characters && characters >= 6 * pieces && digits >= 1 && !separated;
    result.whole = result.body && characters >= 40 && digits >= 3;
    result.tail = pieces == 1 && others == 0 && characters >= 4 && (digits + signs > 0 || upper > 1);
    return result;
}

// A key block as recognition reads it becomes one line of the mark. With its first line read: every
// line up to its end line or, when that was not read, up to the end of its body (else the block
// would take all text after it), or to the end of the text when no line after it reads as body.
// Without it: a run of body lines, one of them long, and the short last line of the body. Each
// line is read once; a run of body lines without a long one is passed whole (a later start in it
// would end where it ends, without a long line too), so the pass is linear in the lines.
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
            bool whole = false;
            for (; end < lines.size() && shapes[end].body && !begins[end]; ++end)
                whole = whole || shapes[end].whole;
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

std::string redactRecognizedOnce(std::string_view text)
{
    const RecognizedPatterns& patterns = recognizedPatterns();
    icu::UnicodeString all = toUnicode(text);
    normalizeForMatching(all);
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
        // No picture we read holds a line this long; such a line is not passed on (it would also
        // cost the normalisation quadratic time).
        lines.push_back(end - start <= longestRecognizedLine ? icu::UnicodeString(all, start, end - start) : icu::UnicodeString());
        start = end + 1;
    }
    icu::UnicodeString normalized;
    std::vector<icu::UnicodeString> normalizedLines;
    for (const auto& line : withoutKeyBodies(std::move(lines))) {
        if (!normalizedLines.empty())
            normalized.append(u'\n');
        normalizedLines.push_back(line == mark() ? line : recognizedLineForRedaction(line, patterns));
        normalized.append(normalizedLines.back());
    }

    const icu::UnicodeString redacted = toUnicode(redactSecrets(utf8(normalized)));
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
        if (aligned && line == normalizedLines[lineNumber] && line != givenLines[lineNumber] && line != mark()
            && givenLines[lineNumber].length() <= longestRecognizedLine) {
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
        if (!showsUnredactedCue(line) || secretlines::namesMarkedValue(line, next)) {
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
std::string redactRecognizedText(std::string_view text)
{
    using namespace secretdetail;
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

} // namespace tessellon::core
