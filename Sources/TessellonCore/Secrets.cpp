// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include "SecretFamilies.h"
#include "SecretLines.h"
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

namespace tessellon::core {

namespace {

bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isRunCharacter(char16_t c) { return isUpper(c) || isLower(c) || isDigit(c) || c == u'_' || c == u'-'; }
bool isAlphanumeric(char16_t c) { return isUpper(c) || isLower(c) || isDigit(c); }
char16_t foldCase(char16_t c) { return isUpper(c) ? char16_t(c + (u'a' - u'A')) : c; }

icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

const icu::UnicodeString& mark()
{
    static const auto& text = *new icu::UnicodeString(toUnicode(secretMark));
    return text;
}

bool contains(const icu::UnicodeString& text, const char16_t* piece) { return text.indexOf(piece) >= 0; }

// A character of the patterns' \\w: a letter or mark of any script, a decimal digit, a connector.
bool isPatternWordCharacter(UChar32 c)
{
    if (c < 0x80)
        return isAlphanumeric(char16_t(c)) || c == u'_';
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0
        || c == 0x200c || c == 0x200d;
}

// Each character folded as a case-insensitive pattern folds it, one for one.
icu::UnicodeString simplyFolded(const icu::UnicodeString& text)
{
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        result.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        i += U16_LENGTH(c);
    }
    return result;
}

icu::UnicodeString folded(const icu::UnicodeString& text)
{
    icu::UnicodeString result(text);
    for (int32_t i = 0; i < result.length(); ++i)
        result.setCharAt(i, foldCase(result.charAt(i)));
    return result;
}

// An environment's variable name ("DB_PASSWORD", "S3_KEY", "db_pass"): words in one case joined by
// underscores, digits only at a word's end. Capitals and digits mixed through ("IZF1IDF3DVIG2BW")
// are what a generator makes.
bool isVariableName(const icu::UnicodeString& value, int32_t from, int32_t to)
{
    if (from >= to || isDigit(value.charAt(from)))
        return false;
    bool upper = false, lower = false, digits = false;
    for (int32_t i = from; i < to; ++i) {
        const char16_t c = value.charAt(i);
        if (c == u'_') {
            digits = false;
            continue;
        }
        if (!isAlphanumeric(c) || (digits && !isDigit(c)))
            return false;
        digits = isDigit(c);
        upper |= isUpper(c);
        lower |= isLower(c);
    }
    return !(upper && lower);
}

// A name as code writes one: names joined by dots ("DB_PASS", "process.env.DB_PASS",
// "dbPassword"), each a variable's name or letters in both cases without digits. A password's mix
// of both cases and digits is none, whatever signs frame it.
bool isNamePath(const icu::UnicodeString& value, int32_t from, int32_t to)
{
    if (from >= to)
        return false;
    for (int32_t start = from; start <= to;) {
        int32_t end = start;
        bool letters = true;
        for (; end < to && value.charAt(end) != u'.'; ++end) {
            const char16_t c = value.charAt(end);
            letters = letters && (isUpper(c) || isLower(c) || c == u'_');
        }
        if (end == start || !(letters || isVariableName(value, start, end)))
            return false;
        start = end + 1;
    }
    return true;
}

// A variable of a shell or a template, whole: "$NAME" in one case, or "${…}" holding a name with
// at most a shell's operator after it. What a default or an alternative gives is a value, so only
// another variable or nothing stands there; an error's message is words.
bool isVariable(const icu::UnicodeString& value, int32_t from, int32_t to)
{
    if (to - from < 2 || value.charAt(from) != u'$')
        return false;
    if (value.charAt(from + 1) != u'{')
        return isVariableName(value, from + 1, to);
    if (to - from < 4 || value.charAt(to - 1) != u'}')
        return false;
    int32_t name = from + 2;
    if (value.charAt(name) == u'#' || value.charAt(name) == u'!')
        ++name;
    int32_t nameEnd = name;
    while (nameEnd < to - 1 && (isAlphanumeric(value.charAt(nameEnd)) || value.charAt(nameEnd) == u'_' || value.charAt(nameEnd) == u'.'))
        ++nameEnd;
    if (!isNamePath(value, name, nameEnd))
        return false;
    if (nameEnd == to - 1)
        return true;
    int32_t operand = nameEnd;
    if (value.charAt(operand) == u':')
        ++operand;
    if (operand >= to - 1 || icu::UnicodeString(u"-=+?").indexOf(value.charAt(operand)) < 0)
        return false;
    const bool error = value.charAt(operand++) == u'?';
    if (operand == to - 1)
        return true;
    if (!error)
        return isVariable(value, operand, to - 1);
    // Each word of the message letters in one case or capitalised, or a variable's name, perhaps
    // with a comma or a stop after it: a password's digits and signs amid letters are none.
    for (int32_t start = operand; start < to - 1;) {
        int32_t end = start;
        while (end < to - 1 && value.charAt(end) != u' ')
            ++end;
        int32_t wordEnd = end;
        while (wordEnd > start && (value.charAt(wordEnd - 1) == u',' || value.charAt(wordEnd - 1) == u'.'))
            --wordEnd;
        bool letters = wordEnd > start;
        bool upper = false, lowerAfterUpper = false;
        for (int32_t i = start; letters && i < wordEnd; ++i) {
            const char16_t c = value.charAt(i);
            letters = isUpper(c) || isLower(c) || (c == u'\'' && i > start && i + 1 < wordEnd);
            lowerAfterUpper |= i > start && isUpper(c) && isLower(value.charAt(i - 1));
            upper |= isUpper(c);
        }
        if (end > start && !(letters && !lowerAfterUpper) && !isVariableName(value, start, wordEnd))
            return false;
        start = end + 1;
    }
    return true;
}

// The narrow shapes of a value that stands for a secret rather than being one, each whole: a
// variable ("$PASSWORD", "$db_pass", "${DB_PASS:-}", "%NAME%"), words in angle brackets ("<password>",
// "<Base64 of the key>"), a template ("{{ … }}"), a masked value (one character repeated:
// "********"), a shell's substitution ("`pwd`", "$(…)"), a reference in code ("\\&Module::name"). A shape a generated password meets by chance
// (one of its first character or its signs) is none: "$Tr0ub4dor3xQ", "&abX…", "(…" are secrets.
bool isPlaceholderShape(const icu::UnicodeString& value)
{
    const int32_t length = value.length();
    if (length == 0)
        return true;
    const auto identifier = [&](int32_t from, int32_t to, bool oneCase) {
        if (from >= to || !(isUpper(value.charAt(from)) || isLower(value.charAt(from)) || value.charAt(from) == u'_'))
            return false;
        bool upper = false, lower = false;
        for (int32_t i = from; i < to; ++i) {
            const char16_t c = value.charAt(i);
            if (!isAlphanumeric(c) && c != u'_')
                return false;
            upper |= isUpper(c);
            lower |= isLower(c);
        }
        return !oneCase || !(upper && lower);
    };
    const char16_t first = value.charAt(0);
    const char16_t last = value.charAt(length - 1);
    if (isVariable(value, 0, length))
        return true;
    if (length >= 3 && first == u'%' && last == u'%' && isVariableName(value, 1, length - 1))
        return true;
    if (length >= 3 && first == u'<' && last == u'>' && (isUpper(value.charAt(1)) || isLower(value.charAt(1)))) {
        // Each word in one case (or capitalised) with digits only at its end ("Base64", "32-byte").
        bool words = true;
        for (int32_t i = 1; words && i < length - 1;) {
            int32_t end = i;
            while (end < length - 1 && isAlphanumeric(value.charAt(end)))
                ++end;
            int32_t letters = i;
            while (letters < end && !isDigit(value.charAt(letters)))
                ++letters;
            for (int32_t k = letters; k < end; ++k)
                words = words && isDigit(value.charAt(k));
            words = words && (identifier(i, letters, true) || (letters - i > 1 && identifier(i + 1, letters, true) && !isUpper(value.charAt(i + 1)))
                || letters == i);
            if (end < length - 1)
                words = words && icu::UnicodeString(u" _-.").indexOf(value.charAt(end)) >= 0;
            i = end + 1;
        }
        if (words)
            return true;
    }
    // A shell's substitution ("`pwd`", "$(cat /run/secrets/db)").
    const auto command = [&](int32_t from, int32_t to) {
        bool words = from < to && isLower(value.charAt(from));
        for (int32_t i = from; words && i < to; ++i) {
            const char16_t c = value.charAt(i);
            words = isLower(c) || isDigit(c) || icu::UnicodeString(u" ._/-").indexOf(c) >= 0;
        }
        return words;
    };
    if (length >= 3 && ((first == u'`' && last == u'`' && command(1, length - 1))
            || (length >= 4 && first == u'$' && value.charAt(1) == u'(' && last == u')' && command(2, length - 1))))
        return true;
    // A template's expression ("{{ .Values.db.password | b64enc }}", "{{ vault \"secret/db\" }}"): names,
    // paths of names and filters, with quoted arguments after a name; a trim mark at either end.
    // Letters, digits and signs as a password mixes them make no name.
    if (length >= 5 && value.startsWith(icu::UnicodeString(u"{{")) && value.endsWith(icu::UnicodeString(u"}}"))) {
        int32_t from = 2, to = length - 2;
        if (value.charAt(from) == u'-')
            ++from;
        if (to > from && value.charAt(to - 1) == u'-')
            --to;
        // An operand is due at the start and after a pipe, an opening bracket or a comma; commas only
        // inside brackets, and the brackets balanced.
        bool expression = true, named = false, operandDue = true;
        int depth = 0;
        for (int32_t i = from; expression && i < to;) {
            const char16_t c = value.charAt(i);
            if (c == u' ' || c == u'|' || c == u'(' || c == u')' || c == u',') {
                if (c == u'|' || c == u',')
                    expression = !operandDue && (c == u'|' || depth > 0);
                depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
                expression = expression && depth >= 0;
                operandDue = c == u'|' || c == u'(' || c == u',' || (operandDue && c == u' ');
                ++i;
                continue;
            }
            operandDue = false;
            int32_t end = i + 1;
            if (c == u'"' || c == u'\'') {
                while (end < to && value.charAt(end) != c)
                    ++end;
                expression = named && end < to;
                i = end + 1;
                continue;
            }
            while (end < to && icu::UnicodeString(u" |(),").indexOf(value.charAt(end)) < 0)
                ++end;
            const int32_t name = i + (c == u'.' || c == u'$' ? 1 : 0);
            bool filter = named && name < end && isLower(value.charAt(name));
            for (int32_t k = name; filter && k < end; ++k)
                filter = isLower(value.charAt(k)) || isDigit(value.charAt(k));
            // Each part of a path a variable's name or words joined in camel case ("dbPassword",
            // "AppVersion"): a capital is followed by a small letter.
            bool words = isNamePath(value, name, end);
            for (int32_t k = name; words && k < end; ++k) {
                const bool camel = k + 1 < end && isLower(value.charAt(k + 1));
                if (isUpper(value.charAt(k)) && !camel) {
                    int32_t part = k;
                    while (part > name && value.charAt(part - 1) != u'.')
                        --part;
                    int32_t partEnd = k;
                    while (partEnd < end && value.charAt(partEnd) != u'.')
                        ++partEnd;
                    words = isVariableName(value, part, partEnd);
                }
            }
            expression = (name == end && c == u'.') || filter || words;
            named = true;
            i = end;
        }
        if (expression && named && depth == 0 && !operandDue)
            return true;
    }
    // One character, or a masking one repeated ("********", "xxxxxxxx", "••••").
    bool repeated = length == 1 || !isAlphanumeric(first) || first == u'x' || first == u'X';
    for (int32_t i = 1; i < length; ++i)
        repeated = repeated && value.charAt(i) == first;
    if (repeated)
        return true;
    // A reference in code ("\\&Module::name", "\\$value"): a name in one case or a path of names.
    if (length > 2 && first == u'\\' && icu::UnicodeString(u"&$@%").indexOf(value.charAt(1)) >= 0) {
        bool path = identifier(2, std::min(length, 3), false);
        for (int32_t i = 2; i < length; ++i)
            path = path && (isAlphanumeric(value.charAt(i)) || value.charAt(i) == u'_' || value.charAt(i) == u':');
        if (path && (identifier(2, length, true) || value.indexOf(u"::") >= 0))
            return true;
    }
    return false;
}

// A format's directives among signs ("%s", "%lu", "%d\\n", "'%s:%s'", "%(name)s"): what a
// program fills in later.
bool isFormatDirectives(const icu::UnicodeString& value)
{
    bool directive = false;
    for (int32_t i = 0; i < value.length();) {
        const char16_t c = value.charAt(i);
        if (c == u'\\' && i + 1 < value.length() && isLower(value.charAt(i + 1))) {
            i += 2;
            continue;
        }
        if (c != u'%') {
            if (isAlphanumeric(c))
                return false;
            ++i;
            continue;
        }
        ++i;
        if (i < value.length() && value.charAt(i) == u'(') {
            while (i < value.length() && value.charAt(i) != u')')
                ++i;
            ++i;
        }
        while (i < value.length() && icu::UnicodeString(u"0123456789$#-+ .*").indexOf(value.charAt(i)) >= 0)
            ++i;
        while (i < value.length() && icu::UnicodeString(u"hlLqjzt").indexOf(value.charAt(i)) >= 0)
            ++i;
        if (i >= value.length() || icu::UnicodeString(u"diouxXeEfFgGcspaAr").indexOf(value.charAt(i)) < 0)
            return false;
        directive = true;
        ++i;
    }
    return directive;
}

// A value that stands for a secret rather than being one: a placeholder's shape (above), the
// mark, a word that names what goes there ("PASSWORD", "your_api_key"), or a value of no kind
// ("null", "none"). Strict, for the values the defined patterns name: signs alone are a value too.
bool isPlaceholder(const icu::UnicodeString& value, bool strict = false)
{
    if (value == mark() || isPlaceholderShape(value) || (!strict && isFormatDirectives(value)))
        return true;
    bool word = true;
    bool letterOrDigit = false;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        word = word && (isUpper(c) || isLower(c) || c == u'_' || c == u'-');
        letterOrDigit = letterOrDigit || isAlphanumeric(c);
    }
    // Signs alone (a heading's quotes, a table's rule), for names in any case.
    if (!letterOrDigit && !strict)
        return true;
    const icu::UnicodeString lower = folded(value);
    static const char16_t* const nothing[] = {u"null", u"nil", u"none", u"true", u"false", u"undefined", u"nullptr", u"string",
        u"str", u"bool", u"boolean", u"yes", u"no", u"on", u"off", u"enabled", u"disabled", u"auto", u"default", u"int", u"number", u"any", u"bytes", u"object", u"required", u"optional", u"file", u"path",
        u"name", u"value", u"text", u"user", u"username", u"read", u"write"};
    for (const char16_t* name : nothing) {
        if (lower == name)
            return true;
    }
    if (!word)
        return false;
    // Words that name the secret: every piece of the value is one, and one of them a secret's.
    static const char16_t* const naming[] = {u"your", u"my", u"the", u"a", u"an", u"api", u"app", u"client", u"user", u"db",
        u"access", u"private", u"auth", u"here", u"value", u"new", u"old", u"apikey", u"key", u"secret", u"token", u"pass",
        u"password", u"passwd", u"passphrase", u"pwd"};
    static const char16_t* const secretNames[] = {u"apikey", u"key", u"secret", u"token", u"pass", u"password", u"passwd",
        u"passphrase", u"pwd"};
    const auto isOneOf = [](const icu::UnicodeString& piece, const auto& names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char16_t* name) { return piece == name; });
    };
    bool namesSecret = false;
    for (int32_t start = 0; start < lower.length();) {
        int32_t end = start;
        while (end < lower.length() && lower.charAt(end) != u'_' && lower.charAt(end) != u'-')
            ++end;
        const icu::UnicodeString piece(lower, start, end - start);
        if (!piece.isEmpty() && !isOneOf(piece, naming))
            return false;
        namesSecret = namesSecret || isOneOf(piece, secretNames);
        start = end + 1;
    }
    return namesSecret;
}

icu::UnicodeString unquoted(icu::UnicodeString value)
{
    // Typographic quotes: German („…“) and English (“…”).
    if (!value.isEmpty() && (value.charAt(0) == u'\u201e' || value.charAt(0) == u'\u201c')) {
        value.remove(0, 1);
        if (!value.isEmpty() && (value.charAt(value.length() - 1) == u'\u201c' || value.charAt(value.length() - 1) == u'\u201d'))
            value.truncate(value.length() - 1);
        return value;
    }
    if (!value.isEmpty() && (value.charAt(0) == u'"' || value.charAt(0) == u'\'')) {
        const char16_t quote = value.charAt(0);
        value.remove(0, 1);
        if (!value.isEmpty() && value.charAt(value.length() - 1) == quote)
            value.truncate(value.length() - 1);
    }
    return value;
}

// The value without its quotes and the punctuation that may follow it in a sentence or in code.
// The quote of a string the value ends ("-K requires KEY=VALUE\\n\"") goes too, with an escape before it.
icu::UnicodeString bareValue(const icu::UnicodeString& secret)
{
    icu::UnicodeString value = unquoted(secret);
    for (bool trimmed = true; trimmed && !value.isEmpty();) {
        const int32_t last = value.length() - 1;
        const char16_t c = value.charAt(last);
        const bool escape = last >= 1 && value.charAt(last - 1) == u'\\' && (c == u'n' || c == u't' || c == u'r');
        trimmed = escape || icu::UnicodeString(u",;).\"'").indexOf(c) >= 0;
        if (trimmed)
            value.truncate(escape ? last - 1 : last);
    }
    return value;
}

// The words that make a name, in any case, one of a secret; the last one in the name decides.
constexpr const char16_t* secretWords[] = {u"password", u"passphrase", u"passwd", u"pwd", u"secret", u"token", u"api_key",
    u"api-key", u"apikey", u"access_key", u"access-key", u"accesskey", u"private_key", u"private-key", u"privatekey"};
// What follows that word in the name of something about a secret rather than the secret itself.
constexpr const char16_t* aboutSecretEndings[] = {u"count", u"counts", u"type", u"types", u"file", u"path", u"url", u"uri",
    u"name", u"hint", u"len", u"length", u"limit", u"size", u"ttl", u"expiry", u"expires", u"expires_in", u"env", u"endpoint",
    u"header", u"field", u"prompt", u"label", u"policy", u"command", u"cmd", u"helper", u"store", u"manager", u"reset",
    u"version", u"kind", u"format", u"encoding", u"max", u"min", u"usage", u"id", u"state", u"status", u"mode", u"flag",
    u"flags", u"enabled", u"required", u"dir", u"support", u"algorithm", u"algo", u"bits", u"duration", u"expiration",
    u"timeout", u"interval", u"lifetime", u"age", u"history", u"retries", u"attempts", u"encryption"};
// Extensions of the files a name may be ("fix-token-noise.patch: …" in a changelog).
constexpr const char16_t* fileExtensions[] = {u"patch", u"diff", u"dpatch", u"c", u"h", u"cc", u"cpp", u"hpp", u"py", u"rs",
    u"go", u"js", u"ts", u"java", u"rb", u"pl", u"sh", u"txt", u"md", u"rst", u"html", u"xml", u"json", u"yaml", u"yml",
    u"toml", u"cfg", u"conf", u"ini", u"in", u"am", u"mk", u"1", u"3", u"5", u"8"};

bool isIdentifierStart(char16_t c) { return isUpper(c) || isLower(c) || c == u'_'; }
// A hyphen a manual's typesetting puts where it breaks a word at the line's end.
bool isHyphenation(char16_t c) { return c == u'\u2010' || c == u'\u00ad'; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isVowel(char16_t c) { return icu::UnicodeString(u"aeiouyAEIOUY").indexOf(c) >= 0; }

template <std::size_t N>
bool isOneOf(const icu::UnicodeString& text, const char16_t* const (&words)[N])
{
    return std::any_of(std::begin(words), std::end(words), [&](const char16_t* word) { return text == word; });
}

// "6x6x5", "1920x1080": numbers joined by x.
bool isDimensions(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    for (int32_t i = start; i < end; ++i) {
        const bool digit = isDigit(text.charAt(i));
        if (!digit && !(text.charAt(i) == u'x' && i > start && i + 1 < end && isDigit(text.charAt(i - 1)) && isDigit(text.charAt(i + 1))))
            return false;
    }
    return true;
}

// Abbreviations code writes without a vowel: a name's prefix before a capital ("vkCreate",
// "xmlSec"), a word of a long name ("vkCmdDraw", "srcStageMask").
constexpr const char16_t* shortenedWords[] = {u"src", u"dst", u"xcb", u"gtk", u"ptr", u"cnt", u"msg", u"str", u"pfn", u"hdr",
    u"ctx", u"cfg", u"cmd", u"fmt", u"img", u"tmp", u"rgb", u"bgr", u"xml"};

// Whether a piece of letters and digits (no separators) reads as words: a number, letters in one
// case with at most two runs of digits ("x509", "ed25519", "sha256sum"), or words joined in camel
// case ("SHA256WithRSAEncryption"), each word of small letters at least two long with a vowel.
bool pieceReadsAsWords(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int upper = 0, lower = 0, digitRuns = 0;
    for (int32_t i = start; i < end; ++i) {
        upper += isUpper(text.charAt(i));
        lower += isLower(text.charAt(i));
        digitRuns += isDigit(text.charAt(i)) && (i == start || !isDigit(text.charAt(i - 1)));
    }
    if (upper == 0 || lower == 0)
        return digitRuns <= 2 || isDimensions(text, start, end);
    for (int32_t i = start; i < end;) {
        const char16_t c = text.charAt(i);
        if (isDigit(c)) {
            const int32_t digitsStart = i;
            while (i < end && isDigit(text.charAt(i)))
                ++i;
            // Names number their parts briefly ("Verifier2048"); long runs of digits are generated,
            // unless a number leads a word ("400000baseCR4") or is a standard's after its name
            // ("NFCISO15693Reader").
            const auto afterStandard = [&] {
                for (const char16_t* standard : {u"ISO", u"IEC", u"RFC", u"IEEE", u"ECMA"}) {
                    const int32_t length = icu::UnicodeString(standard).length();
                    if (digitsStart - start >= length && text.compare(digitsStart - length, length, icu::UnicodeString(standard)) == 0)
                        return true;
                }
                return false;
            };
            if (i - digitsStart > 4 && !(digitsStart == start && i < end && isLower(text.charAt(i))) && !afterStandard())
                return false;
            continue;
        }
        int32_t wordStart = i;
        if (isUpper(c)) {
            while (i < end && isUpper(text.charAt(i)))
                ++i;
            if (i == end || !isLower(text.charAt(i)))
                continue; // an acronym
            wordStart = i - 1;
        }
        const int32_t lowerStart = i;
        bool vowel = wordStart < lowerStart && isVowel(text.charAt(wordStart));
        for (; i < end && isLower(text.charAt(i)); ++i)
            vowel = vowel || isVowel(text.charAt(i));
        // A capitalised word of three or four letters may be an abbreviation ("Tls", "Http").
        const bool abbreviation = wordStart < lowerStart && i - wordStart >= 3 && i - wordStart <= 4;
        // A letter before a number is a name's too ("x509", "v2").
        const bool beforeNumber = wordStart == start && lowerStart == start && i < end && isDigit(text.charAt(i));
        // A name's prefix before a capital ("vkCreate", "VkImage", "pNext", "glTex"), a type's
        // letters after a number ("Coord2f", "Color4ub").
        const bool prefix = wordStart == start && i < end && isUpper(text.charAt(i))
            && (i - wordStart <= 2 || isOneOf(folded(icu::UnicodeString(text, wordStart, i - wordStart)), shortenedWords));
        const bool typeLetters = wordStart == lowerStart && wordStart > start && isDigit(text.charAt(wordStart - 1)) && i - wordStart <= 2;
        // A word of two letters with a vowel after a word ("OneToOne", "LogicOp").
        const bool shortWord = wordStart < lowerStart && i - wordStart == 2 && vowel && wordStart > start
            && !isUpper(text.charAt(wordStart - 1));
        if (prefix || typeLetters || shortWord)
            continue;
        if ((!vowel && !abbreviation && !beforeNumber) || i - wordStart < (wordStart == start || beforeNumber ? 1 : 3)
            || i == lowerStart)
            return false;
    }
    return true;
}

// Whether a text of letters, digits and signs reads as words joined by the signs ("0027-lscpu-Add-
// Neoverse-V2", "Compile_with_FILE_OFFSET_BITS_64", "v1.2.3-beta4"): every piece does. A generated
// value breaks that at once.
bool readsAsWords(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    for (int32_t i = start; i < end;) {
        if (!isAlphanumeric(text.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t pieceStart = i;
        while (i < end && isAlphanumeric(text.charAt(i)))
            ++i;
        if (!pieceReadsAsWords(text, pieceStart, i))
            return false;
    }
    return true;
}

// Pairs of small letters that words and code's abbreviations hold (row: the first letter, column:
// the second). A random run of letters soon holds a pair outside them.
constexpr std::array<std::string_view, 26> wordLetterPairs{
    "xxxxxxxxx.xxxxxx.xxxxxxxx.",
    "xxxxxxx.xx.xxxxx.xxxxx..x.",
    "xxxxxx.xx.xxxxxxxxxxxx..x.",
    "xxxxxxx.x..xxxxx.xxxxxxxx.",
    "xxxxxxxxx.xxxxxxxxxxxxxxx.",
    "x.xxxxx.x..xxxxx.xxxx...x.",
    "xxxxxxxxx..xxxxx.xxxx...xx",
    "x.xxx...x.xxxxx..xxxx.x.x.",
    "xxxxxxx.x.xxxxxx.xxx.x.x.x",
    "x...x...x.....x...x.x.....",
    "x.xxxxxxx..x.xxx.xxxx.x...",
    "xxxxxxxxx.xxxxxx.xxxxx..x.",
    "xxxxxxx.x.xxxxxx.xxxxx..x.",
    "xxxxxxxxxxxxxxxx.xxxxxx.x.",
    "xxxxxxxxx.xxxxxx.xxxxxxxx.",
    "xxxxxxxxx.xxxxxx.xxxxxx.x.",
    "................x.x.x.....",
    "xxxxxxxxx.xxxxxx.xxxxxx.x.",
    "xxxxxxxxx.xxxxxxxxxxxxx.xx",
    "xxxxxxxxx.xxxxxx.xxxxxxxxx",
    "xxxxxxx.x.xxxxxx.xxx...x..",
    "x.x.xx..x..x..x...xx.xx...",
    "x.xxx..xx..x.xxx.xxx......",
    "x.xxxx.xx..xxxxx.xxx...xx.",
    "x.xxxxx.x..xxxxx.xxx..x...",
    "x...x...x..x..x..........x",
};

bool isWordLetterPair(char16_t first, char16_t second)
{
    return wordLetterPairs[std::size_t(foldCase(first) - u'a')][std::size_t(foldCase(second) - u'a')] == 'x';
}


// A value without blanks that looks generated: eight or more visible characters, letters and
// digits both (of both cases, or three digits and three letters), not words joined by signs.
bool looksGenerated(const icu::UnicodeString& value)
{
    if (value.length() < 8 || value.length() > 512)
        return false;
    int upper = 0, lower = 0, digits = 0;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        if (c <= u' ' || c > u'~' || c == u'"' || c == u'\'')
            return false;
        upper += isUpper(c);
        lower += isLower(c);
        digits += isDigit(c);
    }
    const int letters = upper + lower;
    if (digits == 0 || letters < 2 || !((upper > 0 && lower > 0) || (digits >= 3 && letters >= 3)))
        return false;
    // Switching often between letters and digits, or to a capital after a small letter, is what a
    // generated value does ("a5ohvzpP2B"); a name of words does it rarely ("SHA256WithRSA").
    int switches = 0;
    for (int32_t i = 1; i < value.length(); ++i) {
        const char16_t before = value.charAt(i - 1);
        const char16_t c = value.charAt(i);
        switches += (isDigit(before) && isAlphanumeric(c) && !isDigit(c)) || (isDigit(c) && isAlphanumeric(before) && !isDigit(before))
            || (isLower(before) && isUpper(c));
    }
    return switches >= 4 || !readsAsWords(value, 0, value.length());
}

// A key in base64 that may begin with a slash ("/K7MDENG/bPxRfiCY…"): twenty or more characters
// of its alphabet, both cases and a digit, not words joined by slashes as a path's are.
bool looksLikeEncodedKey(const icu::UnicodeString& value)
{
    if (value.length() < 20)
        return false;
    int upper = 0, lower = 0, digits = 0;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        if (!isAlphanumeric(c) && icu::UnicodeString(u"+/=_-").indexOf(c) < 0)
            return false;
        upper += isUpper(c);
        lower += isLower(c);
        digits += isDigit(c);
    }
    // An alphabet written out ("ABC…xyz0123456789+/") is no key.
    int32_t ascending = 0;
    for (int32_t i = 1; i < value.length(); ++i)
        ascending += value.charAt(i) == value.charAt(i - 1) + 1;
    return upper >= 2 && lower >= 2 && digits >= 1 && ascending * 10 < 9 * (value.length() - 1)
        && !readsAsWords(value, 0, value.length());
}

// A service's port ("464/tcp").
bool isPort(const icu::UnicodeString& value)
{
    int32_t digits = 0;
    while (digits < value.length() && isDigit(value.charAt(digits)))
        ++digits;
    if (digits == 0 || digits > 5 || digits == value.length() || value.charAt(digits) != u'/')
        return false;
    const icu::UnicodeString protocol(value, digits + 1);
    return protocol == u"tcp" || protocol == u"udp" || protocol == u"sctp" || protocol == u"ddp";
}

// A value that is a path or an address rather than a secret: an address begins with its scheme
// ("jdbc:mysql://…"); a "://" amid a password's signs or after one letter makes none.
bool isPathOrAddress(const icu::UnicodeString& value)
{
    // A path under a variable's folder ("$dir/private/cakey.pem").
    const int32_t slash = value.indexOf(u'/');
    if (value.startsWith(u"$") && slash > 1 && isVariable(value, 0, slash) && readsAsWords(value, slash, value.length()))
        return true;
    // A resource's name as a path of words ("projects/my-project/secrets/my-secret/versions/2").
    const bool smallWords = std::all_of(value.getBuffer(), value.getBuffer() + value.length(),
        [](char16_t c) { return isLower(c) || isDigit(c) || c == u'-' || c == u'_' || c == u'.' || c == u'/'; });
    if (smallWords && slash > 0 && value.indexOf(u'/', slash + 1) > slash + 1 && readsAsWords(value, 0, value.length()) && !looksGenerated(value))
        return true;
    int32_t scheme = 0;
    while (scheme < value.length() && (isAlphanumeric(value.charAt(scheme)) || icu::UnicodeString(u"+.-:").indexOf(value.charAt(scheme)) >= 0)
        && !(value.charAt(scheme) == u':' && value.compare(scheme, 3, icu::UnicodeString(u"://")) == 0))
        ++scheme;
    const bool address = scheme > 1 && (isUpper(value.charAt(0)) || isLower(value.charAt(0))) && value.compare(scheme, 3, icu::UnicodeString(u"://")) == 0;
    return isPort(value) || address || value.startsWith(u"~/") || (value.charAt(0) == u'/' && !looksLikeEncodedKey(value));
}

// Words that begin a sentence rather than a value: "Password: at least 12 characters", "Token:
// the basic unit of text", "Secret: a novel by …".
constexpr const char16_t* proseWords[] = {u"a", u"an", u"the", u"at", u"least", u"most", u"must", u"should", u"can", u"may",
    u"will", u"is", u"are", u"be", u"was", u"were", u"of", u"to", u"in", u"on", u"for", u"with", u"by", u"from", u"as", u"or",
    u"and", u"not", u"no", u"any", u"all", u"each", u"every", u"this", u"that", u"these", u"those", u"it", u"its", u"your",
    u"you", u"our", u"their", u"see", u"use", u"used", u"using", u"set", u"when", u"if", u"which", u"what", u"who", u"how",
    u"where", u"only", u"one", u"minimum", u"maximum", u"needed", u"empty", u"blank", u"same", u"please", u"enter", u"type",
    u"also", u"like", u"such", u"stored", u"sent", u"given", u"shown", u"hidden", u"unknown", u"unchanged", u"changed",
    u"never", u"always", u"refer", u"read"};

// Whether the value after a name and a colon is the start of prose: a word of prose, or a word of
// letters followed by three more words.
bool startsProse(const icu::UnicodeString& value, const icu::UnicodeString& after)
{
    for (int32_t i = 0; i < value.length(); ++i) {
        if (!isUpper(value.charAt(i)) && !isLower(value.charAt(i)))
            return false;
    }
    if (isOneOf(folded(value), proseWords))
        return true;
    int words = 0;
    for (int32_t i = 0; i < after.length();) {
        while (i < after.length() && (after.charAt(i) == u' ' || after.charAt(i) == u','))
            ++i;
        const int32_t start = i;
        while (i < after.length() && (isUpper(after.charAt(i)) || isLower(after.charAt(i))))
            ++i;
        if (i == start || (i < after.length() && after.charAt(i) != u' ' && after.charAt(i) != u',' && after.charAt(i) != u'.'))
            break;
        // A capitalised word and two more ending a sentence ("Enable password entry.").
        if (++words == 3 || (words == 2 && isUpper(value.charAt(0)) && i < after.length() && after.charAt(i) == u'.'))
            return true;
    }
    return false;
}

// A quoted value's first word, and what follows it: prose in quotes is read as prose.
icu::UnicodeString firstWord(const icu::UnicodeString& value)
{
    const int32_t blank = value.indexOf(u' ');
    return blank < 0 ? value : icu::UnicodeString(value, 0, blank);
}

icu::UnicodeString restAfterFirstWord(const icu::UnicodeString& value)
{
    const int32_t blank = value.indexOf(u' ');
    return blank < 0 ? icu::UnicodeString() : icu::UnicodeString(value, blank);
}

// Where a name stands rather than a word of a sentence: at a line's start, after a tab (a table's
// cell), a list's sign, a brace or a comma.
bool isNamePosition(const icu::UnicodeString& before)
{
    int32_t last = before.length() - 1;
    if (last >= 0 && before.charAt(last) == u'\t')
        return true;
    while (last >= 0 && (before.charAt(last) == u' ' || before.charAt(last) == u'\t'))
        --last;
    return last < 0 || icu::UnicodeString(u"{[(,;?&-*#/|>").indexOf(before.charAt(last)) >= 0;
}

// "self.token", "std::move", "config->password": a value read from elsewhere in code. Generated
// values hold digits; these words do not.
bool isIdentifierPath(const icu::UnicodeString& value)
{
    bool separated = false;
    for (int32_t i = 0; i < value.length();) {
        if (!isIdentifierStart(value.charAt(i)))
            return false;
        while (i < value.length() && isIdentifierStart(value.charAt(i)))
            ++i;
        if (i == value.length())
            return separated;
        if (value.charAt(i) == u'.')
            i += 1;
        else if (value.compare(i, 2, icu::UnicodeString(u"::")) == 0 || value.compare(i, 2, icu::UnicodeString(u"->")) == 0)
            i += 2;
        else
            return false;
        separated = true;
    }
    return false;
}

// A type with its arguments ("z.ZodOptional<z.ZodString>;", "Array<string>"), as a declaration
// writes a member's type after its name and a colon: a name of code whose last part names a type
// (a capital first), then the arguments' names and signs. A word with a sign ("Hunter<2>",
// "Summer<Fun>") is a password as likely: the type is qualified by a dot, or an argument is a
// language's own type or qualified itself.
bool isTypeWithArguments(const icu::UnicodeString& value)
{
    const int32_t open = value.indexOf(u'<');
    const int32_t last = open > 0 ? value.lastIndexOf(u'.', 0, open) + 1 : 0;
    if (open <= 0 || last >= open || !isUpper(value.charAt(last)))
        return false;
    for (int32_t i = 0; i < open; ++i) {
        const char16_t c = value.charAt(i);
        if (!isAlphanumeric(c) && c != u'_' && !(c == u'.' && i > 0 && value.charAt(i - 1) != u'.'))
            return false;
    }
    static const char16_t* const ownTypes[] = {u"string", u"number", u"boolean", u"void", u"any", u"unknown", u"never",
        u"object", u"null", u"undefined", u"bigint", u"symbol", u"readonly"};
    bool typed = last > 0;
    for (int32_t i = open; i < value.length();) {
        int32_t end = i;
        while (end < value.length() && (isAlphanumeric(value.charAt(end)) || value.charAt(end) == u'_' || value.charAt(end) == u'.'))
            ++end;
        if (end == i) {
            if (icu::UnicodeString(u"<>[],|;").indexOf(value.charAt(i)) < 0)
                return false;
            ++i;
            continue;
        }
        const icu::UnicodeString word(value, i, end - i);
        if (isDigit(word.charAt(0)))
            return false;
        typed = typed || word.indexOf(u'.') > 0
            || std::any_of(std::begin(ownTypes), std::end(ownTypes), [&](const char16_t* own) { return word == own; });
        i = end;
    }
    return typed;
}

// What a check sees of a match: the line before it (as far as a check looks back), what of it
// stays, what the mark replaces, and the rest of its line (as far as a check looks ahead).
// Each piece is copied only when a check asks for it.
struct Found {
    const icu::UnicodeString& text;
    int32_t start;
    int32_t secretStart;
    int32_t end;

    icu::UnicodeString before() const
    {
        const int32_t from = std::max(0, start - 64);
        const int32_t lineStart = std::max(from, text.lastIndexOf(u'\n', from, start - from) + 1);
        return icu::UnicodeString(text, lineStart, start - lineStart);
    }
    icu::UnicodeString kept() const { return icu::UnicodeString(text, start, secretStart - start); }
    icu::UnicodeString secret() const { return icu::UnicodeString(text, secretStart, end - secretStart); }
    icu::UnicodeString after() const
    {
        const int32_t to = std::min(text.length(), end + 64);
        int32_t lineEnd = text.indexOf(u'\n', end, to - end);
        return icu::UnicodeString(text, end, (lineEnd < 0 ? to : lineEnd) - end);
    }
    char16_t next() const { return end < text.length() && text.charAt(end) != u'\n' ? text.charAt(end) : u'\0'; }
};

// The exception a test has this thread pass over (see secretrules::WithoutException).
thread_local const void* skippedException = nullptr;

// A narrow shape that keeps what a rule's pattern matched: its name, the shape it tests, why what
// it holds is no secret, and a text it keeps.
template <typename Match>
struct RuleException {
    const char* name;
    bool (*holds)(const Match& match);
    const char* why;
    const char* keeps;
};

// A match is taken unless one of its rule's exceptions, consulted in order, keeps it.
template <typename Match, std::size_t count>
bool takenUnlessKept(const RuleException<Match> (&exceptions)[count], const Match& match)
{
    return std::none_of(std::begin(exceptions), std::end(exceptions), [&](const RuleException<Match>& exception) {
        return &exception != skippedException && exception.holds(match);
    });
}

// The exception rows of a rule's lists, in the order consulted, as the table's accessor shows them.
template <const auto&... lists>
std::vector<secretrules::ExceptionRow> exceptionRows()
{
    std::vector<secretrules::ExceptionRow> rows;
    const auto add = [&](const auto& exceptions) {
        for (const auto& exception : exceptions)
            rows.push_back({exception.name, exception.why, exception.keeps, &exception});
    };
    (add(lists), ...);
    return rows;
}

// Whether a name (in lower case, its words joined by underscores) is about a secret rather than
// holding one: its last secret word is followed by a word such as "count", "file" or "state", or
// the name is a file's ("fix-token-noise.patch").
bool isAboutSecret(const icu::UnicodeString& lowerName, int32_t wordEnd)
{
    if (wordEnd < lowerName.length()) {
        const icu::UnicodeString ending(lowerName, wordEnd + 1);
        if (isOneOf(ending, aboutSecretEndings))
            return true;
        // A long name's last word says what it holds ("--password-policy-password-expiration-duration").
        const int32_t last = std::max(ending.lastIndexOf(u'_'), ending.lastIndexOf(u'-'));
        if (last > 0 && isOneOf(icu::UnicodeString(ending, last + 1), aboutSecretEndings))
            return true;
    }
    const int32_t dot = lowerName.lastIndexOf(u'.');
    return dot > 0 && isOneOf(icu::UnicodeString(lowerName, dot + 1), fileExtensions);
}

// A number is a password's only under a password's name, four digits or more, and not an item of
// a list or a statement of code ("'HAVE_STRUCT_PASSWD_PW_GECOS': 1,", "longestPassword = 256;").
bool isNumberSecret(const icu::UnicodeString& value, const icu::UnicodeString& lowerName, char16_t next)
{
    const bool forPassword = contains(lowerName, u"pass") || contains(lowerName, u"pwd") || contains(lowerName, u"pin");
    return forPassword && value.length() >= 4 && next != u';' && next != u',' && next != u')';
}

// A number: digits with dots or underscores ("10_000"), or hexadecimal after 0x.
bool isDigitsOnly(const icu::UnicodeString& value)
{
    const bool hex = value.length() > 2 && value.startsWith(u"0x");
    // A suffix of C's integer types ("0x000000E0UL", "10ULL").
    int32_t end = value.length();
    while (end > 1 && end > value.length() - 3 && (value.charAt(end - 1) == u'U' || value.charAt(end - 1) == u'L'
        || value.charAt(end - 1) == u'u' || value.charAt(end - 1) == u'l'))
        --end;
    for (int32_t i = hex ? 2 : 0; i < end; ++i) {
        const char16_t c = value.charAt(i);
        const bool hexDigit = hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!isDigit(c) && !hexDigit && c != u'.' && !(c == u'_' && i > 0 && isDigit(value.charAt(i - 1))))
            return false;
    }
    return !value.isEmpty();
}

// Perl's quoting operators before their delimiter ("qr{", "qq(").
bool isQuoteOperator(const icu::UnicodeString& value, char16_t next)
{
    static const char16_t* const operators[] = {u"q", u"qq", u"qr", u"qw", u"qx", u"m", u"s", u"tr", u"y"};
    return std::any_of(std::begin(operators), std::end(operators), [&](const char16_t* op) { return value == op; })
        && next != u'\0' && icu::UnicodeString(u"{([/<|!").indexOf(next) >= 0;
}

// A token of letters only that is no word of any language, however its letters fall:
// "hunterGvIVxpvO", "hunterbbvbOVVv", "hunterbbvbovvv". A word is in one case, capitalised, or
// words joined in camel case ("JavaScriptObject", "McDonald"), each with a vowel, made of letter
// pairs words have and without five consonants in a row; an acronym may lead them. Words joined
// in camel case after a word of small letters ("hunterXkqvTe") are a value's letters too.
bool isNoWord(const icu::UnicodeString& value)
{
    if (value.length() < 8 || value.length() > 64)
        return false;
    int upper = 0;
    for (int32_t i = 0; i < value.length(); ++i) {
        if (!isUpper(value.charAt(i)) && !isLower(value.charAt(i)))
            return false;
        upper += isUpper(value.charAt(i));
    }
    if (upper == value.length())
        return false;
    for (int32_t at = 0; at < value.length();) {
        const int32_t start = at;
        while (at < value.length() && isUpper(value.charAt(at)))
            ++at;
        if (at - start > 1) {
            // Capitals before a word: all but the last are an acronym.
            if (at < value.length())
                --at;
            // An acronym leads the words ("XMLParser"); elsewhere it is a random letters' run.
            if (start > 0)
                return true;
            continue;
        }
        while (at < value.length() && isLower(value.charAt(at)))
            ++at;
        const int32_t length = at - start;
        if (start == 0 && at < value.length() && length > 2 && isLower(value.charAt(0)))
            return true;
        if (length <= 2) {
            // A short first piece: "Mc", "iPhone".
            if (start == 0)
                continue;
            return true;
        }
        bool vowel = false;
        int consonants = 0;
        for (int32_t k = start; k < at; ++k) {
            const bool isVowelHere = isVowel(value.charAt(k));
            vowel = vowel || isVowelHere;
            consonants = isVowelHere ? 0 : consonants + 1;
            if (consonants >= 5 || (k > start && !isWordLetterPair(value.charAt(k - 1), value.charAt(k))))
                return true;
        }
        if (!vowel)
            return true;
    }
    return false;
}

// A shell's operator after a value: a redirection, a pipe, "||", a comment ("// prod").
bool startsShellOperator(const icu::UnicodeString& after)
{
    int32_t i = 0;
    while (i < after.length() && isBlank(after.charAt(i)))
        ++i;
    if (i == 0)
        return false;
    const icu::UnicodeString rest(after, i, 3);
    return rest.startsWith(u">>") || rest.startsWith(u"||") || rest.startsWith(u"//") || rest.startsWith(u"> ")
        || rest.startsWith(u"| ") || rest == u">" || rest == u"|";
}

// A value that is plainly code rather than text typed in: a call or an index ("auth[2]",
// "split_header(…)"), a member or a path of names ("token.ERRORTOKEN", "ed25519.Ed25519PrivateKey"),
// a name of words joined by underscores ("password_mgr", "default_token_placement"), or, after a
// name that is itself code's (a member, "self.token"), any name. Such a value is judged by its own
// shape: only one that looks generated is a secret.
bool isPlainlyCode(const icu::UnicodeString& value, char16_t next, bool memberName)
{
    if (value.isEmpty())
        return false;
    // A regular expression's literal, a number shifted or combined ("1<<15", "0x2|0x4").
    if (value.startsWith(icu::UnicodeString(u"/^")))
        return true;
    if (isDigit(value.charAt(0))) {
        bool expression = false;
        for (int32_t i = 0; i < value.length(); ++i) {
            const char16_t c = value.charAt(i);
            if (!isAlphanumeric(c) && icu::UnicodeString(u"<>|&+*").indexOf(c) < 0)
                return false;
            expression = expression || !isAlphanumeric(c);
        }
        return expression;
    }
    if (!isIdentifierStart(value.charAt(0)))
        return false;
    // A keyword that begins an expression ("await read()", "new Set(…)").
    static const char16_t* const keywords[] = {u"await", u"new", u"async", u"function", u"yield", u"typeof", u"lambda", u"require",
        u"import", u"not"};
    if (isOneOf(value, keywords))
        return true;
    bool path = false;
    bool underscore = false;
    bool digit = false;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        if (c == u'.' || (c == u':' && i + 1 < value.length() && value.charAt(i + 1) == u':') || (c == u'-' && i + 1 < value.length() && value.charAt(i + 1) == u'>')) {
            if (i + 1 >= value.length() || c != u'.')
                ++i;
            if (i + 1 >= value.length() || !isIdentifierStart(value.charAt(i + 1)))
                return false;
            path = true;
        } else if (!isAlphanumeric(c) && c != u'_') {
            return false;
        }
        underscore = underscore || (c == u'_' && i > 0 && i + 1 < value.length());
        digit = digit || isDigit(c);
    }
    if (next == u'(' || next == u'[' || path || memberName)
        return true;
    return underscore && !digit && readsAsWords(value, 0, value.length());
}

// A value that names something in a statement of code: a class's or a constant's name ("Error",
// "HANDLE"), a name of one or two letters, a name among the targets or arguments of a statement
// ("username, password = split", "f(password=auth)"), each without digits. Only an assignment
// written as code writes it, with blanks around its sign, or inside a call's arguments.
bool isNameOfCode(const icu::UnicodeString& value, const icu::UnicodeString& assignment, const icu::UnicodeString& before, char16_t next)
{
    if (value.isEmpty() || !isIdentifierStart(value.charAt(0)))
        return false;
    for (int32_t i = 0; i < value.length(); ++i) {
        if (!isUpper(value.charAt(i)) && !isLower(value.charAt(i)) && value.charAt(i) != u'_')
            return false;
    }
    const int32_t sign = assignment.indexOf(u'=');
    const bool spaced = sign > 0 && isBlank(assignment.charAt(sign - 1)) && sign + 1 < assignment.length() && isBlank(assignment.charAt(sign + 1));
    int32_t last = before.length() - 1;
    while (last >= 0 && isBlank(before.charAt(last)))
        --last;
    const bool inList = last >= 0 && (before.charAt(last) == u',' || before.charAt(last) == u'(');
    const bool listed = next == u',' || next == u')';
    if (!spaced && !inList)
        return false;
    return value.length() <= 2 || isUpper(value.charAt(0)) || inList || listed;
}

// Small words that join the words of a phrase ("begin of comment", "end of the file").
constexpr const char16_t* joiningWords[] = {u"of", u"the", u"for", u"to", u"in", u"on", u"with", u"by", u"from", u"and", u"or",
    u"at", u"into", u"as"};

// A phrase of prose: three or more words of small letters, each of two letters or more, one of them
// after the first a joining word and one a longer word with a vowel. A passphrase of random words
// ("correct horse battery staple") has no joining word.
bool isProsePhrase(const icu::UnicodeString& value)
{
    int words = 0;
    bool joined = false;
    bool longWord = false;
    for (int32_t i = 0; i <= value.length();) {
        const int32_t start = i;
        bool vowel = false;
        for (; i < value.length() && isLower(value.charAt(i)); ++i)
            vowel = vowel || isVowel(value.charAt(i));
        if (i - start < 2 || (i < value.length() && value.charAt(i) != u' '))
            return false;
        const icu::UnicodeString word(value, start, i - start);
        joined = joined || (words > 0 && isOneOf(word, joiningWords));
        longWord = longWord || (i - start >= 4 && vowel);
        ++words;
        if (i == value.length())
            break;
        ++i;
    }
    return words >= 3 && joined && longWord;
}

// A Debian package's version: an optional epoch, an upstream version starting with a digit and
// holding a dot, and a revision ("1:4.13+dfsg1-1+deb12u2", "2.38.1-5").
bool isPackageVersion(const icu::UnicodeString& value)
{
    int32_t i = 0;
    while (i < value.length() && isDigit(value.charAt(i)))
        ++i;
    if (i > 0 && i < value.length() && value.charAt(i) == u':')
        ++i;
    else
        i = 0;
    if (i >= value.length() || !isDigit(value.charAt(i)))
        return false;
    bool dot = false, revision = false;
    for (; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        if (!isAlphanumeric(c) && icu::UnicodeString(u".+~-").indexOf(c) < 0)
            return false;
        dot = dot || (c == u'.' && !revision);
        revision = revision || c == u'-';
    }
    return dot && revision;
}

// A class named for the kind of key it handles ("_EllipticCurvePrivateKey", "ed25519.Ed25519PrivateKey"):
// a name of code whose last part ends in the name's last secret word as a capitalised word. A key
// does not name its own kind; a password or a token might, so those are names only when qualified.
bool namesItsKind(const icu::UnicodeString& value, const icu::UnicodeString& lowerName, int32_t wordEnd)
{
    icu::UnicodeString word;
    for (const char16_t* secretWord : secretWords) {
        const icu::UnicodeString text(secretWord);
        if (wordEnd >= text.length() && text.length() > word.length() && lowerName.compare(wordEnd - text.length(), text.length(), text) == 0)
            word = text;
    }
    word.findAndReplace(u"_", u"").findAndReplace(u"-", u"");
    const icu::UnicodeString part(value, value.lastIndexOf(u'.') + 1);
    const int32_t at = part.length() - word.length();
    if (word.isEmpty() || at <= 0 || !isUpper(part.charAt(at)) || !isIdentifierStart(part.charAt(0)))
        return false;
    for (int32_t i = 0; i < part.length(); ++i) {
        if (!isAlphanumeric(part.charAt(i)) && part.charAt(i) != u'_')
            return false;
    }
    const bool qualified = part.length() < value.length() || part.charAt(0) == u'_';
    return folded(icu::UnicodeString(part, at)) == word && (qualified || word.endsWith(icu::UnicodeString(u"key")));
}

// Whether the quote that follows a name's sign closes a string the name stands in ("print(\"shlex:
// token=\" + repr(raw))"): an odd number of such quotes before it, and code, not letters, after it.
bool closesItsString(const Found& found)
{
    const icu::UnicodeString secret = found.secret();
    const char16_t quote = secret.charAt(0);
    if (quote != u'"' && quote != u'\'')
        return false;
    const char16_t after = secret.length() > 1 ? secret.charAt(1) : found.next();
    if (after != u'\0' && !isBlank(after) && icu::UnicodeString(u"+,);.%]}").indexOf(after) < 0)
        return false;
    const icu::UnicodeString before = found.before() + found.kept();
    int quotes = 0;
    for (int32_t i = 0; i < before.length(); ++i)
        quotes += before.charAt(i) == quote && (i == 0 || before.charAt(i - 1) != u'\\');
    return quotes % 2 == 1;
}

// A colour in hexadecimal ("#ffffff", "#abc").
bool isColour(const icu::UnicodeString& value)
{
    icu::UnicodeString bare = value;
    while (!bare.isEmpty() && icu::UnicodeString(u",;'\"").indexOf(bare.charAt(bare.length() - 1)) >= 0)
        bare.truncate(bare.length() - 1);
    const int32_t digits = bare.length() - 1;
    if (bare.isEmpty() || bare.charAt(0) != u'#' || (digits != 3 && digits != 4 && digits != 6 && digits != 8))
        return false;
    for (int32_t i = 1; i < bare.length(); ++i) {
        const char16_t c = bare.charAt(i);
        if (!isDigit(c) && !((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// The start of a markup tag ("<span", "<code>", "alice.<span"): an element's name after the bracket
// that ends the value.
bool isTagStart(const icu::UnicodeString& value)
{
    const int32_t open = value.lastIndexOf(u'<');
    if (open < 0 || open + 1 >= value.length() || !isLower(value.charAt(open + 1)) || (open > 0 && value.charAt(open - 1) != u'.'))
        return false;
    int32_t i = open + 1;
    while (i < value.length() && (isLower(value.charAt(i)) || isDigit(value.charAt(i))))
        ++i;
    return i == value.length() || (i + 1 == value.length() && value.charAt(i) == u'>');
}

// The value of an assignment to a name of a secret in any case, unquoted: what its first
// exceptions look at, before the name is read.
struct NamedValue {
    icu::UnicodeString value;

    explicit NamedValue(const Found& found)
        : value(unquoted(found.secret()))
    {
    }
};

constexpr RuleException<NamedValue> namedValueExceptions[] = {
    {"placeholder", [](const NamedValue& m) { return isPlaceholder(m.value); },
        "A variable, a template, words naming what goes there, a value of no kind: it stands for the secret.",
        "password=$PASSWORD"},
    {"path-or-address", [](const NamedValue& m) { return isPathOrAddress(m.value); },
        "A path or an address says where the secret is kept.", "aws_secret_access_key=/etc/aws/secret"},
    {"colour", [](const NamedValue& m) { return isColour(m.value); },
        "A colour in hexadecimal: a style's entry for a kind of token.", "        Token:              '#ffffff',"},
    {"markup-tag", [](const NamedValue& m) { return isTagStart(m.value); },
        "A tag of markup opens where the value would stand: code shown in a page.",
        "<span class=\"hljs-keyword\">const</span> password = <span class=\"hljs-string\">'abc'</span>;"},
};

// The same assignment as its later exceptions see it: the value, the name and its sign, and how
// they are written.
struct NamedAssignment {
    const Found& found;
    icu::UnicodeString value;
    icu::UnicodeString bare;
    icu::UnicodeString assignment;
    icu::UnicodeString name;
    icu::UnicodeString lowerName;
    bool quotedName = false;
    bool equals = false;
    bool colon = false;
    bool quotedValue = false;
    bool memberName = false;
    // Where the name's last secret word ends, -1 without one.
    int32_t wordEnd = -1;

    NamedAssignment(const Found& match, NamedValue&& first)
        : found(match)
        , value(std::move(first.value))
        , bare(bareValue(match.secret()))
        , assignment(match.kept())
    {
        quotedName = assignment.charAt(0) == u'"' || assignment.charAt(0) == u'\'';
        equals = assignment.indexOf(u'=') >= 0;
        colon = !equals && assignment.indexOf(u':') >= 0;
        name = assignment;
        // The name as the pattern reads it: letters of any script ("naïve_token", "пароль_token").
        int32_t nameEnd = 0;
        while (nameEnd < name.length()) {
            const UChar32 c = name.char32At(nameEnd);
            if (!isPatternWordCharacter(c) && c != u'-' && c != u'.' && c != u'"' && c != u'\'')
                break;
            nameEnd += U16_LENGTH(c);
        }
        name.truncate(nameEnd);
        name.findAndReplace(u"\"", u"").findAndReplace(u"'", u"");
        // Folded as the pattern's case-insensitive match folds: "paſſword" holds "password".
        lowerName = simplyFolded(name);
        const icu::UnicodeString secret = found.secret();
        quotedValue = secret.charAt(0) == u'"' || secret.charAt(0) == u'\'';
        memberName = name.indexOf(u'.') > 0;
        for (const char16_t* word : secretWords) {
            const icu::UnicodeString text(word);
            for (int32_t at = lowerName.indexOf(text); at >= 0; at = lowerName.indexOf(text, at + 1))
                wordEnd = std::max(wordEnd, at + text.length());
        }
    }
    // A value that looks generated, or after a colon no word.
    bool generated() const
    {
        if (generatedValue < 0)
            generatedValue = looksGenerated(bare) || (colon && isNoWord(bare));
        return generatedValue > 0;
    }
    mutable int generatedValue = -1;
    bool valueStartsProse() const { return startsProse(firstWord(bare), restAfterFirstWord(bare) + found.after()); }
};

constexpr RuleException<NamedAssignment> namedSecretExceptions[] = {
    {"package-version", [](const NamedAssignment& m) { return !m.equals && !m.colon && isPackageVersion(m.value); },
        "A package's version in a column after its name, without a sign.",
        "ii  passwd  1:4.13+dfsg1-1+deb12u2  amd64  change and administer password and group data"},
    {"plainly-code", [](const NamedAssignment& m) {
         return !m.quotedValue && isPlainlyCode(m.value, m.found.next(), m.memberName) && !looksGenerated(m.value); },
        "A call, an index, a member or a name of words joined by underscores is code reading the secret from elsewhere.",
        "        self.passwd = password_mgr"},
    {"prose-after-a-sign", [](const NamedAssignment& m) {
         return m.equals && m.assignment.endsWith(icu::UnicodeString(u" ")) && !contains(m.assignment, u" =") && m.valueStartsProse(); },
        "A sign against the name, a blank, then prose: a sentence about the option.", "gpg: The option --passphrase= can be empty."},
    {"member-in-a-table-of-code", [](const NamedAssignment& m) { return m.memberName && m.colon && !looksGenerated(m.bare); },
        "A member's entry in a table of code (a style's token and its colours) is judged by its shape.",
        "        Token.Comment: \"italic #A3AAB2\","},
    {"name-of-code", [](const NamedAssignment& m) {
         return m.equals && !m.quotedValue && isNameOfCode(m.value, m.assignment, m.found.before(), m.found.next()) && !looksGenerated(m.value); },
        "A statement of code whose value is a name of code: a class, a constant, a target of the statement.", "    token = Punctuation"},
    {"account-database", [](const NamedAssignment& m) { return !m.equals && m.colon && m.lowerName == u"passwd"; },
        "\"passwd:\" names the account database of the name service's configuration.", "passwd:         files systemd"},
    {"blank-in-a-sentence", [](const NamedAssignment& m) {
         return !m.equals && !m.colon && !m.generated() && !(m.assignment.indexOf(u'\t') >= 0 && isNamePosition(m.found.before())); },
        "A name and a blank without a sign or a table's tab: words of a sentence, where only a value that looks generated is a secret.",
        "password hunter2"},
    {"label-in-prose", [](const NamedAssignment& m) {
         return !m.equals && !m.quotedName && !m.generated() && (!isNamePosition(m.found.before()) || m.valueStartsProse()); },
        "A name and a colon inside a sentence, or before prose: only a value that looks generated is a secret there.",
        "Password: at least 12 characters"},
    {"word-goes-on", [](const NamedAssignment& m) { return m.wordEnd < m.lowerName.length() && isLower(m.lowerName.charAt(m.wordEnd)); },
        "The secret's word goes on into a longer word (\"tokenizer\").", "tokenizer=hunter2"},
    {"about-the-secret", [](const NamedAssignment& m) { return isAboutSecret(m.lowerName, m.wordEnd); },
        "A name about the secret rather than holding it (\"token_count\", \"password_file\") or a file's name.", "password_file=hunter2"},
    {"kind-before-a-phrase", [](const NamedAssignment& m) {
         return m.colon && m.quotedValue && m.wordEnd < m.lowerName.length() && isProsePhrase(m.bare); },
        "A name of a kind of the secret before a phrase of prose in quotes.", "        token_comment_begin: \"begin of comment\","},
    {"type-with-arguments", [](const NamedAssignment& m) {
         return m.colon && !m.quotedValue && isTypeWithArguments(m.value) && !looksGenerated(m.value); },
        "A member's type in a declaration: a name of a type with its arguments.", "    client_secret: z.ZodOptional<z.ZodString>;"},
    {"kind-named", [](const NamedAssignment& m) { return namesItsKind(m.bare, m.lowerName, m.wordEnd); },
        "A class named for the kind of key it handles: a name of code, not the key.", "    private_key: \"_EllipticCurvePrivateKey\""},
    {"string-closed-after-the-sign", [](const NamedAssignment& m) { return closesItsString(m.found); },
        "The name stands inside a string that the quote after its sign closes: code follows, no value.",
        "print(\"shlex: token=\" + repr(raw))"},
    {"identifier-path", [](const NamedAssignment& m) { return isIdentifierPath(m.value); },
        "A value read from elsewhere in code (\"self.token\", \"config->password\").", "password='config.db_password'"},
    {"name-again", [](const NamedAssignment& m) { return m.value == folded(m.name) || folded(m.value) == m.lowerName; },
        "The value is the name again: a keyword argument passed on.", "github_token='github_token'"},
    {"string-prefix", [](const NamedAssignment& m) {
         return (m.value.length() <= 2 && (m.found.next() == u'"' || m.found.next() == u'\'')) || isQuoteOperator(m.value, m.found.next()); },
        "A string's prefix or a quoting operator in code: \"token = b''\", \"qq{\".", "password_warn => qq{"},
    {"expression-before-an-operator", [](const NamedAssignment& m) {
         return startsShellOperator(m.found.after()) && !(m.equals && m.assignment.indexOf(u' ') < 0 && m.assignment.indexOf(u'\t') < 0); },
        "Before a shell's operator only a shell's assignment is one; a comparison or an expression of code is not.",
        "password = hunter2 >> log"},
    {"number", [](const NamedAssignment& m) { return isDigitsOnly(m.value) && !isNumberSecret(m.value, m.lowerName, m.found.next()); },
        "A number is a password's only under a password's name, four digits or more, and not an item of a list or a statement.",
        "token=4096"},
    {"capitals-placeholder", [](const NamedAssignment& m) {
         bool capitalsOnly = true;
         for (int32_t i = 0; i < m.value.length(); ++i)
             capitalsOnly = capitalsOnly && (u_isupper(m.value.charAt(i)) || m.value.charAt(i) == u'_' || m.value.charAt(i) == u'-' || isHyphenation(m.value.charAt(i)));
         // A variable's name in capitals, numbered words too ("SALESFORCE_OAUTH2_CLIENT_SECRET"), perhaps cut by hyphenation.
         const int32_t cut = m.value.length() - (!m.value.isEmpty() && isHyphenation(m.value.charAt(m.value.length() - 1)) ? 1 : 0);
         capitalsOnly = capitalsOnly || (isVariableName(m.value, 0, cut) && !std::any_of(m.value.getBuffer(), m.value.getBuffer() + cut, [](char16_t c) { return isLower(c); }));
         const bool nameHasLower = std::any_of(m.name.getBuffer(), m.name.getBuffer() + m.name.length(), [](char16_t c) { return isLower(c); });
         return capitalsOnly && nameHasLower; },
        "Capitals in any script after a name in small letters: a manual's placeholder (\"--secret-file=FILE\").",
        "--password=HASŁO            ustawia HASŁO"},
};

// An assignment to a name of a secret in any case: taken unless an exception keeps it.
bool isNamedSecret(const Found& found)
{
    NamedValue value(found);
    return takenUnlessKept(namedValueExceptions, value) && takenUnlessKept(namedSecretExceptions, NamedAssignment(found, std::move(value)));
}

// Words before a secret's name that make a prompt of it ("Enter password:", "New password:",
// the sudo prompt), in the languages whose words for a password the rules know.
constexpr const char16_t* promptWords[] = {u"enter", u"new", u"current", u"old", u"retype", u"re-enter", u"reenter",
    u"repeat", u"confirm", u"verify", u"type", u"sudo]", u"vault", u"your", u"neues", u"altes", u"nouveau", u"ancien",
    u"nueva", u"actual", u"новый", u"текущий"};

// The last word of a text, folded.
icu::UnicodeString lastWord(const icu::UnicodeString& text)
{
    int32_t end = text.length();
    while (end > 0 && text.charAt(end - 1) == u' ')
        --end;
    int32_t start = end;
    while (start > 0 && text.charAt(start - 1) != u' ')
        --start;
    icu::UnicodeString word(text, start, end - start);
    return word.foldCase();
}

// A value after a secret's name written as words: what its first exceptions look at, before the
// label is read.
struct LabelValue {
    icu::UnicodeString value;

    explicit LabelValue(const Found& found)
        : value(bareValue(found.secret()))
    {
    }
};

constexpr RuleException<LabelValue> labelValueExceptions[] = {
    {"placeholder", [](const LabelValue& m) { return isPlaceholder(m.value); },
        "A variable, a template, words naming what goes there, a value of no kind: it stands for the secret.",
        "Client Secret: Required"},
    {"path-or-address", [](const LabelValue& m) { return isPathOrAddress(m.value); },
        "A path or an address says where the secret is kept.", "Private Key: /home/ann/.ssh/id_ed25519"},
    {"identifier-path", [](const LabelValue& m) { return isIdentifierPath(m.value); },
        "A value read from elsewhere in code (\"self.token\", \"config->password\").", "API Key: config.api_key"},
};

// The same value as the later exceptions see it: the value, the label, whether a prompt's words or
// a qualifier make a prompt of it, and whether the value looks generated.
struct LabelledValue {
    const Found& found;
    icu::UnicodeString value;
    icu::UnicodeString label;
    bool forPassword = false;
    bool prompt = false;
    icu::UnicodeString labelWord;

    LabelledValue(const Found& match, LabelValue&& first)
        : found(match)
        , value(std::move(first.value))
        , label(folded(match.kept()))
    {
        forPassword = !contains(label, u"key") && !contains(label, u"secret") && !contains(label, u"token");
        const bool qualified = contains(found.kept(), u"(") || contains(label, u" for ") || contains(label, u" of ");
        prompt = qualified || isOneOf(lastWord(found.before()), promptWords);
        int32_t wordEnd = 0;
        while (wordEnd < label.length() && isLower(label.charAt(wordEnd)))
            ++wordEnd;
        labelWord = icu::UnicodeString(label, 0, wordEnd);
    }
    bool generated() const
    {
        if (generatedValue < 0)
            generatedValue = looksGenerated(value);
        return generatedValue > 0;
    }
    mutable int generatedValue = -1;
};

// At a name's place or after a prompt's words, unless prose; elsewhere only a value that looks
// generated. The English word alone is the name rule's, which knows code; here it is taken only
// as a prompt's ("Enter password:", "Password (again):", "[sudo] password for ann:").
constexpr RuleException<LabelledValue> labelledSecretExceptions[] = {
    {"short-number", [](const LabelledValue& m) { return isDigitsOnly(m.value) && !(m.forPassword && m.value.length() >= 4); },
        "A number is a password's only after a password's label and four digits or more.", "API Key: 12"},
    {"english-word-alone", [](const LabelledValue& m) {
         return (m.labelWord == u"password" || m.labelWord == u"passphrase" || m.labelWord == u"passcode") && !m.prompt; },
        "The English word alone is the named-secret rule's, which knows code; here it is taken only as a prompt's.",
        "password = Punctuation"},
    {"prose", [](const LabelledValue& m) { return !m.generated() && startsProse(m.value, m.found.after()); },
        "Prose after the label (\"API Key: see the settings page\"), unless the value looks generated.",
        "API Key: see the settings page."},
    {"in-a-sentence", [](const LabelledValue& m) { return !m.generated() && !m.prompt && !isNamePosition(m.found.before()); },
        "A label inside a sentence, neither at a name's place nor after a prompt's words, unless the value looks generated.",
        "we keep the API key: hunter2 safe"},
};

bool isLabelledSecret(const Found& found)
{
    LabelValue value(found);
    return takenUnlessKept(labelValueExceptions, value) && takenUnlessKept(labelledSecretExceptions, LabelledValue(found, std::move(value)));
}

// A password in a .netrc line: before it only the file's words, each with its value ("machine
// host login ann"), one of them the machine or the login; not "login and password follow it".
bool isNetrcPassword(const Found& found)
{
    const icu::UnicodeString before = found.before();
    std::vector<icu::UnicodeString> words;
    for (int32_t i = 0; i < before.length();) {
        while (i < before.length() && (before.charAt(i) == u' ' || before.charAt(i) == u'\t'))
            ++i;
        const int32_t start = i;
        while (i < before.length() && before.charAt(i) != u' ' && before.charAt(i) != u'\t')
            ++i;
        if (i > start)
            words.emplace_back(before, start, i - start);
    }
    std::size_t first = !words.empty() && words[0] == u"default" ? 1 : 0;
    if ((words.size() - first) % 2 != 0 || words.size() == first)
        return false;
    bool named = false;
    for (std::size_t i = first; i < words.size(); i += 2) {
        const icu::UnicodeString& keyword = words[i];
        if (keyword != u"machine" && keyword != u"login" && keyword != u"account" && keyword != u"port")
            return false;
        named = named || keyword == u"machine" || keyword == u"login";
    }
    return named && !isPlaceholder(bareValue(found.secret()));
}

bool isCredential(const Found& found)
{
    const icu::UnicodeString value = unquoted(found.secret());
    if (isPlaceholder(value))
        return false;
    const icu::UnicodeString lower = folded(value);
    // Code that reads the header: a call, an index, a member of code.
    const bool call = value.endsWith(icu::UnicodeString(u"(")) || found.next() == u'[';
    if (isPlainlyCode(call ? icu::UnicodeString(value, 0, value.length() - (found.next() == u'[' ? 0 : 1)) : value, call ? u'(' : found.next(), false)
        && !looksGenerated(value))
        return false;
    // A variable of code after the header's name in quotes ("'Authorization': auth,"): a bare name
    // of letters right after the sign, where a header's text has no quotes and a string would
    // quote the value too.
    const icu::UnicodeString kept = found.kept();
    const int32_t nameEnd = folded(kept).indexOf(u"authorization") + 13;
    int32_t sign = kept.length() - 1;
    while (sign > nameEnd && isBlank(kept.charAt(sign)))
        --sign;
    const bool quotedName = nameEnd < kept.length() && (kept.charAt(nameEnd) == u'"' || kept.charAt(nameEnd) == u'\'');
    bool name = isIdentifierStart(value.charAt(0));
    for (int32_t i = 0; name && i < value.length(); ++i)
        name = isIdentifierStart(value.charAt(i));
    if (quotedName && (kept.charAt(sign) == u':' || kept.charAt(sign) == u'=') && name
        && icu::UnicodeString(u",)}").indexOf(found.next()) >= 0)
        return false;
    return lower != u"bearer" && lower != u"basic" && lower != u"token" && lower != u"digest" && lower != u"negotiate"
        && lower != u"authorization" && lower != u"proxy-authorization";
}

std::vector<int> digitsOf(const icu::UnicodeString& text, std::vector<int>* groups = nullptr)
{
    std::vector<int> digits;
    int group = 0;
    for (int32_t i = 0; i <= text.length(); ++i) {
        if (i < text.length() && isDigit(text.charAt(i))) {
            digits.push_back(text.charAt(i) - u'0');
            ++group;
        } else if (group > 0) {
            if (groups)
                groups->push_back(group);
            group = 0;
        }
    }
    return digits;
}

// Whether the digits begin as a card scheme's numbers do and have one of its lengths.
bool hasIssuersShape(const std::vector<int>& digits)
{
    const auto prefix = [&](std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count && i < digits.size(); ++i)
            value = value * 10 + digits[i];
        return value;
    };
    const std::size_t length = digits.size();
    const bool long16to19 = length >= 16 && length <= 19;
    if (digits[0] == 4)
        return length == 13 || length == 16 || length == 19;
    if ((prefix(2) >= 51 && prefix(2) <= 55) || (prefix(4) >= 2221 && prefix(4) <= 2720))
        return length == 16;
    if (prefix(2) == 34 || prefix(2) == 37)
        return length == 15;
    if (prefix(4) == 6011 || prefix(2) == 65 || (prefix(3) >= 644 && prefix(3) <= 649) || prefix(2) == 62)
        return long16to19;
    if (prefix(4) >= 3528 && prefix(4) <= 3589)
        return long16to19;
    if ((prefix(3) >= 300 && prefix(3) <= 305) || prefix(2) == 36 || prefix(2) == 38 || prefix(2) == 39)
        return length >= 14 && length <= 19;
    return false;
}

// Whether a word in the text names a card, or a number of another kind (an order's, an invoice's).
bool namesCard(const icu::UnicodeString& lowerText)
{
    for (const char16_t* cue : {u"card", u"visa", u"mastercard", u"amex", u"credit", u"debit", u"cvv", u"cvc", u"pan", u"cc", u"payment", u"expir"}) {
        const icu::UnicodeString word(cue);
        for (int32_t at = lowerText.indexOf(word); at >= 0; at = lowerText.indexOf(word, at + 1)) {
            if ((at == 0 || !isAlphanumeric(lowerText.charAt(at - 1))) && (word.length() > 3 || at + word.length() == lowerText.length()
                    || !isAlphanumeric(lowerText.charAt(at + word.length()))))
                return true;
        }
    }
    return false;
}

bool namesOtherNumber(const icu::UnicodeString& lowerText)
{
    for (const char16_t* cue : {u"order", u"invoice", u"tracking", u"ref", u"transaction", u"txn", u"shipment", u"ticket",
             u"id", u"no.", u"nr", u"#", u"number", u"account", u"serial", u"isbn", u"case"}) {
        const icu::UnicodeString word(cue);
        for (int32_t at = lowerText.indexOf(word); at >= 0; at = lowerText.indexOf(word, at + 1)) {
            if ((at == 0 || !isLower(lowerText.charAt(at - 1))) && (at + word.length() == lowerText.length()
                    || !isLower(lowerText.charAt(at + word.length())) || word.length() > 3))
                return true;
        }
    }
    return false;
}

// A card number: 13 to 19 digits passing the Luhn check, written in a card's groups, after a word
// that names a card, or with a card scheme's prefix and length where no word names it a number of
// another kind ("Order 4539578763621486").
bool isCardNumber(const Found& found)
{
    std::vector<int> groups;
    const std::vector<int> digits = digitsOf(found.secret(), &groups);
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    const bool cardGroups = groups.size() > 1
        && ((std::all_of(groups.begin(), groups.end() - 1, [](int size) { return size == 4; }) && groups.back() <= 4)
            || groups == std::vector<int>{4, 6, 5} || groups == std::vector<int>{4, 6, 4});
    if (groups.size() > 1 && !cardGroups)
        return false;
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int digit = digits[digits.size() - 1 - i];
        if (i % 2 == 1)
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    if (sum % 10 != 0)
        return false;
    const icu::UnicodeString before = folded(found.before());
    if (namesCard(before))
        return true;
    // Groups amid more groups of four hexadecimal digits are a table ("5352 5354 5353 5351 5366"
    // of code points), not a card.
    const auto isGroup = [](const icu::UnicodeString& text, int32_t start, int32_t end) {
        bool digit = false;
        for (int32_t i = start; i < end; ++i) {
            const char16_t c = text.charAt(i);
            if (!isDigit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
                return false;
            digit = digit || isDigit(c);
        }
        return digit && end - start >= 4 && end - start <= 5;
    };
    const icu::UnicodeString after = found.after();
    int32_t afterEnd = 1;
    while (afterEnd < after.length() && isAlphanumeric(after.charAt(afterEnd)))
        ++afterEnd;
    int32_t beforeStart = before.length() - 1;
    while (beforeStart > 0 && isAlphanumeric(before.charAt(beforeStart - 1)))
        --beforeStart;
    const bool groupAfter = after.startsWith(u" ") && isGroup(after, 1, afterEnd);
    const bool groupBefore = before.endsWith(u" ") && beforeStart >= 0 && isGroup(before, beforeStart, before.length() - 1);
    if (groups.size() > 1 && (groupAfter || groupBefore))
        return false;
    return cardGroups || (hasIssuersShape(digits) && !namesOtherNumber(before));
}

// An international bank account number whose check digits hold (ISO 13616: mod 97 gives 1).
bool isBankAccount(const Found& found)
{
    const icu::UnicodeString& secret = found.secret();
    icu::UnicodeString compact;
    for (int32_t i = 0; i < secret.length(); ++i) {
        if (secret.charAt(i) != u' ')
            compact.append(secret.charAt(i));
    }
    if (compact.length() < 15 || compact.length() > 34)
        return false;
    const icu::UnicodeString rearranged = icu::UnicodeString(compact, 4).append(compact, 0, 4);
    int remainder = 0;
    for (int32_t i = 0; i < rearranged.length(); ++i) {
        const char16_t c = rearranged.charAt(i);
        if (isDigit(c))
            remainder = (remainder * 10 + (c - u'0')) % 97;
        else
            remainder = (remainder * 100 + (c - u'A' + 10)) % 97;
    }
    return remainder == 1;
}

bool isCommandPassword(const Found& found)
{
    return !isPlaceholder(bareValue(found.secret()));
}

// Where a line's shape names its secret (a wireless key, a password file's field), a value is a
// placeholder only when it says so whole: masked, a variable, a template. A password may begin with
// any sign ("&x9…", "*Tr0ub…").
bool isShapedSecret(const Found& found)
{
    const icu::UnicodeString value = bareValue(found.secret());
    if (value.isEmpty() || value == mark())
        return false;
    bool masked = true;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        masked = masked && (c == u'*' || c == u'x' || c == u'X' || c == u'.' || c == u'\u2022' || c == u'\u25cf');
    }
    const char16_t first = value.charAt(0);
    const char16_t last = value.charAt(value.length() - 1);
    return !masked && first != u'$' && !(first == u'<' && last == u'>') && !(first == u'{' && last == u'}') && !(first == u'%' && value.length() <= 3);
}

// A long option's value: not a placeholder, and no word ("--password to set it") unless it holds
// a digit or a sign.
bool isFlagPassword(const Found& found)
{
    icu::UnicodeString value = bareValue(found.secret());
    // The bracket that closes a usage's optional part opened before the option ("[--token=TOKEN]").
    if (value.endsWith(icu::UnicodeString(u"]"))) {
        const icu::UnicodeString before = found.before();
        int32_t depth = 0;
        for (int32_t i = 0; i < before.length(); ++i)
            depth += before.charAt(i) == u'[' ? 1 : before.charAt(i) == u']' ? -1 : 0;
        if (depth > 0)
            value.truncate(value.length() - 1);
    }
    if (isPlaceholder(value) || value.startsWith(icu::UnicodeString(u"-")) || isPathOrAddress(value))
        return false;
    // Capitals in any script: a manual's placeholder ("--password=HASŁO").
    bool capitals = true;
    bool digitOrSign = false;
    for (int32_t i = 0; i < value.length(); ++i) {
        capitals = capitals && (u_isupper(value.charAt(i)) || value.charAt(i) == u'_' || value.charAt(i) == u'-' || isHyphenation(value.charAt(i)));
        digitOrSign = digitOrSign || !u_isalpha(value.charAt(i));
    }
    return !capitals && (digitOrSign || isNoWord(value));
}

// A value of a name ending in "_pass": not a placeholder, a call or a tuple of code
// ("user_pass = (self.username + …", "user_pass = super().get_url…").
bool isSmallPassName(const Found& found)
{
    const icu::UnicodeString value = bareValue(found.secret());
    return !isPlaceholder(value) && value.indexOf(u'(') < 0 && !isPlainlyCode(value, found.next(), false);
}

// htpasswd takes a password on its command line only with -b.
bool isBatchPassword(const Found& found)
{
    const icu::UnicodeString words = found.kept();
    bool batch = false;
    for (int32_t i = 0; i + 1 < words.length(); ++i) {
        if (words.charAt(i) != u'-' || (i > 0 && !isBlank(words.charAt(i - 1))))
            continue;
        for (int32_t k = i + 1; k < words.length() && (isLower(words.charAt(k)) || isUpper(words.charAt(k))); ++k)
            batch = batch || words.charAt(k) == u'b';
    }
    return batch && isCommandPassword(found);
}

// An element or attribute named for a secret in markup: "<password>…</password>", "<add
// key=\"DbPassword\" value=\"…\"/>". Not a name about the secret ("PasswordLength"), a number of
// a setting's kind, or a placeholder.
bool isMarkupSecret(const Found& found)
{
    const icu::UnicodeString value = bareValue(found.secret());
    if (isPlaceholder(value) || isPathOrAddress(value) || (isDigitsOnly(value) && value.length() < 4))
        return false;
    // The name, its words joined by underscores in small letters ("DbPasswordLength" → "db_password_length").
    const icu::UnicodeString kept = found.kept();
    int32_t nameEnd = kept.lastIndexOf(u'"');
    nameEnd = kept.charAt(kept.length() - 1) == u'>' ? kept.length() - 1 : kept.lastIndexOf(u'"', 0, std::max(0, nameEnd));
    int32_t nameStart = nameEnd;
    while (nameStart > 0 && (isRunCharacter(kept.charAt(nameStart - 1)) || kept.charAt(nameStart - 1) == u'.'))
        --nameStart;
    icu::UnicodeString name;
    for (int32_t i = nameStart; i < nameEnd; ++i) {
        const char16_t c = kept.charAt(i);
        if (isUpper(c) && i > nameStart && isLower(kept.charAt(i - 1)))
            name.append(u'_');
        name.append(c == u'-' || c == u'.' ? u'_' : foldCase(c));
    }
    int32_t wordEnd = -1;
    for (const char16_t* word : secretWords) {
        const icu::UnicodeString text(word);
        for (int32_t at = name.indexOf(text); at >= 0; at = name.indexOf(text, at + 1))
            wordEnd = std::max(wordEnd, at + text.length());
    }
    // A table of constants: a number after a name whose secret word more words follow
    // ("ERROR_PASSWORD_RESTRICTION").
    if (wordEnd >= 0 && wordEnd < name.length() && isDigitsOnly(value))
        return false;
    return wordEnd >= 0 && !isAboutSecret(name, wordEnd) && !(wordEnd < name.length() && isLower(name.charAt(wordEnd)));
}

// A line of the database clients' password file: a host (not a number's hexadecimal digits, as
// "fe80:0:0:0:1" has), a port, a database and a user that are not numbers, and a password.
bool isPasswordFileLine(const Found& found)
{
    const icu::UnicodeString fields = found.kept();
    std::vector<icu::UnicodeString> parts;
    for (int32_t start = 0, i = 0; i < fields.length(); ++i) {
        if (fields.charAt(i) == u'\\') {
            ++i;
        } else if (fields.charAt(i) == u':') {
            parts.emplace_back(fields, start, i - start);
            start = i + 1;
        }
    }
    if (parts.size() != 4)
        return false;
    const auto onlyOf = [](const icu::UnicodeString& text, const char16_t* characters) {
        for (int32_t i = 0; i < text.length(); ++i) {
            if (icu::UnicodeString(characters).indexOf(text.charAt(i)) < 0)
                return false;
        }
        return true;
    };
    return !onlyOf(parts[0], u"0123456789abcdefABCDEF") && !onlyOf(parts[2], u"0123456789") && !onlyOf(parts[3], u"0123456789")
        && isShapedSecret(found);
}

// The length of the longest run of letters and digits in text[start, end).
int32_t longestPiece(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int32_t longest = 0;
    for (int32_t i = start; i < end;) {
        const int32_t pieceStart = i;
        while (i < end && isAlphanumeric(text.charAt(i)))
            ++i;
        longest = std::max(longest, i - pieceStart);
        ++i;
    }
    return longest;
}

// A cookie's value, unless a placeholder (a manual's "name=value") or a flag of one to three
// characters ("lang=en", "consent=1").
bool isCookieValue(const Found& found)
{
    const icu::UnicodeString value = found.secret();
    return value.length() >= 4 && !isPlaceholder(bareValue(value)) && !isPlaceholder(unquoted(value));
}

// A storage account's key: base64 that looks generated.
bool isEncodedKey(const Found& found)
{
    return looksLikeEncodedKey(bareValue(found.secret()));
}

// A signature of a shared-access address: long, and percent-escaped or of mixed characters.
bool isSignature(const Found& found)
{
    return contains(found.secret(), u"%") || looksGenerated(found.secret());
}

// A generated value of a name that says nothing of secrets, as its exceptions see it: the name in
// lower case, the value, whether it is hexadecimal, and its digits.
struct GeneratedValue {
    icu::UnicodeString lowerName;
    icu::UnicodeString value;
    bool hex = true;
    int digits = 0;

    explicit GeneratedValue(const Found& found)
        : value(found.secret())
    {
        icu::UnicodeString name(found.kept());
        if (name.startsWith(u"export"))
            name.remove(0, 6);
        name.trim();
        lowerName = folded(name);
        for (int32_t i = 0; i < value.length(); ++i) {
            const char16_t c = value.charAt(i);
            digits += isDigit(c);
            hex = hex && (isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        }
    }
};

// Hexadecimal of other lengths than digests have, or base64 that looks generated, unless the name
// says it holds a digest, a revision or an identifier.
constexpr RuleException<GeneratedValue> generatedAssignmentExceptions[] = {
    {"digest-name", [](const GeneratedValue& m) {
         for (const char16_t* about : {u"sha", u"hash", u"digest", u"commit", u"rev", u"sum", u"md5", u"uuid", u"guid", u"etag",
                  u"id=", u"_id", u"integrity", u"nonce", u"salt", u"version", u"build", u"color", u"colour"}) {
             if (contains(m.lowerName, about))
                 return true;
         }
         return false; },
        "The name says the value is a digest, a revision, an identifier or a colour.",
        "export GIT_COMMIT=3f9a1c2b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f70"},
    {"short-hex", [](const GeneratedValue& m) { return m.hex && m.value.length() < 32; },
        "Hexadecimal shorter than 32 digits: a number of code or a short identifier.", "CHECK_HOOK=3f9a1c2b4d5e6f708192a3b4"},
    {"digest-length", [](const GeneratedValue& m) {
         return m.hex && (m.value.length() == 40 || m.value.length() == 64 || m.value.length() == 128); },
        "Hexadecimal of a digest's length (40, 64, 128): a checksum.", "export CHECKED=da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"hex-of-one-kind", [](const GeneratedValue& m) { return m.hex && (m.digits == 0 || m.digits == m.value.length()); },
        "Hexadecimal of digits alone or letters alone: a number or a word.", "COUNT=12345678901234567890123456789012345"},
    {"not-a-generated-key", [](const GeneratedValue& m) { return !m.hex && !(looksLikeEncodedKey(m.value) && looksGenerated(m.value)); },
        "Not base64 that looks generated: one case, words joined by signs, an alphabet written out.",
        "export HOOK=abc123def456ghi789jklmno"},
    {"fewer-than-two-digits", [](const GeneratedValue& m) { return !m.hex && m.digits < 2; },
        "Base64 of generated values holds digits; a run with one or none is a name.", "export STYLE=QWxhZGRpbjpvcGVuIHNlc2FtZQxY"},
};

bool isGeneratedAssignment(const Found& found) { return takenUnlessKept(generatedAssignmentExceptions, GeneratedValue(found)); }

// A run of base64 characters holding a slash or a plus ("wJalrXUtnFEMI/K7MDENG/bPxRfiCY…", a
// cloud secret on a line of its own), unless a path's words.
struct EncodedRun {
    icu::UnicodeString run;
    explicit EncodedRun(const Found& found)
        : run(found.secret())
    {
    }
};

constexpr RuleException<EncodedRun> encodedRunExceptions[] = {
    {"starts-with-a-sign", [](const EncodedRun& m) { return !isAlphanumeric(m.run.charAt(0)); },
        "A run beginning with a slash, a plus, an underscore or a hyphen is a path or an option.",
        "-K7MDENG/bPxRfiCY+Xk29fjq8LmQ2wR"},
    {"double-slash", [](const EncodedRun& m) { return contains(m.run, u"//"); }, "Two slashes together: an address or a comment.",
        "Xk29fjq8LmQ2//bPxRfiCYEXAMPLEKEY12"},
    {"no-slash-or-plus", [](const EncodedRun& m) { return m.run.indexOf(u'/') < 0 && m.run.indexOf(u'+') < 0; },
        "Without a slash or a plus the run is the long-run rule's to judge.", "QWxhZGRpbjpvcGVuIHNlc2FtZQxYzAbCdEf"},
    {"not-key-shaped", [](const EncodedRun& m) { return !looksLikeEncodedKey(m.run); },
        "Not base64 of both cases and a digit, or words joined by slashes as a path's are.",
        "src/Core/Tessellon2/SecretsWidgetsIsland3"},
    {"many-slashes", [](const EncodedRun& m) {
         int32_t slashes = 0;
         for (int32_t i = 0; i < m.run.length(); ++i)
             slashes += m.run.charAt(i) == u'/';
         return slashes > 4; },
        "More than four slashes: a path, however its pieces read.", "Xk29fjq8/LmQ2wRtY7/pZ3vB5nM/a1b2C3d4/E5f6G7h8/I9j0"},
};

bool isEncodedRun(const Found& found) { return takenUnlessKept(encodedRunExceptions, EncodedRun(found)); }

// The value of an assignment to a name in capitals, as its exception sees it.
struct CapitalValue {
    icu::UnicodeString raw;

    explicit CapitalValue(const Found& found)
        : raw(found.secret())
    {
    }
};

// The defined pattern takes every value it reads, and it reads none that begins with a quote left
// open on its line: such a quote with only signs after it is no value.
constexpr RuleException<CapitalValue> capitalValueExceptions[] = {
    {"quote-left-open-without-a-value",
        [](const CapitalValue& m) {
            if (m.raw.isEmpty() || (m.raw.charAt(0) != u'"' && m.raw.charAt(0) != u'\'') || m.raw.indexOf(m.raw.charAt(0), 1) >= 0)
                return false;
            for (int32_t i = 1; i < m.raw.length(); ++i) {
                if (isAlphanumeric(m.raw.charAt(i)))
                    return false;
            }
            return true;
        },
        "A quote left open with only signs after it, as a sentence quotes a name and its sign.", "Is it \"DB_PASSWORD=\"?"},
};

// A value judged for a name on another line or a password's family is judged as the rule did before
// the floor: a placeholder, a variable or a template stands for the secret. The floor still takes
// every such value of the text itself.
bool isCapitalAssignmentSecret(const Found& found)
{
    if (secretlines::judging() && (isPlaceholder(bareValue(found.secret()), true) || isPlaceholder(unquoted(found.secret()), true)))
        return false;
    return takenUnlessKept(capitalValueExceptions, CapitalValue(found));
}

// Thirteen or more digits, single blanks or hyphens between them: what a card number needs.
bool holdsLongNumber(const icu::UnicodeString& text)
{
    int digits = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text.charAt(i);
        if (isDigit(c)) {
            if (++digits >= 13)
                return true;
        } else if (!((c == u' ' || c == u'-') && i > 0 && isDigit(text.charAt(i - 1)))) {
            digits = 0;
        }
    }
    return false;
}

// A colon, a port (or "*") and a colon: how a line of the database clients' password file goes on.
bool holdsPortField(const icu::UnicodeString& text)
{
    for (int32_t at = text.indexOf(u':'); at >= 0; at = text.indexOf(u':', at + 1)) {
        int32_t end = at + 1;
        while (end < text.length() && end - at <= 5 && isDigit(text.charAt(end)))
            ++end;
        if (end == at + 1 && end < text.length() && text.charAt(end) == u'*')
            ++end;
        if (end > at + 1 && end < text.length() && text.charAt(end) == u':')
            return true;
    }
    return false;
}

// Two capitals and two digits: how a bank account number begins.
bool holdsAccountStart(const icu::UnicodeString& text)
{
    for (int32_t i = 0; i + 3 < text.length(); ++i) {
        if (isUpper(text.charAt(i)) && isUpper(text.charAt(i + 1)) && isDigit(text.charAt(i + 2)) && isDigit(text.charAt(i + 3)))
            return true;
    }
    return false;
}

// Whether a match is a secret.
using Confirm = bool (*)(const Found& found);

// A text a rule takes and what the redaction makes of it.
struct Example {
    const char* text = nullptr;
    const char* redacted = nullptr;
};

struct Rule {
    // A short name, and why the rule is there.
    const char* name;
    const char* why;
    // Group 1, where the pattern has it, stays; the rest of the match is the secret the mark replaces.
    const char* pattern;
    // Texts of which a match holds at least one, one per line; a text holding none is skipped
    // without running the pattern. An empty list: shapes the check in mayHoldSecrets finds.
    const char* cues;
    // Whether the cues are compared without regard to case.
    bool foldedCues = false;
    // Whether a match is a secret; without it, every match is.
    Confirm confirms = nullptr;
    // For a rule without cues: whether the text can hold a match, found without the pattern.
    bool (*holdsShape)(const icu::UnicodeString&) = nullptr;
    // Whether a bare value the pattern ends at a sign is judged, and taken, with the rest of its
    // run up to a blank or a quote when letters or digits follow the sign: a password holds any
    // sign ("TL(rW&Og3c*0nEuf"), code's calls and lists end their runs in signs alone.
    bool takesRun = false;
    // Whether a key found inside a longer run ("…-sk-…") takes the run's characters before it too:
    // what stays before it would be a generated run cut below the long-run rule's length.
    bool takesRunBefore = false;
    // Whether screen text's redaction gives the same for the examples below.
    bool screenToo = false;
    // Texts the rule takes, with what the redaction makes of them, and texts it keeps as they are.
    Example takes[4]{};
    const char* keeps[5]{};
    // The rule's exceptions, in the order its decision consults them.
    std::vector<secretrules::ExceptionRow> (*exceptions)() = nullptr;
};

// A value: quoted or bare pieces up to the next blank, a quote left open running to the line end,
// so no part of it stays visible and a second pass finds only the mark. A backslash takes the next
// character with it: an escaped quote, or a line end that continues the line in a shell.
#define TESSELLON_VALUE R"((?:"(?:[^"\n\\]|\\[\s\S]?)*+"?|'[^'\n]*+'?|(?:[^\s"'\\]|\\[\s\S]?)++)++)"
// A placeholder's frame with blanks inside, taken whole up to a blank after it: a template ("{{ … }}"),
// a variable with an operator ("${A:?must be set}"), words in angle brackets ("<your key>").
#define TESSELLON_FRAME R"((?:\{\{[^\n]*?\}\}|\$\{[^}\n]*+\}|<[^<>\n]*+>)(?!\S))"
// Where a command's words run, up to a pipe, a separator or the line's end.
#define TESSELLON_COMMAND_WORDS R"((?!:)[^\n|;&]{0,200}?)"

// Applied in this order, each to the output of the one before.
constexpr std::array<Rule, 71> ruleTable{{
    {.name = "private-key-block",
        .why = "A private key block (PEM, OpenSSH, PGP): a first line with its body after it, up to the end line or, without "
            "one, to the end of the text. Its lines may be broken by escapes, as in a string of JSON.",
        .pattern = R"(-{4,5} ?BEGIN [A-Z0-9 ]{0,40}PRIVATE KEY(?: BLOCK)? ?-{4,5}(?=(?:\s|\\[rn])*+[A-Za-z0-9+/\[]|\s*+\z)[\s\S]*?(?:-{4,5} ?END [A-Z0-9 ]{0,40}PRIVATE KEY(?: BLOCK)? ?-{4,5}|\z))",
        .cues = "PRIVATE KEY",
        .takes = {{"before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\nafter", "before\n[secret]\nafter"},
            {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\nno end line", "[secret]"},
            {"{\"key\": \"-----BEGIN PRIVATE KEY-----\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\\n-----END PRIVATE KEY-----\\n\"}", "{\"key\": \"[secret]\\n\"}"}},
        .keeps = {"-----BEGIN PUBLIC KEY-----",
            "the PRIVATE KEY section of the manual",
            "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----"}},
    {.name = "web-token",
        .why = "A JSON Web Token: three base64url parts joined by dots.",
        .pattern = R"(\beyJ[A-Za-z0-9_\-]{8,}+\.[A-Za-z0-9_\-]{8,}+\.[A-Za-z0-9_\-]{8,})",
        .cues = "eyJ",
        .takes = {{"Authorization header eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U", "Authorization header [secret]"}},
        .keeps = {"eyJ is how a token begins",
            "eyJhbGciOi.short.x"}},
    // The name is checked for a word by a lookahead and then taken whole, so long names cost linear time.
    {.name = "capital-assignment",
        .why = "An assignment to a name in capitals that holds a secret's word anywhere (\"DB_PASSWORD\", \"APIKEY\", "
            "\"XAUTH_TOKEN\", \"AUTH_HEADER\"): the name and the sign stay, the value goes to its end (a blank outside quotes, "
            "or the line's end when a quote is left open). Every value goes, a variable or a template too, whatever the name's "
            "other words say: the defined pattern names them all. A value on a later line is the defined pattern's. A quote "
            "after the sign that closes the string the name stands in (\"print(\\\"DB_TOKEN=\\\" + t)\") holds no value.",
        .pattern = R"(\b((?=[A-Z])(?=[A-Z0-9_]*?(?:KEY|SECRET|TOKEN|PASS|DSN|CREDENTIAL|AUTH|DATABASE_URL))[A-Z0-9_]++[ \t]*+[=:][ \t]*+)(?!["'](?:[ \t+,);.]|\n|$))(?:(?i:bearer|basic|token|digest|negotiate)[ \t]++(?=\S))?(?:)" TESSELLON_FRAME R"(|)" TESSELLON_VALUE R"())",
        .cues = "KEY\nSECRET\nTOKEN\nPASS\nDSN\nCREDENTIAL\nAUTH\nDATABASE_URL",
        .confirms = isCapitalAssignmentSecret,
        .takes = {{"API_KEY=abc123", "API_KEY=[secret]"},
            {"DB_PASSWORD = 'hunter two'", "DB_PASSWORD = [secret]"},
            {"DB_PASSWORD=\"&abXde7Qzxyzw\"", "DB_PASSWORD=[secret]"},
            {"DB_PASSWORD=-B]:OP5i9U$2Xl5L", "DB_PASSWORD=[secret]"}},
        .keeps = {"API_KEY is read from the environment",
            "KEYWORD ONLY"},
        .exceptions = exceptionRows<capitalValueExceptions>},
    // The pattern finds the scheme and the user, replaceAddressPasswords the password. Schemes are short;
    // the cap keeps a long run of scheme characters from being rescanned at every boundary inside it.
    {.name = "address-password",
        .why = "The password in an address's user information, whatever its characters: the scheme and the user stay, the "
            "password goes up to the last at sign of the address. A colon followed by digits alone is a port.",
        .pattern = R"(\b[A-Za-z][A-Za-z0-9+.\-]{0,31}+://[^/\s:\[\]]*+:(?!\d++(?:[/\s]|$)))",
        .cues = "://",
        .screenToo = true,
        .takes = {{"postgres://app:Tr0ub4dor3@db/orders", "postgres://app:[secret]@db/orders"},
            {"postgres://app:$Tr0ub4dor3xQ@db/app", "postgres://app:[secret]@db/app"},
            {"see https://ann:p@ss/w0rd@host/a@b", "see https://ann:[secret]@b"}},
        .keeps = {"https://example.com:8443/path",
            "http://localhost:5432",
            "ssh://git@host/repo"}},
    {.name = "named-secret",
        .why = "An assignment to a name of a secret in any case, the name perhaps quoted (\"db_password=\", \"\\\"api_key\\\": \"), "
            "its value on the same line after a sign, a tab or a blank. An ampersand ends a bare value only where a query's "
            "next name or an entity follows it; inside a password it is one of its characters.",
        .pattern = R"((?i)((?<![\w.\-$])(["']?)(?=[\w.\-]*?(?:pass(?:word|wd|phrase)|pwd|secret|token|api[_\-]?key|access[_\-]?key|private[_\-]?key))[\w.\-]++\2(?:[ \t]*+(?:=>|[:=])(?![:=])[ \t]*+|[ ]*+\t[ \t]*+|[ ]++)))"
        R"((?:"(?:[^"\n\\]|\\[\s\S])*+"?|'[^'\n]*+'?|[„“][^„“”\n]*+[“”]|)" TESSELLON_FRAME R"(|[^\s"'„“(\[{](?:[^\s"',;&()\[\]{}„“]|&(?![\w.\-]*+[=;]))*+(?!(?![ \t]++(?:>>|\|\||//|[>|][ \t]))[ \t]*+(?:[=!<>]=?|[?+*/%|^]))))",
        .cues = "pass\npwd\nsecret\ntoken\napi_key\napi-key\napikey\naccess_key\naccess-key\naccesskey\nprivate_key\nprivate-key\nprivatekey",
        .foldedCues = true,
        .confirms = isNamedSecret,
        .takesRun = true,
        .takes = {{"db_password=hunter2", "db_password=[secret]"},
            {"\"api_key\": \"Xk29fjq8LmQ2\",", "\"api_key\": [secret],"},
            {"password=Tr0ub4dor&3xQ", "password=[secret]"},
            {"the password Xk29fjq8Lm works", "the password [secret] works"}},
        .keeps = {"token_count = 4096",
            "password = role == ROLE_PASSWORD; if (password = next()) {}",
            "Password: at least 12 characters"},
        .exceptions = exceptionRows<namedValueExceptions, namedSecretExceptions>},
    {.name = "labelled-secret",
        .why = "A secret's name written as words, a prompt's or a label's, in the languages whose words for a password the "
            "rules know: \"Client Secret: …\", \"Enter vault password (echo on): …\", \"[sudo] password for ann: …\", \"Mot de "
            "passe : …\".",
        .pattern = R"((?i)((?<![\p{Latin}\p{Cyrillic}0-9_\-])(?:pass(?:word|phrase)|passcode|passwort|kennwort|mot[ ]de[ ]passe|contrase[ñn]a|пароль|パスワード|密码|密碼|(?:api|app|client|private|secret(?:[ ]access)?|access|auth|master|account|encryption|signing|refresh|session|bearer)[ ]++(?:key|secret|token))(?:[ \t]++(?:for|of)[ \t]++[^\s:()]++)?(?:[ \t]*+\([^()\n]*+\))?(?:[ \t]*+[:=](?![:=])[ \t]*+|[ ]*+\t[ \t]*+)))"
        R"((?:"[^"\n]++"|'[^'\n]++'|[„“][^„“”\n]++[“”]|[^\s"'„“]++(?![ \t]*+(?:[=!<>]=?|[?+*/%|^]))))",
        .cues = "pass\nkennwort\ncontrase\nароль\nАРОЛЬ\nパスワード\n密码\n密碼\nkey\nsecret\ntoken",
        .foldedCues = true,
        .confirms = isLabelledSecret,
        .screenToo = true,
        .takes = {{"Enter password: hunter2", "Enter password: [secret]"},
            {"Client Secret: pa55word-xyz", "Client Secret: [secret]"},
            {"[sudo] password for alice: hunter2", "[sudo] password for alice: [secret]"},
            {"Passwort: geheim123", "Passwort: [secret]"}},
        .keeps = {"Enter password: at least 8 characters",
            "a secret key is a key kept secret",
            "Passwort vergessen?"},
        .exceptions = exceptionRows<labelValueExceptions, labelledSecretExceptions>},
    {.name = "netrc-password",
        .why = "A .netrc line's password: before it only the file's words, each with its value, one of them the machine or the "
            "login.",
        .pattern = R"(((?<![\w\-])password[ \t]++)[^\s]++)",
        .cues = "password",
        .confirms = isNetrcPassword,
        .screenToo = true,
        .takes = {{"machine api.example.com login alice password s3cr3t", "machine api.example.com login alice password [secret]"},
            {"default login anonymous password guest99", "default login anonymous password [secret]"}},
        .keeps = {"The machine keyword names a host; login and password follow it.",
            "machine example.com login anonymous"}},
    {.name = "authorization-header",
        .why = "The credentials of an authorization header, its scheme kept.",
        .pattern = R"((?i)(\bauthorization["']?[ \t]*+[:=][ \t]*+["'`]?(?:(?:bearer|basic|token|digest|negotiate)[ \t]++)?)[^\s"',;`]++)",
        .cues = "authorization",
        .foldedCues = true,
        .confirms = isCredential,
        .screenToo = true,
        .takes = {{"Authorization: Bearer abc123def456", "Authorization: Bearer [secret]"},
            {"            'Authorization': 'Xk29fjq8Lm',", "            'Authorization': '[secret]',"}},
        .keeps = {"            'Authorization': auth,",
            "    authorization = headers.get('authorization')"}},
    {.name = "request-cookies",
        .why = "Cookies: every value of a request's header.",
        .pattern = R"((?i)((?:(?<![\w\-])cookie[ \t]*+:[ \t]*+|\G;[ \t]*+)[^=;\s]++=)[^;\s"',]++)",
        .cues = "cookie",
        .foldedCues = true,
        .confirms = isCookieValue,
        .screenToo = true,
        .takes = {{"Cookie: sessionid=abc123def456; csrftoken=xyz789qq", "Cookie: sessionid=[secret]; csrftoken=[secret]"}},
        .keeps = {"Cookie: name=value; lang=en; consent=1",
            "cookies: small pieces of data"}},
    {.name = "response-cookie",
        .why = "Cookies: the first value of a response's header.",
        .pattern = R"((?i)((?<![\w\-])set-cookie[ \t]*+:[ \t]*+[^=;\s]++=)[^;\s"',]++)",
        .cues = "set-cookie",
        .foldedCues = true,
        .confirms = isCookieValue,
        .screenToo = true,
        .takes = {{"Set-Cookie: __Host-session=9f8e7d6c5b4a; Path=/; HttpOnly", "Set-Cookie: __Host-session=[secret]; Path=/; HttpOnly"}},
        .keeps = {"Set-Cookie: lang=en; Path=/"}},
    {.name = "provider-key",
        .why = "An AI model provider's API key.",
        .pattern = R"(\bsk-[A-Za-z0-9_\-]{20,}+)",
        .cues = "sk-",
        .takesRunBefore = true,
        .screenToo = true,
        .takes = {{"key sk-abcdefghijklmnopqrstuvwxyz0123", "key [secret]"}},
        .keeps = {"sk-ecdsa-sha2-nistp256@openssh.com",
            "sk-short"}},
    {.name = "code-hosting-token",
        .why = "A code-hosting access token (personal, OAuth, user-to-server, server-to-server, refresh, fine-grained).",
        .pattern = R"(\b(?:gh[pousr]_[A-Za-z0-9]{30,}|github_pat_[A-Za-z0-9_]{22,}))",
        .cues = "ghp_\ngho_\nghu_\nghs_\nghr_\ngithub_pat_",
        .takesRunBefore = true,
        .screenToo = true,
        .takes = {{"token ghp_R8x2Lq9ZkY6sR8x2Lq9ZkY6s3cF5hJ0dG2aE", "token [secret]"},
            {"github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz", "[secret]"}},
        .keeps = {"ghp_short",
            "the ghp_ prefix"}},
    {.name = "cloud-access-key-id",
        .why = "A cloud access key identifier.",
        .pattern = R"(\bAKIA[0-9A-Z]{16}\b)",
        .cues = "AKIA",
        .takesRunBefore = true,
        .takes = {{"aws AKIAIOSFODNN7EXAMPLE here", "aws [secret] here"}},
        .keeps = {"AKIAIOSFODNN7EXAMPLEX",
            "AKIA is a prefix"}},
    {.name = "payment-key",
        .why = "A payment service key (secret, publishable, restricted).",
        .pattern = R"(\b[spr]k_(?:live|test)_[A-Za-z0-9]{16,})",
        .cues = "k_live_\nk_test_",
        .takesRunBefore = true,
        .screenToo = true,
        .takes = {{"sk_live_4eC39HqLyjWDarjtT1zdp7dc", "[secret]"},
            {"pk_test_TYooMQauvdEDq54NiTphI7jx", "[secret]"}},
        .keeps = {"sk_live_short",
            "pk_live_ prefix"}},
    {.name = "code-hosting-token-2",
        .why = "Another code-hosting service's tokens (personal, deploy, runner, pipeline trigger, service account).",
        .pattern = R"(\bgl(?:pat|dt|rt|ptt|soat)-[A-Za-z0-9_\-]{20,})",
        .cues = "glpat-\ngldt-\nglrt-\nglptt-\nglsoat-",
        .takesRunBefore = true,
        .screenToo = true,
        .takes = {{"glpat-xY9zAbCdEfGhIjKlMnOp", "[secret]"}},
        .keeps = {"glpat-short"}},
    {.name = "chat-token",
        .why = "A chat service's tokens (bot, user, app, refresh, configuration).",
        .pattern = R"(\b(?:xox[a-z]|xapp)-[A-Za-z0-9\-]{10,})",
        .cues = "xox\nxapp-",
        .takesRunBefore = true,
        .screenToo = true,
        .takes = {{"xoxb-1234567890-abcdefghij", "[secret]"}},
        .keeps = {"xoxb-short",
            "xoxo hugs"}},
    {.name = "chat-webhook",
        .why = "A chat service's webhook address: the path after the host holds the key.",
        .pattern = R"((\bhooks\.slack\.com/(?:services|workflows|triggers)/)[A-Za-z0-9_/\-]++)",
        .cues = "hooks.slack.com/",
        .screenToo = true,
        .takes = {{"https://hooks.slack.com/services/T000/B000/XXXXXXXXXXXXXXXX", "https://hooks.slack.com/services/[secret]"}},
        .keeps = {"hooks.slack.com is the host"}},
    {.name = "maps-key",
        .why = "A maps and cloud service's API key.",
        .pattern = R"(\bAIza[0-9A-Za-z_\-]{30,})",
        .cues = "AIza",
        .takesRunBefore = true,
        .screenToo = true,
        .takes = {{"key=AIzaSyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW", "key=[secret]"}},
        .keeps = {"AIza prefix",
            "AIzaShort"}},
    {.name = "registry-token",
        .why = "A container registry's personal access token.",
        .pattern = R"(\bdckr_pat_[A-Za-z0-9_\-]{20,})",
        .cues = "dckr_pat_",
        .takesRunBefore = true,
        .screenToo = true,
        .takes = {{"docker login -p dckr_pat_AbCdEfGhIjKlMnOpQrStUvWxYz0", "docker login -p [secret]"}},
        .keeps = {"dckr_pat_short"}},
    {.name = "vault-token",
        .why = "A secrets vault's tokens (service, batch, recovery).",
        .pattern = R"(\bhv[sbr]\.[A-Za-z0-9_\-]{20,})",
        .cues = "hvs.\nhvb.\nhvr.",
        .takesRunBefore = true,
        .takes = {{"VAULT=hvs.CAESIJkdjf83jdfkJDKF83jfkdJDF", "VAULT=[secret]"}},
        .keeps = {"hvs.txt"}},
    {.name = "storage-account-key",
        .why = "A storage account's key in a connection string: base64 that looks generated.",
        .pattern = R"(((?<![\w])(?:AccountKey|SharedAccessKey)=)[^;\s"']++)",
        .cues = "AccountKey\nSharedAccessKey",
        .confirms = isEncodedKey,
        .takes = {{"AccountName=acct;AccountKey=Zm9vYmFyYmF6cXV4MTIzNDU2Nzg5MA+/abcDEF==;EndpointSuffix=core.windows.net", "AccountName=acct;AccountKey=[secret];EndpointSuffix=core.windows.net"}},
        .keeps = {"AccountKey=<key>"}},
    {.name = "shared-access-signature",
        .why = "The signature of a shared-access address: long, and percent-escaped or of mixed characters.",
        .pattern = R"(((?<![\w\-])sig=)[A-Za-z0-9%+/=_\-]{16,}+)",
        .cues = "sig=",
        .confirms = isSignature,
        .screenToo = true,
        .takes = {{"https://acct.blob.core.windows.net/c?sv=2020-08-04&ss=b&sig=abc%2Bdef%2FGhIjKl123%3D", "https://acct.blob.core.windows.net/c?sv=2020-08-04&ss=b&sig=[secret]"}},
        .keeps = {"sig=SIGTERM",
            "kill sig=SIGKILLSIGKILLSIGKILL"}},
    {.name = "mysql-password",
        .why = "The password of a database client written against its -p option.",
        .pattern = R"(\b(mysql(?:dump|admin|sh|import|show|check|binlog|slap|pump)?\b)" TESSELLON_COMMAND_WORDS R"([ \t]-p))" TESSELLON_VALUE,
        .cues = "mysql",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"mysql -uroot -pHunter2pw db", "mysql -uroot -p[secret] db"},
            {"mysql -uroot -p&Tr0ub4dor3xQ db", "mysql -uroot -p[secret] db"}},
        .keeps = {"mysql -uroot -p db"}},
    {.name = "sshpass-password",
        .why = "The password given to sshpass with -p.",
        .pattern = R"(\b(sshpass\b)" TESSELLON_COMMAND_WORDS R"([ \t]-p[ \t]*+))" TESSELLON_VALUE,
        .cues = "sshpass",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"sshpass -p Hunter2pw ssh ann@host", "sshpass -p [secret] ssh ann@host"}},
        .keeps = {"sshpass -f pass.txt ssh ann@host"}},
    {.name = "curl-user",
        .why = "The password of curl's user option (user:password).",
        .pattern = R"(\b(curl\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:-u|-U|--user|--proxy-user)(?:[ \t]++|=)?["']?[^\s:"']*+:)[^\s"']++)",
        .cues = "curl",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"curl -u alice:Hunter2pw https://x", "curl -u alice:[secret] https://x"}},
        .keeps = {"curl -u alice https://x"}},
    {.name = "openssl-pass",
        .why = "The password of openssl's pass: source.",
        .pattern = R"(((?<![\w\-])-pass(?:in|out)?[ \t]++["']?pass:)[^\s"']++)",
        .cues = "pass:",
        .confirms = isCommandPassword,
        .takes = {{"openssl enc -aes-256-cbc -pass pass:hunter2 -in a", "openssl enc -aes-256-cbc -pass pass:[secret] -in a"},
            {"openssl rsa -passin pass:MyP4ss -in key.pem", "openssl rsa -passin pass:[secret] -in key.pem"}},
        .keeps = {"openssl rsa -passin env:KEYPASS -passout file:pw.txt"}},
    {.name = "registry-login",
        .why = "A registry's login with its password option.",
        .pattern = R"(\b((?:docker|podman)[ \t]++login\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:-p|--password)(?:[ \t]++|=)))" TESSELLON_VALUE,
        .cues = "docker\npodman",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"docker login -u bob -p Hunter2pass registry.example.com", "docker login -u bob -p [secret] registry.example.com"},
            {"podman login -u bob --password=hunter2 quay.io", "podman login -u bob --password=[secret] quay.io"}},
        .keeps = {"docker login -u bob --password-stdin",
            "docker run -p 8080:80 nginx"}},
    {.name = "key-value-store-client",
        .why = "The key-value store's client with its password option.",
        .pattern = R"(\b(redis-cli\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:-a|--pass)(?:[ \t]++|=)))" TESSELLON_VALUE,
        .cues = "redis-cli",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"redis-cli -h db -a s3cretpass ping", "redis-cli -h db -a [secret] ping"}},
        .keeps = {"redis-cli -h db ping"}},
    {.name = "archive-password",
        .why = "An archive's password option (zip -P).",
        .pattern = R"(\b((?:zip|unzip|zipcloak)\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:-P|--password)(?:[ \t]++|=)))" TESSELLON_VALUE,
        .cues = "zip",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"zip -r -P hunter2 out.zip dir", "zip -r -P [secret] out.zip dir"}},
        .keeps = {"gzip -P 4 f"}},
    {.name = "smb-user-password",
        .why = "An SMB client's user%password.",
        .pattern = R"(\b((?:smbclient|rpcclient|smbcacls|smbget)\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:-U|--user)(?:[ \t]++|=)["']?[^\s%"']*+%)[^\s"']++)",
        .cues = "smbclient\nrpcclient\nsmbcacls\nsmbget",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"smbclient -U alice%Hunter2 //server/share", "smbclient -U alice%[secret] //server/share"}},
        .keeps = {"smbclient -U alice //server/share"}},
    {.name = "directory-bind-password",
        .why = "A directory tool's bind password (-w).",
        .pattern = R"(\b(ldap(?:search|add|modify|delete|passwd|whoami|compare|modrdn|exop|url)\b)" TESSELLON_COMMAND_WORDS R"([ \t]-w[ \t]*+))" TESSELLON_VALUE,
        .cues = "ldap",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"ldapsearch -x -D cn=admin,dc=example,dc=org -w hunter2 -b dc=example,dc=org", "ldapsearch -x -D cn=admin,dc=example,dc=org -w [secret] -b dc=example,dc=org"}},
        .keeps = {"ldapsearch -x -W -b dc=example,dc=org"}},
    {.name = "network-manager-secret",
        .why = "The network manager's wireless secrets.",
        .pattern = R"(\b(nmcli\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:(?:wifi-sec|802-11-wireless-security)\.(?:psk|wep-key[0-3]|leap-password)|802-1x\.(?:password|private-key-password)|password)[ \t]++))" TESSELLON_VALUE,
        .cues = "nmcli",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"nmcli con modify Home wifi-sec.psk hunter2hunter", "nmcli con modify Home wifi-sec.psk [secret]"},
            {"nmcli dev wifi connect Home password hunter2hunter", "nmcli dev wifi connect Home password [secret]"}},
        .keeps = {"nmcli con modify Home wifi-sec.key-mgmt wpa-psk"}},
    {.name = "privacy-guard-passphrase",
        .why = "The privacy guard's passphrase option.",
        .pattern = R"(\b(gpg2?\b)" TESSELLON_COMMAND_WORDS R"([ \t]--passphrase(?:[ \t]++|=)))" TESSELLON_VALUE,
        .cues = "gpg",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"gpg --batch --passphrase hunter2 --symmetric notes.txt", "gpg --batch --passphrase [secret] --symmetric notes.txt"}},
        .keeps = {"gpg --batch --passphrase-file pass.txt -c notes.txt"}},
    {.name = "key-value-store-configuration",
        .why = "The key-value store's configured password.",
        .pattern = R"((\b(?:requirepass|masterauth)[ \t]++))" TESSELLON_VALUE,
        .cues = "requirepass\nmasterauth",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"requirepass foobared99", "requirepass [secret]"},
            {"masterauth Hunter2pass", "masterauth [secret]"}},
        .keeps = {"requirepass"}},
    {.name = "7z-password",
        .why = "An archiver's password written against its option (7z -p).",
        .pattern = R"(\b(7z[ar]?\b)" TESSELLON_COMMAND_WORDS R"([ \t]-p))" TESSELLON_VALUE,
        .cues = "7z",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"7z a -pS3cret9x out.7z dir", "7z a -p[secret] out.7z dir"}},
        .keeps = {"7z a -p out.7z",
            "7z x -o/tmp out.7z"}},
    {.name = "rar-password",
        .why = "An archiver's password written against its option (rar -p, -hp).",
        .pattern = R"(\b((?:un)?rar[ \t])" TESSELLON_COMMAND_WORDS R"([ \t]-h?p))" TESSELLON_VALUE,
        .cues = "rar \nrar\t",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"rar a -hpS3cret9x x.rar dir", "rar a -hp[secret] x.rar dir"},
            {"unrar x -pS3cret9x x.rar", "unrar x -p[secret] x.rar"}},
        .keeps = {"rar a -p x.rar"}},
    {.name = "java-key-tool-password",
        .why = "The Java key tool's store and key passwords, each option on its own.",
        .pattern = R"(((?<![\w\-])-(?:src|dest)?(?:store|key)pass[ \t]++))" TESSELLON_VALUE,
        .cues = "storepass\nkeypass",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"keytool -importcert -keystore ks.jks -storepass changeit9 -keypass Hunter2pw -file c.pem", "keytool -importcert -keystore ks.jks -storepass [secret] -keypass [secret] -file c.pem"}},
        .keeps = {"keytool -list -keystore ks.jks"}},
    {.name = "cloud-client-login",
        .why = "A cloud client's login with its password option.",
        .pattern = R"(\b(az login\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:-p|--password)(?:[ \t]++|=)))" TESSELLON_VALUE,
        .cues = "az login",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"az login -u ann@example.com -p Hunter2pw", "az login -u ann@example.com -p [secret]"}},
        .keeps = {"az login -u ann"}},
    {.name = "web-server-password-tool",
        .why = "The web server's password tool in batch mode.",
        .pattern = R"(\b(htpasswd(?:[ \t]++-[A-Za-z]++)++(?:[ \t]++[^\s\-;|&][^\s;|&]*+){1,2}[ \t]++)(?=[^\s;|&]))" TESSELLON_VALUE,
        .cues = "htpasswd",
        .confirms = isBatchPassword,
        .screenToo = true,
        .takes = {{"htpasswd -b .htpasswd ann Hunter2pw", "htpasswd -b .htpasswd ann [secret]"},
            {"htpasswd -nb ann Hunter2pw", "htpasswd -nb ann [secret]"}},
        .keeps = {"htpasswd -c .htpasswd ann"}},
    {.name = "wireless-passphrase-tool",
        .why = "The wireless supplicant's passphrase tool.",
        .pattern = R"(\b(wpa_passphrase[ \t]++(?:"[^"\n]*+"|'[^'\n]*+'|[^\s"';|&]++)[ \t]++)(?=[^\s;|&]))" TESSELLON_VALUE,
        .cues = "wpa_passphrase",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"wpa_passphrase HomeNet Hunter2pass > wpa.conf", "wpa_passphrase HomeNet [secret] > wpa.conf"}},
        .keeps = {"wpa_passphrase HomeNet"}},
    {.name = "client-password-flag",
        .why = "Database, management and broker clients' -P.",
        .pattern = R"(\b((?:sqlcmd|ipmitool|mosquitto_(?:pub|sub|rr))\b)" TESSELLON_COMMAND_WORDS R"([ \t]-P[ \t]*+))" TESSELLON_VALUE,
        .cues = "sqlcmd\nipmitool\nmosquitto_",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"sqlcmd -S db -U sa -P gb204BVhudt", "sqlcmd -S db -U sa -P [secret]"},
            {"ipmitool -H bmc -U admin -P gb204BVhudt power status", "ipmitool -H bmc -U admin -P [secret] power status"},
            {"mosquitto_pub -u ann -P gb204BVhudt -t x", "mosquitto_pub -u ann -P [secret] -t x"}},
        .keeps = {"sqlcmd -S db -U sa"}},
    {.name = "remote-desktop-password",
        .why = "The remote desktop's /p:.",
        .pattern = R"(\b((?:xfreerdp|wlfreerdp|sdl-freerdp)\b)" TESSELLON_COMMAND_WORDS R"([ \t][/\-]p:))" TESSELLON_VALUE,
        .cues = "freerdp",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"xfreerdp /u:ann /p:gb204BVhudt /v:host", "xfreerdp /u:ann /p:[secret] /v:host"}},
        .keeps = {"xfreerdp /u:ann /v:host"}},
    {.name = "file-client-user-password",
        .why = "A file client's user and password (lftp -u user,password).",
        .pattern = R"(\b(lftp\b)" TESSELLON_COMMAND_WORDS R"([ \t]-u[ \t]++[^\s,]++,))" TESSELLON_VALUE,
        .cues = "lftp",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"lftp -u ann,gb204BVhudt ftp.example.com", "lftp -u ann,[secret] ftp.example.com"}},
        .keeps = {"lftp -u ann ftp.example.com"}},
    {.name = "cipher-key",
        .why = "A cipher's key (openssl enc -k).",
        .pattern = R"(\b(openssl[ \t]++enc\b)" TESSELLON_COMMAND_WORDS R"([ \t]-k[ \t]++))" TESSELLON_VALUE,
        .cues = "openssl",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"openssl enc -aes-256-cbc -k gb204BVhudt -in a", "openssl enc -aes-256-cbc -k [secret] -in a"}},
        .keeps = {"openssl enc -aes-256-cbc -in a"}},
    {.name = "broker-user-password",
        .why = "A broker's users (rabbitmqctl add_user, change_password).",
        .pattern = R"(\b(rabbitmqctl[ \t]++(?:add_user|change_password)[ \t]++[^\s]++[ \t]++))" TESSELLON_VALUE,
        .cues = "rabbitmqctl",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"rabbitmqctl add_user ann gb204BVhudt", "rabbitmqctl add_user ann [secret]"},
            {"rabbitmqctl change_password ann gb204BVhudt", "rabbitmqctl change_password ann [secret]"}},
        .keeps = {"rabbitmqctl list_users"}},
    {.name = "package-feed-key",
        .why = "A package feed's key (nuget push -k).",
        .pattern = R"(\b((?:nuget|dotnet[ \t]++nuget)[ \t]++push\b)" TESSELLON_COMMAND_WORDS R"([ \t](?:-k|-ApiKey|--api-key)[ \t]++))" TESSELLON_VALUE,
        .cues = "nuget",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"nuget push p.nupkg -k gb204BVhudt", "nuget push p.nupkg -k [secret]"}},
        .keeps = {"nuget push p.nupkg"}},
    {.name = "long-option-secret",
        .why = "A long option named for a secret with a value that is no word.",
        .pattern = R"(((?<![\w\-])--(?:password|passwd|passphrase|pass|token|secret|api-key|apikey)(?:[ \t]++|=)))" TESSELLON_VALUE,
        .cues = "--pass\n--token\n--secret\n--api",
        .confirms = isFlagPassword,
        .screenToo = true,
        .takes = {{"mytool --password gb204BVhudt --verbose", "mytool --password [secret] --verbose"},
            {"mytool --token=Xk29fjq8Lm", "mytool --token=[secret]"}},
        .keeps = {"use --password to give it, --token <token>",
            "gpg: Allow --passphrase with --quick-add-key."}},
    {.name = "piped-password",
        .why = "A password piped into sudo -S or a login that reads it.",
        .pattern = R"(\b((?:echo|printf)[ \t]++(?:-[neE]++[ \t]++)?))" TESSELLON_VALUE R"((?=[ \t]*+\|[^|\n]{0,200}?(?:\bsudo\b[^|\n]{0,100}?[ \t]-S\b|--password-stdin|--passwd-stdin|\bchpasswd\b|passwd[ \t]++--stdin)))",
        .cues = "sudo\n-stdin\nchpasswd\n--stdin",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"echo gb204BVhudt | sudo -S apt update", "echo [secret] | sudo -S apt update"},
            {"echo 'gb204BVhudt' | docker login -u ann --password-stdin", "echo [secret] | docker login -u ann --password-stdin"}},
        .keeps = {"echo hello | sudo tee /etc/x"}},
    {.name = "sql-identified-by",
        .why = "SQL's IDENTIFIED BY.",
        .pattern = R"((\b(?:IDENTIFIED[ \t]++(?:WITH[ \t]++\w++[ \t]++)?BY[ \t]++(?:PASSWORD[ \t]++)?|identified[ \t]++(?:with[ \t]++\w++[ \t]++)?by[ \t]++(?:password[ \t]++)?(?=['"]))))" R"((?:"(?:[^"\n\\]|\\.)*+"|'[^'\n]*+'|[^\s"',;()]++))",
        .cues = "IDENTIFIED\nidentified",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"CREATE USER app IDENTIFIED BY 'gb204BVhudt';", "CREATE USER app IDENTIFIED BY [secret];"}},
        .keeps = {"identified by the name"}},
    {.name = "secure-string",
        .why = "PowerShell's secure string.",
        .pattern = R"((?i)(\bConvertTo-SecureString[ \t]++(?:-String[ \t]++)?))" R"((?:"(?:[^"\n\\]|\\.)*+"|'[^'\n]*+'|[^\s"',;()]++))",
        .cues = "convertto-securestring",
        .foldedCues = true,
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"$pw = ConvertTo-SecureString \"gb204BVhudt\" -AsPlainText -Force", "$pw = ConvertTo-SecureString [secret] -AsPlainText -Force"}},
        .keeps = {"ConvertTo-SecureString $plain -AsPlainText"}},
    {.name = "wordpress-keys",
        .why = "WordPress's keys and its database password.",
        .pattern = R"(((?<![\w])define\([ \t]*+['"](?:DB_PASSWORD|(?:SECURE_)?AUTH_KEY|LOGGED_IN_KEY|NONCE_KEY|(?:SECURE_)?AUTH_SALT|LOGGED_IN_SALT|NONCE_SALT)['"][ \t]*+,[ \t]*+))" R"((?:"(?:[^"\n\\]|\\.)*+"|'[^'\n]*+'|[^\s"',;()]++))",
        .cues = "define(",
        .confirms = isCommandPassword,
        .takes = {{"define( 'DB_PASSWORD', 'gb204BVhudt' );", "define( 'DB_PASSWORD', [secret] );"}},
        .keeps = {"define( 'DB_NAME', 'wordpress' );"}},
    {.name = "request-auth-pair",
        .why = "Credentials passed by position: a request's auth pair.",
        .pattern = R"((\bauth[ \t]*+=[ \t]*+\([ \t]*+(?:"[^"\n]*+"|'[^'\n]*+')[ \t]*+,[ \t]*+))" R"((?:"(?:[^"\n\\]|\\.)*+"|'[^'\n]*+'|[^\s"',;()]++))",
        .cues = "auth",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"requests.get(url, auth=('alice', 'gb204BVhudt'))", "requests.get(url, auth=('alice', [secret]))"}},
        .keeps = {"requests.get(url, auth=auth)"}},
    {.name = "credential-constructor",
        .why = "Credentials passed by position: .NET's and PowerShell's credential constructors.",
        .pattern = R"((\b(?:NetworkCredential|PSCredential)\([ \t]*+(?:"[^"\n]*+"|'[^'\n]*+'|\$\w++)[ \t]*+,[ \t]*+))" R"((?:"(?:[^"\n\\]|\\.)*+"|'[^'\n]*+'|[^\s"',;()]++))",
        .cues = "NetworkCredential\nPSCredential",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"new NetworkCredential(\"alice\", \"gb204BVhudt\")", "new NetworkCredential(\"alice\", [secret])"},
            {"New-Object PSCredential(\"ann\", \"gb204BVhudt\")", "New-Object PSCredential(\"ann\", [secret])"}},
        .keeps = {"new NetworkCredential()"}},
    {.name = "pdo-constructor",
        .why = "Credentials passed by position: PHP's database constructor.",
        .pattern = R"((\bnew[ \t]++PDO\([^,\n]{1,200}+,[ \t]*+(?:"[^"\n]*+"|'[^'\n]*+')[ \t]*+,[ \t]*+))" R"((?:"(?:[^"\n\\]|\\.)*+"|'[^'\n]*+'|[^\s"',;()]++))",
        .cues = "PDO(",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"$db = new PDO($dsn, 'root', 'gb204BVhudt');", "$db = new PDO($dsn, 'root', [secret]);"}},
        .keeps = {"$db = new PDO($dsn);"}},
    {.name = "oracle-user-password",
        .why = "Oracle's user/password@db.",
        .pattern = R"(((?:\bsqlplus(?:[ \t]++-\w++)*+[ \t]++|jdbc:oracle:[a-z]++:)[^\s/@:'"]++/)[^\s@/'"]++(?=@))",
        .cues = "sqlplus\njdbc:oracle:",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"sqlplus scott/gb204BVhudt@db", "sqlplus scott/[secret]@db"},
            {"jdbc:oracle:thin:scott/gb204BVhudt@db:1521/orcl", "jdbc:oracle:thin:scott/[secret]@db:1521/orcl"}},
        .keeps = {"sqlplus scott@db"}},
    {.name = "go-dsn",
        .why = "Go's DSN user:password@tcp(…).",
        .pattern = R"(((?<![\w.\-/])[\w.\-]++:)[^\s@/:]++(?=@(?:tcp|unix)\())",
        .cues = "@tcp(\n@unix(",
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"root:gb204BVhudt@tcp(db:3306)/app", "root:[secret]@tcp(db:3306)/app"}},
        .keeps = {"tcp(db:3306)/app"}},
    {.name = "small-pass-name",
        .why = "Names in small letters ending in \"_pass\" (mail clients' and services' settings).",
        .pattern = R"((?i)((?<![\w.\-$])(?:set[ \t]++)?[a-z0-9]++_pass["']?[ \t]*+[=:][ \t]*+))" TESSELLON_VALUE,
        .cues = "_pass",
        .foldedCues = true,
        .confirms = isSmallPassName,
        .screenToo = true,
        .takes = {{"set imap_pass = \"gb204BVhudt\"", "set imap_pass = [secret]"},
            {"smtp_pass=gb204BVhudt", "smtp_pass=[secret]"}},
        .keeps = {"user_pass = (self.username + ':' + self.password)"}},
    {.name = "yaml-block-value",
        .why = "A block value after a secret's name: YAML's \"password: |\".",
        .pattern = R"((?i)((?<![\w.\-$])[\w.\-]*?(?:pass(?:word|wd|phrase)?|secret|token|api[_\-]?key)["']?[ \t]*+:[ \t]*+[|>][+\-]?[ \t]*+\n[ \t]++)[^\s][^\n]*+)",
        .cues = "pass\nsecret\ntoken\napi",
        .foldedCues = true,
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"db:\n  password: |\n    gb204BVhudt\n  user: ann", "db:\n  password: |\n    [secret]\n  user: ann"}},
        .keeps = {"password: |"}},
    {.name = "toml-multiline-value",
        .why = "A block value after a secret's name: TOML's triple quotes.",
        .pattern = R"((?i)((?<![\w.\-$])[\w.\-]*?(?:pass(?:word|wd|phrase)?|secret|token|api[_\-]?key)[ \t]*+=[ \t]*+(?:"""|'{3})\n?)[^"'\n][^\n]*+)",
        .cues = "pass\nsecret\ntoken\napi",
        .foldedCues = true,
        .confirms = isCommandPassword,
        .screenToo = true,
        .takes = {{"password = \"\"\"\ngb204BVhudt\"\"\"", "password = \"\"\"\n[secret]"}},
        .keeps = {"password = \"\"\""}},
    {.name = "registry-auth",
        .why = "A registry's credentials in a client's configuration (\"auth\": base64 of user:password).",
        .pattern = R"((["']auth["'][ \t]*+:[ \t]*+["'])[A-Za-z0-9+/]{8,}+={0,2}+(?=["']))",
        .cues = "auth",
        .screenToo = true,
        .takes = {{"{\"auths\": {\"r.example.com\": {\"auth\": \"YWxpY2U6Z2IyMDRCVmh1ZHQ=\"}}}", "{\"auths\": {\"r.example.com\": {\"auth\": \"[secret]\"}}}"}},
        .keeps = {"{\"auth\": \"none\"}"}},
    {.name = "markup-element",
        .why = "Markup: an element named for a secret, its text without blanks (prose is none).",
        .pattern = R"((?i)(<(?:[\w.\-]*+:)?(?:password|passwd|passphrase|secret|token|api[_\-]?key|private[_\-]?key|client[_\-]?secret|access[_\-]?key|[\w.\-]*?(?:password|secret|token))>)[^<\s]++(?=</))",
        .cues = "password>\npasswd>\npassphrase>\nsecret>\ntoken>\nkey>",
        .foldedCues = true,
        .confirms = isMarkupSecret,
        .takes = {{"<password>Hunter2pw</password> <db:secret>Tr0ub4dor9</db:secret>", "<password>[secret]</password> <db:secret>[secret]</db:secret>"}},
        .keeps = {"<password>$PASSWORD</password> <secret>see the vault</secret> <token/>"}},
    {.name = "markup-setting",
        .why = "Markup: a setting's attributes, name or key, then value.",
        .pattern = R"((?i)(\b(?:key|name)[ \t]*+=[ \t]*+"[^"\n]*+"[ \t]++value=")[^"\n]++(?="))",
        .cues = "value=\"",
        .foldedCues = true,
        .confirms = isMarkupSecret,
        .screenToo = true,
        .takes = {{"<add key=\"DbPassword\" value=\"Tr0ub4dor9\"/> <param name=\"password\" value=\"letmein99\"/>", "<add key=\"DbPassword\" value=\"[secret]\"/> <param name=\"password\" value=\"[secret]\"/>"}},
        .keeps = {"<add key=\"PasswordLength\" value=\"8\"/> <param name=\"password\" value=\"\"/>"}},
    {.name = "database-password-file",
        .why = "The database clients' password file (host:port:database:user:password), alone or in a sentence.",
        .pattern = R"((?<![^\s"'`(])((?:[^:\s#\\"'`(]|\\.)++:(?:\d{1,5}+|\*):(?:[^:\s\\]|\\.)++:(?:[^:\s\\]|\\.)++:)(?:[^:\s\\]|\\.)++(?!\S))",
        .cues = "",
        .confirms = isPasswordFileLine,
        .holdsShape = holdsPortField,
        .screenToo = true,
        .takes = {{"db.example.com:5432:app:ann:Hunter2pw", "db.example.com:5432:app:ann:[secret]"},
            {"*:*:*:postgres:s3cret", "*:*:*:postgres:[secret]"},
            {"pg.local:5432:app:ann:*Tr0ub4dor", "pg.local:5432:app:ann:[secret]"}},
        .keeps = {"localhost:5432:*:ann:*",
            "fe80:0:0:0:1",
            "root:x:0:0:root:/root:/bin/bash"}},
    {.name = "web-server-password-file",
        .why = "A web server's password file (user:$apr1$…), alone or in a sentence.",
        .pattern = R"((?<![^\s"'`(])([\w.@\-]++:)(?:\$(?:apr1|2[abxy]|1|5|6|y|gy|7)\$[./A-Za-z0-9$=+]{8,}+|\{SHA\}[A-Za-z0-9+/]{20,}+={0,2}+))",
        .cues = "$apr1$\n$2a$\n$2b$\n$2x$\n$2y$\n$1$\n$5$\n$6$\n$y$\n$gy$\n$7$\n{SHA}",
        .takes = {{"ann:$apr1$Gx7Vq0nP$3sVbQ6u3CzjVdK9h1yJpN/", "ann:[secret]"},
            {"bob:$2y$10$abcdefghijklmnopqrstuuT0x1x2x3x4x5x6x7x8x9xAxBxCxDxE", "bob:[secret]"}},
        .keeps = {"bcrypt hashes start with $2y$ and a cost"}},
    {.name = "wireless-network-key",
        .why = "A wireless network's key: a password may begin with any sign, and is a placeholder only when it says so whole.",
        .pattern = R"(((?<![\w\-.])(?:(?:wpa[\-_])?psk[ \t]*+=[ \t]*+|wpa-psk[ \t]++)))" TESSELLON_VALUE,
        .cues = "psk",
        .confirms = isShapedSecret,
        .takes = {{"psk=\"correct horse battery\"", "psk=[secret]"},
            {"    wpa-psk hunter2hunter", "    wpa-psk [secret]"},
            {"psk=*Tr0ub4dor", "psk=[secret]"}},
        .keeps = {"psk=<passphrase>",
            "key_mgmt=WPA-PSK",
            "psk='********' or psk=${WIFI_KEY}"}},
    {.name = "encryption-tool-key",
        .why = "The encryption tool's secret key.",
        .pattern = R"(\bAGE-SECRET-KEY-1[0-9A-Z]{20,}+)",
        .cues = "AGE-SECRET-KEY-1",
        .takes = {{"AGE-SECRET-KEY-1QQPZRY9X8GF2TVDW0S3JN54KHCE6MUA7LQPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L", "[secret]"}},
        .keeps = {"AGE-SECRET-KEY-1 is how a key begins"}},
    {.name = "one-time-code",
        .why = "A one-time code after the word that announces one.",
        .pattern = R"((?i)(\b(?:(?:(?:verification|security|confirmation|login|sign-in|one-time|auth|authentication|2fa|sms|otp)[ \t]++code|passcode|otp)[ \t]*+(?:is[ \t]++|[:=\-][ \t]*+)?)))"
        R"((?:\d{3}[ \-]\d{3}|\d{4,8})(?!\w|[.,]\d))",
        .cues = "code\notp",
        .foldedCues = true,
        .screenToo = true,
        .takes = {{"Login code: 482913, 2FA code 123456, sign-in code is 5521", "Login code: [secret], 2FA code [secret], sign-in code is [secret]"}},
        .keeps = {"Zip code: 94103, Error code: 1603, Postal code: 10115, HTTP status code: 5030"}},
    {.name = "generated-assignment",
        .why = "A generated value of any name (\"export DEPLOY_HOOK=…\"): hexadecimal of other lengths than digests have, or "
            "base64 that looks generated, unless the name says it holds a digest, a revision or an identifier.",
        .pattern = R"((?<![\w.\-$/])((?:export[ \t]++)?[A-Za-z_][A-Za-z0-9_]*+=)[A-Za-z0-9+/_\-]{20,}+={0,2}+(?![A-Za-z0-9+/=_\-.]))",
        .cues = "",
        .confirms = isGeneratedAssignment,
        .takes = {{"export DEPLOY_HOOK=3f9a1c2b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f70", "export DEPLOY_HOOK=[secret]"},
            {"export WEBHOOK=dGhpcyBpcyBhIHNlY3JldCB2YWx1ZTEyMw==", "export WEBHOOK=[secret]"}},
        .keeps = {"export GIT_COMMIT=da39a3ee5e6b4b0d3255bfef95601890afd80709 INVOCATION_ID=0f4c1c6b2a6e4d7c9b8a7f6e5d4c3b2a LANG=en_US.UTF-8"},
        .exceptions = exceptionRows<generatedAssignmentExceptions>},
    {.name = "encoded-run",
        .why = "A run of base64 with slashes or pluses, which the long-run rule does not see whole (a cloud secret on a line "
            "of its own).",
        .pattern = R"((?<![A-Za-z0-9+/=_\-.:@%&?#~\\])[A-Za-z0-9+/_\-]{32,}+={0,2}+(?![A-Za-z0-9+/=_\-]|\.[A-Za-z0-9]))",
        .cues = "",
        .confirms = isEncodedRun,
        .screenToo = true,
        .takes = {{"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\nnext", "[secret]\nnext"},
            {"key wJalrXUtnFEMI+K7MDENGbPxRfiCYEXAMPLEKEY", "key [secret]"}},
        .keeps = {"src/Core/Tessellon2/Secrets/Widgets/Island3/Views/Main",
            "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6"},
        .exceptions = exceptionRows<encodedRunExceptions>},
    {.name = "bank-account",
        .why = "An international bank account number, whole or in groups of four, whose check digits hold.",
        .pattern = R"(\b[A-Z]{2}\d{2}(?:[A-Z0-9]{11,30}|(?: [A-Z0-9]{4}){2,7}(?: [A-Z0-9]{1,3})?)\b)",
        .cues = "",
        .confirms = isBankAccount,
        .holdsShape = holdsAccountStart,
        .screenToo = true,
        .takes = {{"IBAN DE89 3704 0044 0532 0130 00", "IBAN [secret]"},
            {"GB82WEST12345698765432", "[secret]"}},
        .keeps = {"DE00 3704 0044 0532 0130 00"}},
    {.name = "card-number",
        .why = "A card number passing the Luhn check, in a card's groups, after a word that names a card, or with a card "
            "scheme's prefix and length; the first digit of every card scheme's numbers is 2 to 6.",
        .pattern = R"((?<![\w.,+\-/])(?<![A-Z]{2}\d{2} )[2-6]\d(?:[ \-]?+\d){11,17}(?!\w|[.,\-/]\d))",
        .cues = "",
        .confirms = isCardNumber,
        .holdsShape = holdsLongNumber,
        .screenToo = true,
        .takes = {{"4539578763621486", "[secret]"},
            {"card 4556737586899855", "card [secret]"},
            {"4111 1111 1111 1111", "[secret]"},
            {"pay 6011000990139424 now", "pay [secret] now"}},
        .keeps = {"Order 4539578763621486 shipped; Order number: 4556737586899855; Invoice #6011000990139424",
            "ts 2000000000008"}},
}};

#undef TESSELLON_VALUE
#undef TESSELLON_FRAME
#undef TESSELLON_COMMAND_WORDS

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
    std::array<std::vector<icu::UnicodeString>, ruleTable.size()> cues;
    std::unique_ptr<icu::RegexPattern> environmentFile;

    Patterns()
    {
        for (std::size_t i = 0; i < ruleTable.size(); ++i) {
            rules[i] = compile(ruleTable[i].pattern);
            for (const auto cue : cuesOf(ruleTable[i]))
                cues[i].push_back(toUnicode(cue));
        }
        environmentFile = compile(environmentFilePattern);
    }
};

const Patterns& patterns()
{
    // Never destroyed: a background pass (retention, the stored-text rewrite) may still redact
    // while the process ends.
    static const auto& compiled = *new Patterns;
    return compiled;
}

std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern.matcher(text, status));
    if (U_FAILURE(status) || !result)
        throw std::bad_alloc();
    return result;
}

// A long run mixing both cases and digits looks like a generated key; runs in one case
// (hex digests, identifiers, long words) are left alone.
bool hasGeneratedMix(const icu::UnicodeString& text, int32_t start, int32_t end)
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

// An alphabet written out ("ABC…xyz0123456789"): nine in ten of its characters follow the one before.
bool isAlphabetWrittenOut(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int32_t ascending = 0;
    for (int32_t i = start + 1; i < end; ++i)
        ascending += text.charAt(i) == text.charAt(i - 1) + 1;
    return ascending * 10 >= 9 * (end - start - 1);
}

bool looksRandom(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    return hasGeneratedMix(text, start, end) && !isAlphabetWrittenOut(text, start, end);
}

// Whether a run is part of a public key's fingerprint as ssh prints it ("ED25519
// SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s"): the digest's name and a colon, then its
// base64 of exactly the digest's length. A digest of a public key keeps no secret.
bool isKeyFingerprint(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    // No digest's base64 is longer: the scans stop past it, so a long line of base64 costs linear time.
    constexpr int32_t longestDigest = 86;
    if (end - start > longestDigest)
        return false;
    const auto isBase64 = [](char16_t c) { return isAlphanumeric(c) || c == u'+' || c == u'/'; };
    int32_t first = start;
    while (first > 0 && start - first <= longestDigest && isBase64(text.charAt(first - 1)))
        --first;
    int32_t last = end;
    while (last < text.length() && last - end <= longestDigest && isBase64(text.charAt(last)))
        ++last;
    if (last < text.length() && (text.charAt(last) == u'=' || isRunCharacter(text.charAt(last))))
        return false;
    const int32_t length = last - first;
    const auto named = [&](const char16_t* name, int32_t digestLength) {
        const icu::UnicodeString prefix(name);
        return length == digestLength && first >= prefix.length()
            && text.compare(first - prefix.length(), prefix.length(), prefix) == 0
            && (first == prefix.length() || !isAlphanumeric(text.charAt(first - prefix.length() - 1)));
    };
    return named(u"SHA256:", 43) || named(u"SHA1:", 27) || named(u"SHA384:", 64) || named(u"SHA512:", 86);
}

// The long-run rule, applied after the table by redactOnce's own scan of the runs its pattern
// names: its examples beside it as the table's rows have them. An alphabet written out and a
// public key's fingerprint have the mix too, and the defined rule takes them.
constexpr Rule longRunRule{.name = "long-run",
    .why = "A maximal run of 32 or more of A-Z, a-z, 0-9, underscore and hyphen with at least two capitals, two small "
           "letters and three digits looks generated; runs in one case (hex digests, identifiers, long words) stay. A run "
           "inside base64 goes with the pieces a slash or a plus joins to it and its padding.",
    .pattern = "[A-Za-z0-9_\\-]{32,}",
    .cues = "",
    .takes = {{"UjH7mbKXliGlk0CGpp40zNBN8EFllUTT6hD0Lbam yilr4EQTES6G2l8xT8XswWAvnfmT2rqEZ6YvC9B5", "[secret] [secret]"},
        {"A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6", "[secret]"},
        {"id wJalrXUtnFEMIK7MDENGbPxRfiCY4q8Lm2Tk9Rw", "id [secret]"}},
    .keeps = {"xmlSecNssTransformHmacShaGetKlass1 ETHTOOL_LINK_MODE_400000_BASE_CR_FULL_BIT",
        "da39a3ee5e6b4b0d3255bfef95601890afd80709 0f4c1c6b-2a6e-4d7c-9b8a-7f6e5d4c3b2a",
        "Xk29fjq8LmQ2wRtY7pZ3vB5nMa1b2c3"},
};

// Words in angle brackets, which go on past the value's blank ("<Base64 of the key>"): a placeholder.
bool isBracketedWords(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    if (text.charAt(start) != u'<')
        return false;
    const int32_t lineEnd = text.indexOf(u'\n', end);
    const int32_t close = text.indexOf(u'>', start, (lineEnd < 0 ? text.length() : lineEnd) - start);
    return close >= end - 1 && close - start <= 80 && isPlaceholderShape(icu::UnicodeString(text, start, close + 1 - start));
}

// Every match of the rule's pattern that is a secret replaced by the mark, group 1 kept before it.
bool replaceMatches(const icu::RegexPattern& pattern, Confirm confirms, bool takesRun, bool takesRunBefore, icu::UnicodeString& text)
{
    auto found = matcher(pattern, text);
    const bool keeps = found->groupCount() >= 1;
    icu::UnicodeString result;
    int32_t copied = 0;
    // Where the last match ended: the text before it was examined.
    int32_t examined = 0;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        if (!found->find(status)) {
            // The matcher gave up (its stack or time ran out): what it did not examine is not kept.
            if (U_FAILURE(status)) {
                result.append(text, copied, std::max(0, examined - copied));
                copied = text.length();
                result.append(mark());
            }
            break;
        }
        const int32_t start = found->start(status);
        int32_t end = found->end(status);
        int32_t secretStart = keeps && found->start(1, status) >= 0 ? found->end(1, status) : start;
        if (U_FAILURE(status))
            throw std::bad_alloc();
        examined = end;
        const icu::UnicodeString secret(text, secretStart, end - secretStart);
        // A match inside a run an earlier match took is gone already.
        if (secretStart < copied || secret.isEmpty() || mark().startsWith(secret) || (text.charAt(end - 1) != u'>' && isBracketedWords(text, secretStart, end)))
            continue;
        int32_t taken = end;
        // A call or an index of code ("read_password(path)", "getpass.getpass(prompt)",
        // "tokens[0]"): a name that begins in small letters before a bracket.
        const auto isCall = [&] {
            const int32_t name = secretStart + (text.charAt(secretStart) == u'!' ? 1 : 0);
            // A type's parameters after its name ("Optional[HiddenText]").
            const bool typeName = end < text.length() && text.charAt(end) == u'[' && end - name >= 3 && isUpper(text.charAt(name));
            // Arguments or an index of code closed on the line ("new(hash_name, password)", "pw[:-1]",
            // "Token(typeid, self.address, rident)"): names, numbers, strings and signs of code.
            bool blank = false;
            const bool closed = end < text.length() && (text.charAt(end) == u'(' || text.charAt(end) == u'[') && [&] {
                const char16_t close = text.charAt(end) == u'(' ? u')' : u']';
                for (int32_t k = end + 1; k < text.length() && text.charAt(k) != u'\n'; ++k) {
                    const char16_t c = text.charAt(k);
                    if (c == close)
                        return true;
                    if (!isAlphanumeric(c) && icu::UnicodeString(u"_., =:-'\"").indexOf(c) < 0)
                        return false;
                    blank = blank || c == u' ';
                }
                return false;
            }();
            // A class's name, or one qualified by its module, before its arguments: "BearerToken(your_validator)",
            // "HTTPPasswordMgr.find_user_password(self, realm,".
            const bool qualified = icu::UnicodeString(text, name, end - name).indexOf(u'.') > 0;
            const bool constructor = isUpper(text.charAt(name)) && (qualified || (closed && (blank || pieceReadsAsWords(text, name, end))));
            if (end >= text.length() || (text.charAt(end) != u'(' && text.charAt(end) != u'[') || end - name < (typeName ? 3 : closed || constructor ? 2 : 4)
                || !(isLower(text.charAt(name)) || text.charAt(name) == u'_' || typeName || constructor))
                return false;
            for (int32_t k = name; k < end; ++k) {
                const char16_t c = text.charAt(k);
                if (!isAlphanumeric(c) && c != u'_' && c != u'.' && c != u':' && c != u'>' && c != u'-')
                    return false;
            }
            return true;
        };
        if (takesRun && isCall())
            continue;
        if (takesRun && secret.charAt(0) != u'"' && secret.charAt(0) != u'\'') {
            int32_t runEnd = end;
            bool more = false;
            // A query's next name ends it ("&user=ann").
            const auto nextName = [&](int32_t at) {
                if (text.charAt(at) != u'&')
                    return false;
                int32_t k = at + 1;
                while (k < text.length() && (isRunCharacter(text.charAt(k)) || text.charAt(k) == u'.'))
                    ++k;
                return k < text.length() && (text.charAt(k) == u'=' || text.charAt(k) == u';');
            };
            while (runEnd < text.length() && !u_isUWhiteSpace(text.charAt(runEnd)) && text.charAt(runEnd) != u'"' && text.charAt(runEnd) != u'\''
                && !nextName(runEnd)) {
                more = more || isAlphanumeric(text.charAt(runEnd));
                ++runEnd;
            }
            if (more && (!confirms || confirms(Found{text, start, secretStart, runEnd})))
                taken = runEnd;
        }
        if (text.compare(secretStart, taken - secretStart, mark()) == 0)
            continue;
        if (taken == end && confirms && !confirms(Found{text, start, secretStart, end}))
            continue;
        end = taken;
        if (takesRunBefore) {
            while (secretStart > copied && isRunCharacter(text.charAt(secretStart - 1)))
                --secretStart;
        }
        result.append(text, copied, secretStart - copied).append(mark());
        copied = end;
    }
    if (copied == 0)
        return false;
    result.append(text, copied, text.length() - copied);
    text = std::move(result);
    return true;
}

constexpr std::size_t webTokenRule = 1;
constexpr std::size_t capitalRule = 2;
constexpr std::size_t addressRule = 3;
// Where an address's run of characters ends: a blank, or the quote or bracket that opened it. A
// password may hold any other sign, quotes too.
bool endsAddress(char16_t c, char16_t opener)
{
    if (u_isUWhiteSpace(c))
        return true;
    switch (opener) {
    case u'"':
    case u'\'':
    case u'`': return c == opener;
    case u'<': return c == u'>';
    case u'(': return c == u')';
    default: return false;
    }
}

// The address rule: after each scheme and user the pattern finds, the password runs to the last at
// sign of the address's own run of characters, which ends where the next address's "://" is. The
// decision rests on the text's runs alone, not on their lengths, so a later replacement inside the
// run (which shortens it) cannot change it on a second pass. Runs do not overlap, so each character
// is looked at once and a long run of "x://a:" costs linear time.
bool replaceAddressPasswords(const icu::RegexPattern& pattern, icu::UnicodeString& text)
{
    auto found = matcher(pattern, text);
    const int32_t length = text.length();
    icu::UnicodeString result;
    int32_t copied = 0;
    for (int32_t from = 0; from < length;) {
        UErrorCode status = U_ZERO_ERROR;
        if (!found->find(from, status) || U_FAILURE(status)) {
            if (U_FAILURE(status)) {
                result.append(text, copied, std::max(0, from - copied)).append(mark());
                copied = length;
            }
            break;
        }
        const int32_t start = found->start(status);
        const char16_t opener = start > 0 ? text.charAt(start - 1) : u'\0';
        const int32_t password = found->end(status);
        int32_t lastAt = -1;
        int32_t runEnd = password;
        while (runEnd < length && !endsAddress(text.charAt(runEnd), opener)
            && !(text.charAt(runEnd) == u':' && text.compare(runEnd, 3, icu::UnicodeString(u"://")) == 0)) {
            if (text.charAt(runEnd) == u'@')
                lastAt = runEnd;
            ++runEnd;
        }
        from = password;
        if (lastAt <= password)
            continue;
        const icu::UnicodeString secret(text, password, lastAt - password);
        // A port and a driver's properties (JDBC's "db:1433;user=app;password=…@…"): the password
        // property's own rule takes its value whole.
        const icu::UnicodeString properties = folded(secret);
        static const icu::UnicodeString passwordProperty(u";password" u"="), pwdProperty(u";pwd" u"=");
        if (secret == mark() || isPlaceholder(bareValue(secret), true) || properties.indexOf(passwordProperty) >= 0
            || properties.indexOf(pwdProperty) >= 0)
            continue;
        result.append(text, copied, password - copied).append(mark());
        copied = lastAt;
    }
    if (copied == 0)
        return false;
    result.append(text, copied, length - copied);
    text = std::move(result);
    return true;
}

// The web-token rule, tried only where a token can begin. Its first part runs to the end of a run
// of token characters, so when a start fails every later start in the same run fails the same way;
// searching the usual way would try them all and take quadratic time on "eyJ-eyJ-…".
bool replaceWebTokens(const icu::RegexPattern& pattern, icu::UnicodeString& text)
{
    static const auto& prefix = *new icu::UnicodeString(icu::UnicodeString::fromUTF8("eyJ"));
    static const icu::RegexPattern* const wordBoundary = compile(R"(\b)").release();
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
            result.append(text, copied, at - copied).append(mark());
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

// Every rule's cues by their first byte (folded cues by their lower-case first byte), for the check below.
struct CueIndex {
    std::array<std::vector<std::string_view>, 256> startingWith;
    std::array<std::vector<std::string_view>, 256> foldedStartingWith;

    CueIndex()
    {
        for (const auto& rule : ruleTable) {
            for (const auto cue : cuesOf(rule)) {
                auto& index = rule.foldedCues ? foldedStartingWith : startingWith;
                index[static_cast<unsigned char>(cue[0])].push_back(cue);
            }
        }
        for (const auto cue : secretfamilies::cues())
            foldedStartingWith[static_cast<unsigned char>(cue[0])].push_back(cue);
    }
};

unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

bool startsFolded(std::string_view text, std::string_view cue)
{
    if (text.size() < cue.size())
        return false;
    for (std::size_t i = 0; i < cue.size(); ++i) {
        if (foldByte(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(cue[i]))
            return false;
    }
    return true;
}

// Characters that show nothing (zero-width spaces and joiners, direction marks, the soft hyphen,
// the byte order mark): inside a secret they hide its shape from the patterns.
bool isInvisible(UChar32 c) { return secretlines::isIgnorable(c); }

// Blanks other than the space between a name and its value: the ideographic space, the no-break
// spaces ("Mot de passe\u202f: …", "password\u00a0…").
bool isWideBlank(char16_t c) { return c == 0x3000 || c == 0x00a0 || c == 0x202f || c == 0x2007; }

// The UTF-8 bytes of an invisible or full-width character start at text[i].
bool startsInvisibleOrWide(std::string_view text, std::size_t i)
{
    const auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    if (secretlines::startsIgnorable(text, i))
        return true;
    switch (at(0)) {
    case 0xe3: return at(1) == 0x80 && at(2) == 0x80;
    case 0xef: return (at(1) == 0xbb && at(2) == 0xbf) || at(1) == 0xbc || (at(1) == 0xbd && at(2) <= 0x9e);
    default: return false;
    }
}

// Invisible characters out, full-width letters, digits and signs (and the ideographic space) as
// their ASCII forms: what the patterns then see.
void normalizeForMatching(icu::UnicodeString& text)
{
    const int32_t length = text.length();
    int32_t i = 0;
    while (i < length && !isInvisible(text.char32At(i)) && !(text.charAt(i) >= 0xff01 && text.charAt(i) <= 0xff5e) && !isWideBlank(text.charAt(i)))
        ++i;
    if (i == length)
        return;
    icu::UnicodeString result(text, 0, i);
    for (; i < length; ++i) {
        const char16_t c = text.charAt(i);
        if (isInvisible(text.char32At(i))) {
            i += U16_LENGTH(text.char32At(i)) - 1;
            continue;
        }
        if (c >= 0xff01 && c <= 0xff5e)
            result.append(char16_t(c - 0xfee0));
        else if (isWideBlank(c))
            result.append(u' ');
        else
            result.append(c);
    }
    text = std::move(result);
}

} // namespace

// Whether any rule can apply, read on the UTF-8 bytes in one pass without converting: every cue
// and every run character is ASCII, and ASCII bytes stand for themselves in UTF-8 (also around
// invalid sequences), so a cue or a long mixed run is in the bytes exactly when it is in the
// text. Invisible and full-width characters, which matching first puts back into ASCII, a run of
// 13 or more digits (a card number's) and two capitals before two digits (a bank account's) send
// a text on too, as do a run of base64 characters of 20 or more after an equals sign and one of
// 32 or more of both cases and digits (a generated value, a key with slashes in it), and a port
// between colons where four colons are. Most texts
// (titles, element names) hold none of it and skip ICU altogether.
bool mayHoldSecrets(std::string_view text)
{
    static const auto& cues = *new CueIndex;
    std::size_t runStart = 0;
    int upper = 0, lower = 0, digits = 0;
    int numberDigits = 0;
    // The run of base64 characters ending at i.
    std::size_t encodedStart = 0;
    int encodedUpper = 0, encodedLower = 0, encodedDigits = 0;
    const auto isEncoded = [](unsigned char c) { return isRunCharacter(char16_t(c)) || c == '+' || c == '/' || c == '='; };
    // A port between colons, and the four colons of a line of the database clients' password file.
    bool portField = false;
    int colons = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
        if (isEncoded(c) && c != '=') {
            encodedUpper += isUpper(char16_t(c));
            encodedLower += isLower(char16_t(c));
            encodedDigits += isDigit(char16_t(c));
            const std::size_t length = i + 1 - encodedStart;
            if ((length >= 20 && encodedStart > 0 && text[encodedStart - 1] == '=')
                || (length >= std::size_t(longRun) && encodedUpper >= 2 && encodedLower >= 2 && encodedDigits >= 1))
                return true;
        } else {
            encodedStart = i + 1;
            encodedUpper = encodedLower = encodedDigits = 0;
        }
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
        if (isDigit(char16_t(c))) {
            if (++numberDigits >= 13)
                return true;
        } else if (!((c == ' ' || c == '-') && i > 0 && isDigit(char16_t(text[i - 1])))) {
            numberDigits = 0;
        }
        if (isUpper(char16_t(c)) && i + 3 < text.size() && isUpper(char16_t(text[i + 1])) && isDigit(char16_t(text[i + 2]))
            && isDigit(char16_t(text[i + 3])))
            return true;
        if (c >= 0xc2 && startsInvisibleOrWide(text, i))
            return true;
        if (c == ':') {
            ++colons;
            std::size_t end = i + 1;
            while (end < text.size() && end - i <= 5 && isDigit(char16_t(text[end])))
                ++end;
            if (end == i + 1 && end < text.size() && text[end] == '*')
                ++end;
            portField = portField || (end > i + 1 && end < text.size() && text[end] == ':');
        }
        // Every cue is at least two bytes long; most letters of prose start one, and the second
        // byte rules nearly all of them out before a comparison.
        if (i + 1 >= text.size())
            continue;
        const char second = text[i + 1];
        for (const auto cue : cues.startingWith[c]) {
            if (cue[1] == second && text.substr(i, cue.size()) == cue)
                return true;
        }
        const unsigned char foldedSecond = foldByte(static_cast<unsigned char>(second));
        for (const auto cue : cues.foldedStartingWith[foldByte(static_cast<unsigned char>(c))]) {
            if (static_cast<unsigned char>(cue[1]) == foldedSecond && startsFolded(text.substr(i), cue))
                return true;
        }
    }
    return (portField && colons >= 4) || secretfamilies::holdsLineShape(text);
}

namespace {

// One pass of every rule and then the long-run rule over the text; whether it changed.
bool redactOnce(icu::UnicodeString& current)
{
    const Patterns& compiled = patterns();
    // Values beyond a name's line and the password families go first, judged by the rules below.
    bool changed = secretlines::takeValuesOnNextLines(current);
    changed = secretfamilies::takeFamilies(current) || changed;
    const icu::UnicodeString lowered = folded(current);
    for (std::size_t at = 0; at < ruleTable.size(); ++at) {
        // An address's password goes before the capital names' rule: a password that holds a
        // capital name and its sign would be cut there by that rule, its head left standing.
        const std::size_t i = at == capitalRule ? addressRule : at == addressRule ? capitalRule : at;
        const auto& cues = compiled.cues[i];
        const icu::UnicodeString& searched = ruleTable[i].foldedCues ? lowered : current;
        if (!cues.empty() && std::none_of(cues.begin(), cues.end(), [&](const icu::UnicodeString& cue) { return searched.indexOf(cue) >= 0; }))
            continue;
        if (ruleTable[i].holdsShape && !ruleTable[i].holdsShape(current))
            continue;
        if (i == webTokenRule)
            changed |= replaceWebTokens(*compiled.rules[i], current);
        else if (i == addressRule)
            changed |= replaceAddressPasswords(*compiled.rules[i], current);
        else
            changed |= replaceMatches(*compiled.rules[i], ruleTable[i].confirms, ruleTable[i].takesRun, ruleTable[i].takesRunBefore, current);
    }

    // Maximal runs, found in one pass; replaced last to first so earlier positions stay valid. A run
    // inside base64 is taken with the pieces a slash or a plus joins to it and its padding, so no
    // tail of the value stays; a path's words after a slash are no such piece.
    struct Run {
        int32_t start;
        int32_t end;
    };
    std::vector<Run> runs;
    const int32_t length = current.length();
    const auto isWordPiece = [&](int32_t from, int32_t to) {
        bool upper = false, lower = false;
        for (int32_t k = from; k < to; ++k) {
            const char16_t c = current.charAt(k);
            if (isDigit(c))
                return false;
            upper |= k > from && isUpper(c);
            lower |= isLower(c);
        }
        return !(upper && lower);
    };
    const auto pieceAfter = [&](int32_t sign) {
        int32_t to = sign + 1;
        while (to < length && isRunCharacter(current.charAt(to)))
            ++to;
        return to;
    };
    int32_t taken = 0;
    int32_t stretchStart = 0, stretchEnd = -1;
    bool encoded = false;
    for (int32_t i = 0; i < length;) {
        if (!isRunCharacter(current.charAt(i))) {
            ++i;
            continue;
        }
        int32_t start = i;
        while (i < length && isRunCharacter(current.charAt(i)))
            ++i;
        if (i - start < longRun || !hasGeneratedMix(current, start, i))
            continue;
        // A stretch that holds a plus or ends in padding is base64, not a path: taken whole. A
        // stretch is looked at once however many runs it holds.
        const auto isStretchCharacter = [&](int32_t at) {
            return isRunCharacter(current.charAt(at)) || current.charAt(at) == u'+' || current.charAt(at) == u'/';
        };
        if (i > stretchEnd) {
            stretchStart = start;
            while (stretchStart > taken && isStretchCharacter(stretchStart - 1))
                --stretchStart;
            stretchEnd = i;
            while (stretchEnd < length && isStretchCharacter(stretchEnd))
                ++stretchEnd;
            encoded = stretchEnd < length && current.charAt(stretchEnd) == u'=';
            for (int32_t k = stretchStart; k < stretchEnd && !encoded; ++k)
                encoded = current.charAt(k) == u'+';
        }
        if (encoded) {
            start = std::max(stretchStart, taken);
            i = stretchEnd;
        }
        for (int32_t to = 0; i < length && (current.charAt(i) == u'+' || current.charAt(i) == u'/'); i = to) {
            to = pieceAfter(i);
            if (to == i + 1 || (current.charAt(i) == u'/' && isWordPiece(i + 1, to)))
                break;
        }
        for (int padding = 0; padding < 2 && i < length && current.charAt(i) == u'='; ++padding)
            ++i;
        while (start - 1 > taken && (current.charAt(start - 1) == u'+' || current.charAt(start - 1) == u'/')) {
            int32_t from = start - 1;
            while (from > taken && isRunCharacter(current.charAt(from - 1)))
                --from;
            if (from == start - 1 || (current.charAt(start - 1) == u'/' && isWordPiece(from, start - 1)))
                break;
            start = from;
        }
        runs.push_back({start, i});
        taken = i;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        current.replace(run->start, run->end - run->start, mark());
        changed = true;
    }
    // No exception above lowers the floor: what the defined patterns name goes whatever it is. A
    // value judged on a name's line is judged by the rules alone: the floor takes every value there.
    if (!secretlines::judging())
        changed |= secretfloor::apply(current);
    return changed;
}

} // namespace

std::string redactSecrets(std::string_view text)
{
    if (!mayHoldSecrets(text))
        return std::string(text);
    icu::UnicodeString current = toUnicode(text);
    normalizeForMatching(current);
    secretlines::beginJudgements();
    // The rules decide on the text's own shapes, but a rule may see a value's end or a command's
    // words differently once a later rule has put the mark into them: the passes go on until one
    // changes nothing, so redacting the result again changes nothing either. A second pass finds
    // nothing new in nearly every text; the cap only bounds a text built to keep them going.
    bool changed = false;
    const auto settle = [&] {
        for (int pass = 0; pass < 8; ++pass) {
            if (!redactOnce(current))
                return true;
            changed = true;
        }
        return false;
    };
    bool settled = settle();
    // The defined patterns read the text as given too: an invisible character can make a word
    // boundary there that taking it out removes.
    if (settled && !changed && !secretlines::judging()) {
        icu::UnicodeString given = toUnicode(text);
        if (secretfloor::apply(given)) {
            current = std::move(given);
            normalizeForMatching(current);
            changed = true;
            settled = settle();
        }
    }
    // A text built to keep the passes going past the cap is not kept as it stands.
    if (!settled)
        return std::string(secretMark);

    // Untouched text is returned as given, so bytes that are not valid UTF-8 survive too.
    if (!changed)
        return std::string(text);
    std::string result;
    current.toUTF8String(result);
    return result;
}

std::string redactedPrefix(std::string_view text, std::size_t maxCharacters)
{
    const std::string_view head = Graphemes::prefix(text, maxCharacters);
    if (head.size() == text.size())
        return redactSecrets(text);
    // A secret the cut goes through is redacted with what follows it, so none of it stays before the
    // cut; no secret shape is longer than this, and a key block without its end runs to the end.
    constexpr std::size_t lookPast = 1024;
    std::size_t end = std::min(text.size(), head.size() + lookPast);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        ++end;
    const std::string redacted = redactSecrets(text.substr(0, end));
    std::string cut(Graphemes::prefix(redacted, maxCharacters));
    // A mark the cut goes through stays whole.
    const std::size_t markStart = redacted.rfind(secretMark, cut.size());
    if (markStart != std::string::npos && markStart < cut.size() && markStart + secretMark.size() > cut.size())
        cut = redacted.substr(0, markStart + secretMark.size());
    return cut;
}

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
            // Names made of words side by side ("SHA256WithRSAEncryption x509Certificate2") are no run.
            const bool words = std::all_of(chain.begin(), chain.end(), [&](const Piece& piece) { return readsAsWords(line, piece.start, piece.end); })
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

// Whether a redacted line still shows a secret's cue without the mark in its place.
bool showsUnredactedCue(const icu::UnicodeString& line)
{
    const icu::UnicodeString mark = toUnicode(secretMark);
    const int32_t length = line.length();
    // A secret's word in any case before a sign ("db password: …", its underscore read as a blank)
    // is followed only by the mark or nothing.
    const icu::UnicodeString lower = folded(line);
    for (const char16_t* word : {u"password", u"passwd", u"secret", u"token", u"api key", u"api_key", u"apikey"}) {
        const icu::UnicodeString cue(word);
        for (int32_t at = lower.indexOf(cue); at >= 0; at = lower.indexOf(cue, at + 1)) {
            int32_t sign = at + cue.length();
            while (sign < length && (isBlank(line.charAt(sign)) || line.charAt(sign) == u'"' || line.charAt(sign) == u'\''))
                ++sign;
            if (sign == length || (line.charAt(sign) != u':' && line.charAt(sign) != u'='))
                continue;
            int32_t value = sign + 1;
            while (value < length && isBlank(line.charAt(value)))
                ++value;
            int32_t valueEnd = value;
            while (valueEnd < length && !isBlank(line.charAt(valueEnd)))
                ++valueEnd;
            // A placeholder, a call in code ("token = next_token();") or prose ("Password: at least
            // 12 characters") shows no secret.
            const icu::UnicodeString shown(line, value, valueEnd - value);
            if (value < length && shown.indexOf(mark) != 0 && !isPlaceholder(bareValue(shown)) && shown.indexOf(u'(') < 0
                && !startsProse(bareValue(shown), icu::UnicodeString(line, valueEnd)))
                return true;
        }
    }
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
        // A cue word alone between words of a sentence ("the value of KEY to VALUE", "if KEY is
        // writable") is a usage's placeholder, not a label.
        const icu::UnicodeString run(line, start, i - start);
        const bool bare = run == u"KEY" || run == u"KEYS" || run == u"SECRET" || run == u"TOKEN" || run == u"PASS";
        const bool wordBefore = start >= 2 && isBlank(line.charAt(start - 1)) && isLower(line.charAt(start - 2));
        int32_t wordEnd = i + 1;
        while (wordEnd < length && isLower(line.charAt(wordEnd)))
            ++wordEnd;
        static const char16_t* const sentenceWords[] = {u"is", u"was", u"are", u"to", u"and", u"or", u"in", u"for", u"of",
            u"with", u"within", u"from", u"starts", u"ends", u"exists", u"must", u"should", u"can", u"will", u"not", u"does",
            u"has", u"failed", u"names", u"the", u"at", u"on", u"by", u"as", u"into"};
        const bool wordAfter = i + 1 < length && isBlank(line.charAt(i)) && (wordEnd == length || !u_isalnum(line.charAt(wordEnd)))
            && isOneOf(icu::UnicodeString(line, i + 1, wordEnd - i - 1), sentenceWords);
        // Unless what follows shows a value that looks generated ("your KEY is Xk29fjq8Lm").
        bool generatedAfter = false;
        for (int32_t w = wordEnd; w < length && !generatedAfter;) {
            while (w < length && isBlank(line.charAt(w)))
                ++w;
            const int32_t from = w;
            while (w < length && !isBlank(line.charAt(w)))
                ++w;
            generatedAfter = w > from && (looksGenerated(bareValue(icu::UnicodeString(line, from, w - from))) || isNoWord(bareValue(icu::UnicodeString(line, from, w - from))));
        }
        if (bare && wordBefore && wordAfter && !generatedAfter)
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
    std::vector<icu::UnicodeString> givenLines;
    const icu::UnicodeString given = toUnicode(text);
    for (int32_t start = 0; start <= given.length();) {
        const int32_t end = given.indexOf(u'\n', start) >= 0 ? given.indexOf(u'\n', start) : given.length();
        givenLines.emplace_back(given, start, end - start);
        start = end + 1;
    }
    const bool aligned = givenLines.size() == normalizedLines.size() && std::size_t(std::count(redacted.getBuffer(), redacted.getBuffer() + redacted.length(), u'\n') + 1) == normalizedLines.size();
    std::size_t lineNumber = 0;
    icu::UnicodeString kept;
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
                kept.append(u'\n');
            kept.append(shown);
            first = false;
        }
        start = end + 1;
    }
    return utf8(kept);
}

} // namespace

// A rewrite or a dropped line may bring another line's shape to light ("AUTH=[secret] Secret:a e"
// reads as a name and its value once the first value is the mark): the passes go on until one
// changes nothing, so redacting the result again changes nothing either. A text that has not
// settled after a few passes (built to keep them going) is not kept.
std::string redactRecognizedText(std::string_view text)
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

void prepareSecretPatterns()
{
    patterns();
}

bool showsSecretsFile(std::string_view windowTitle)
{
    // Every name the pattern takes holds ".env": most titles are answered without a matcher.
    if (windowTitle.find(".env") == std::string_view::npos)
        return false;
    const icu::UnicodeString title = toUnicode(windowTitle);
    return matcher(*patterns().environmentFile, title)->find();
}

namespace secretrules {

namespace {

RuleRow rowOf(const Rule& rule)
{
    RuleRow row{.name = rule.name, .why = rule.why, .screenToo = rule.screenToo};
    if (rule.exceptions)
        row.exceptions = rule.exceptions();
    for (const Example& example : rule.takes) {
        if (example.text)
            row.takes.push_back({example.text, example.redacted});
    }
    for (const char* kept : rule.keeps) {
        if (kept)
            row.keeps.emplace_back(kept);
    }
    return row;
}

} // namespace

std::vector<RuleRow> rules()
{
    std::vector<RuleRow> rows;
    for (const Rule& rule : ruleTable)
        rows.push_back(rowOf(rule));
    rows.push_back(rowOf(longRunRule));
    return rows;
}

WithoutException::WithoutException(const ExceptionRow& exception)
    : m_previous(skippedException)
{
    skippedException = exception.id;
}

WithoutException::~WithoutException() { skippedException = m_previous; }

} // namespace secretrules

} // namespace tessellon::core
