// SPDX-License-Identifier: MIT
#include "SecretShownValues.h"

#include "SecretExceptions.h"
#include "SecretShapes.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>

namespace tessellon::core::secretdetail {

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

namespace {

// A shorter piece is no value ("^p", "%1$s", "v2").
constexpr int32_t shortestValue = 6;

} // namespace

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

namespace {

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

} // namespace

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

namespace {

// Whether a value shows only as generated: after an operator of code ("len(password) > 1023",
// "token => token.id", "token == \"#x\"") a name is compared or passed, not given its value.
bool isOperator(const icu::UnicodeString& signs)
{
    // A bar alone parts a table's columns ("| password | hunter2x |").
    return signs.indexOf(u"==") >= 0 || signs.indexOf(u"&&") >= 0 || signs.indexOf(u"||") >= 0
        || std::any_of(signs.getBuffer(), signs.getBuffer() + signs.length(), [](char16_t c) { return icu::UnicodeString(u"<>!+*?").indexOf(c) >= 0; });
}

} // namespace

// What the first token from `from` on that is not signs alone shows.
Shown firstShown(const icu::UnicodeString& line, int32_t from, bool forPassword, bool afterOperator)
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

CueName cueName(const icu::UnicodeString& run)
{
    static const char16_t* const words[] = {u"KEY", u"KEYS", u"SECRET", u"SECRETS", u"TOKEN", u"TOKENS", u"PASS", u"PASSWORD",
        u"PASSWORDS", u"PASSWD", u"PASSPHRASE", u"CREDENTIAL", u"CREDENTIALS"};
    static const char16_t* const endings[] = {u"PASSWORD", u"PASSWORDS", u"PASSWD", u"PASSPHRASE", u"SECRET", u"SECRETS", u"TOKEN",
        u"TOKENS", u"CREDENTIAL", u"CREDENTIALS", u"APIKEY", u"APIKEYS", u"ACCESSKEY", u"SECRETKEY", u"PRIVATEKEY"};
    CueName cue;
    bool lastWhole = false;
    icu::UnicodeString last;
    for (int32_t i = 0; i < run.length();) {
        while (i < run.length() && !isUpper(run.charAt(i)))
            ++i;
        const int32_t start = i;
        while (i < run.length() && isUpper(run.charAt(i)))
            ++i;
        if (i == start)
            break;
        const icu::UnicodeString part(run, start, i - start);
        const bool whole = isOneOf(part, words)
            || std::any_of(std::begin(endings), std::end(endings), [&](const char16_t* ending) { return part.endsWith(ending); });
        cue.whole |= whole;
        cue.password |= whole && part.indexOf(u"PASS") >= 0;
        lastWhole = whole;
        last = part;
    }
    // A name that ends in what it says about the secret ("AES_KEY_SIZE", "TOKEN_TYPE") holds none:
    // judged as a name whose cue is part of another word, only before a generated value.
    if (cue.whole && !lastWhole && isOneOf(icu::UnicodeString(last).toLower(), aboutSecretEndings))
        cue.whole = false;
    return cue;
}

} // namespace tessellon::core::secretdetail
