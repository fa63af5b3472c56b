// SPDX-License-Identifier: MIT
#include "SecretShapes.h"

#include "TessellonCore/Secrets.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace tessellon::core::secretdetail {

icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

const icu::UnicodeString& mark()
{
    static const auto& text = *new icu::UnicodeString(toUnicode(secretMark));
    return text;
}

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
        // A capital after the first letter is for a word in capitals only.
        bool lower = false, laterUpper = false;
        for (int32_t i = start; letters && i < wordEnd; ++i) {
            const char16_t c = value.charAt(i);
            letters = isUpper(c) || isLower(c) || (c == u'\'' && i > start && i + 1 < wordEnd);
            lower |= isLower(c);
            laterUpper |= i > start && isUpper(c);
        }
        if (end > start && !(letters && !(lower && laterUpper)) && !isVariableName(value, start, wordEnd))
            return false;
        start = end + 1;
    }
    return true;
}

namespace {

// A name of letters, digits and underscores that does not begin with a digit; in one case only when
// asked.
bool isIdentifier(const icu::UnicodeString& value, int32_t from, int32_t to, bool oneCase)
{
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
}

// A variable of Windows' shell ("%APPDATA%", "%db_password%"): a variable's words, not a
// generator's letters between two signs ("%vquqya%").
bool isPercentVariable(const icu::UnicodeString& value)
{
    const int32_t length = value.length();
    if (length < 3 || value.charAt(0) != u'%' || value.charAt(length - 1) != u'%' || !isVariableName(value, 1, length - 1))
        return false;
    for (int32_t i = 1; i < length - 1;) {
        const int32_t start = i;
        while (i < length - 1 && (isUpper(value.charAt(i)) || isLower(value.charAt(i))))
            ++i;
        if (i - start >= 4 && !readsAsWordAndAbbreviation(icu::UnicodeString(value, start, i - start).toLower()))
            return false;
        i = std::max(i, start + 1);
    }
    return true;
}

// Words in angle brackets ("<password>", "<Base64 of the key>", "<32-byte>"): each word in one case
// (or capitalised) with digits only at its end.
bool isWordsInAngleBrackets(const icu::UnicodeString& value)
{
    const int32_t length = value.length();
    if (length < 3 || value.charAt(0) != u'<' || value.charAt(length - 1) != u'>' || !(isUpper(value.charAt(1)) || isLower(value.charAt(1))))
        return false;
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
        words = words && (isIdentifier(value, i, letters, true) || (letters - i > 1 && isIdentifier(value, i + 1, letters, true) && !isUpper(value.charAt(i + 1)))
            || letters == i);
        if (end < length - 1)
            words = words && icu::UnicodeString(u" _-.").indexOf(value.charAt(end)) >= 0;
        i = end + 1;
    }
    return words;
}

// A shell's substitution ("`pwd`", "$(cat /run/secrets/db)"): a command of small letters, digits
// and a path's signs.
bool isShellSubstitution(const icu::UnicodeString& value)
{
    const int32_t length = value.length();
    const auto command = [&](int32_t from, int32_t to) {
        bool words = from < to && isLower(value.charAt(from));
        for (int32_t i = from; words && i < to; ++i) {
            const char16_t c = value.charAt(i);
            words = isLower(c) || isDigit(c) || icu::UnicodeString(u" ._/-").indexOf(c) >= 0;
        }
        return words;
    };
    const char16_t first = value.charAt(0);
    const char16_t last = value.charAt(length - 1);
    return length >= 3 && ((first == u'`' && last == u'`' && command(1, length - 1))
        || (length >= 4 && first == u'$' && value.charAt(1) == u'(' && last == u')' && command(2, length - 1)));
}

// Whether an operand of a template's expression names a value: a member's path ("."), a filter
// after a name, or a path whose parts are a variable's names or words in camel case ("dbPassword",
// "AppVersion"), where a capital is followed by a small letter.
bool isTemplateOperand(const icu::UnicodeString& value, int32_t at, int32_t end, bool named)
{
    const char16_t c = value.charAt(at);
    const int32_t name = at + (c == u'.' || c == u'$' ? 1 : 0);
    bool filter = named && name < end && isLower(value.charAt(name));
    for (int32_t k = name; filter && k < end; ++k)
        filter = isLower(value.charAt(k)) || isDigit(value.charAt(k));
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
    return (name == end && c == u'.') || filter || words;
}

// A template's expression ("{{ .Values.db.password | b64enc }}", "{{ vault \"secret/db\" }}"): names,
// paths of names and filters, with quoted arguments after a name; a trim mark at either end.
// Letters, digits and signs as a password mixes them make no name.
bool isTemplateExpression(const icu::UnicodeString& value)
{
    const int32_t length = value.length();
    if (length < 5 || !value.startsWith(icu::UnicodeString(u"{{")) || !value.endsWith(icu::UnicodeString(u"}}")))
        return false;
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
        expression = isTemplateOperand(value, i, end, named);
        named = true;
        i = end;
    }
    return expression && named && depth == 0 && !operandDue;
}

// One character, or a masking one repeated ("********", "xxxxxxxx", "••••").
bool isMask(const icu::UnicodeString& value)
{
    const int32_t length = value.length();
    const char16_t first = value.charAt(0);
    bool repeated = length == 1 || !isAlphanumeric(first) || first == u'x' || first == u'X';
    for (int32_t i = 1; i < length; ++i)
        repeated = repeated && value.charAt(i) == first;
    return repeated;
}

// A reference in code ("\\&Module::name", "\\$value"): a name in one case or a path of names.
bool isCodeReference(const icu::UnicodeString& value)
{
    const int32_t length = value.length();
    if (length <= 2 || value.charAt(0) != u'\\' || icu::UnicodeString(u"&$@%").indexOf(value.charAt(1)) < 0)
        return false;
    bool path = isIdentifier(value, 2, std::min(length, 3), false);
    for (int32_t i = 2; i < length; ++i)
        path = path && (isAlphanumeric(value.charAt(i)) || value.charAt(i) == u'_' || value.charAt(i) == u':');
    return path && (isIdentifier(value, 2, length, true) || value.indexOf(u"::") >= 0);
}

} // namespace

// The narrow shapes of a value that stands for a secret rather than being one, each whole: a
// variable ("$PASSWORD", "$db_pass", "${DB_PASS:-}", "%NAME%"), words in angle brackets ("<password>",
// "<Base64 of the key>"), a template ("{{ … }}"), a masked value (one character repeated:
// "********"), a shell's substitution ("`pwd`", "$(…)"), a reference in code ("\\&Module::name"). A shape a generated password meets by chance
// (one of its first character or its signs) is none: "$Tr0ub4dor3xQ", "&abX…", "(…" are secrets.
bool isPlaceholderShape(const icu::UnicodeString& value)
{
    if (value.isEmpty())
        return true;
    return isVariable(value, 0, value.length()) || isPercentVariable(value) || isWordsInAngleBrackets(value)
        || isShellSubstitution(value) || isTemplateExpression(value) || isMask(value) || isCodeReference(value);
}

// A format's directives among signs ("%s", "%lu", "%d\\n", "'%s:%s'", "%(name)s"): what a
// program fills in later. What lies between directives is a format's own short text: quotes,
// brackets and separators, never a run of signs as a generated password has.
bool isFormatDirectives(const icu::UnicodeString& value)
{
    static const icu::UnicodeString literal(u":,;'\"/-.[](){}<>=|@#_");
    bool directive = false;
    int gap = 0;
    for (int32_t i = 0; i < value.length();) {
        const char16_t c = value.charAt(i);
        if (c == u'\\' && i + 1 < value.length() && isLower(value.charAt(i + 1))) {
            i += 2;
            gap = 0;
            continue;
        }
        if (c != u'%') {
            // A blank parts the format's words, and text in another script is its message's.
            if (c == u' ' || c > 0x7f) {
                gap = c == u' ' ? 0 : gap;
                ++i;
                continue;
            }
            if (literal.indexOf(c) < 0 || ++gap > 4)
                return false;
            ++i;
            continue;
        }
        gap = 0;
        ++i;
        // A mapping key is a name ("%(asctime)s"); anything else in parentheses is no directive.
        if (i < value.length() && value.charAt(i) == u'(') {
            const int32_t start = ++i;
            while (i < value.length() && (isAlphanumeric(value.charAt(i)) || value.charAt(i) == u'_'))
                ++i;
            if (i == start || i >= value.length() || value.charAt(i) != u')' || isDigit(value.charAt(start)))
                return false;
            ++i;
        }
        while (i < value.length() && icu::UnicodeString(u"0123456789$#-+ .*").indexOf(value.charAt(i)) >= 0)
            ++i;
        while (i < value.length() && icu::UnicodeString(u"hlLqjzt").indexOf(value.charAt(i)) >= 0)
            ++i;
        if (i >= value.length() || icu::UnicodeString(u"diouxXeEfFgGcCspSaAr").indexOf(value.charAt(i)) < 0)
            return false;
        directive = true;
        ++i;
    }
    return directive;
}

// A value that stands for a secret rather than being one: a placeholder's shape (above), the
// mark, a word that names what goes there ("PASSWORD", "your_api_key"), or a value of no kind
// ("null", "none"). Strict, for the values the defined patterns name: signs alone are a value too.
bool isPlaceholder(const icu::UnicodeString& value, bool strict)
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
        // An escape of a line's end, or of a closing quote or backtick (markdown's code span in a
        // template: "\\`npm token create\\`,").
        const bool escape = last >= 1 && value.charAt(last - 1) == u'\\' && (c == u'n' || c == u't' || c == u'r' || c == u'`' || c == u'"' || c == u'\'');
        trimmed = escape || icu::UnicodeString(u",;).\"'`").indexOf(c) >= 0;
        if (trimmed)
            value.truncate(escape ? last - 1 : last);
    }
    return value;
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
    u"ctx", u"cfg", u"cmd", u"fmt", u"img", u"tmp", u"rgb", u"bgr", u"xml", u"smtp", u"http", u"https", u"sftp", u"ssh", u"ssl", u"tls",
    u"jwt", u"pgp", u"gpg", u"sql", u"dns", u"tcp", u"mqtt", u"pwd", u"kms", u"gcp"};

bool isShortenedWord(const icu::UnicodeString& lower) { return isOneOf(lower, shortenedWords); }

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
        // A sign is no part of a piece; it would also stop the word reading below from moving on.
        if (!isDigit(c) && !isUpper(c) && !isLower(c))
            return false;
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
    // A scheme of schemes ("jdbc:postgresql") is written in small letters; capitals among colons
    // are a generator's ("Ka:wPGTjz:w").
    bool chained = false, capitals = false;
    for (int32_t i = 0; i < scheme; ++i) {
        chained = chained || value.charAt(i) == u':';
        capitals = capitals || isUpper(value.charAt(i));
    }
    const bool address = scheme > 1 && (isUpper(value.charAt(0)) || isLower(value.charAt(0))) && !(chained && capitals)
        && value.compare(scheme, 3, icu::UnicodeString(u"://")) == 0;
    return isPort(value) || address || value.startsWith(u"~/") || (value.charAt(0) == u'/' && !looksLikeEncodedKey(value));
}

} // namespace tessellon::core::secretdetail
