// SPDX-License-Identifier: MIT
#include "SecretShapes.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tessellon::core::secretdetail {

namespace {
bool namesReadAsWords(const icu::UnicodeString& text);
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
// values hold digits, or letters that read as no word ("rsJTMVB.mVNPk"); these names do not.
bool isIdentifierPath(const icu::UnicodeString& value)
{
    if (!namesReadAsWords(value))
        return false;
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
        if (!lettersReadAsAWord(value, start, at))
            return true;
    }
    return false;
}

// Whether letters read as one word: a vowel, never five consonants in a row, and every pair of
// letters one that words hold.
bool lettersReadAsAWord(const icu::UnicodeString& value, int32_t start, int32_t end)
{
    bool vowel = false;
    int consonants = 0;
    for (int32_t k = start; k < end; ++k) {
        const bool isVowelHere = isVowel(value.charAt(k));
        vowel = vowel || isVowelHere;
        consonants = isVowelHere ? 0 : consonants + 1;
        if (consonants >= 5 || (k > start && !isWordLetterPair(value.charAt(k - 1), value.charAt(k))))
            return false;
    }
    return vowel;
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

// Whether small letters read as a word, perhaps joined to an abbreviation code writes ("mysql",
// "postgresql", "sqlserver").
bool readsAsWordAndAbbreviation(const icu::UnicodeString& letters)
{
    if (lettersReadAsAWord(letters, 0, letters.length()))
        return true;
    for (int32_t cut = 1; cut < letters.length(); ++cut) {
        const icu::UnicodeString head(letters, 0, cut), tail(letters, cut);
        const auto reads = [](const icu::UnicodeString& part) {
            return part.length() <= 2 ? std::any_of(part.getBuffer(), part.getBuffer() + part.length(), isVowel)
                                      : lettersReadAsAWord(part, 0, part.length());
        };
        if ((isShortenedWord(head) && reads(tail)) || (isShortenedWord(tail) && reads(head)))
            return true;
    }
    return false;
}

// Whether a piece of Latin capitals is longer than most acronyms and reads as no word ("F_MQHTB"):
// a generator's, where a constant's or a placeholder's pieces are words ("DEFAULT_PASSWORD",
// "GL_RGBA", "PASSWD"), acronyms or a mask of one letter ("XXXXXXXX").
bool holdsCapitalsOfNoWord(const icu::UnicodeString& value)
{
    for (int32_t i = 0; i < value.length();) {
        const int32_t start = i;
        bool oneLetter = true;
        while (i < value.length() && isUpper(value.charAt(i))) {
            oneLetter = oneLetter && value.charAt(i) == value.charAt(start);
            ++i;
        }
        // An acronym's secure or plural form has five ("HTTPS", "LDAPS").
        const bool acronym = i - start == 5 && value.charAt(i - 1) == u'S';
        if (i - start >= 5 && !oneLetter && !acronym && (i == value.length() || !isLower(value.charAt(i)))
            && !readsAsWordAndAbbreviation(icu::UnicodeString(value, start, i - start).toLower()))
            return true;
        i = std::max(i, start + 1);
    }
    return false;
}

// Whether capitals before digits are no constant's name ("GXB7605"). A constant names a width or
// a standard: a word before its digits ("SHA256", "ISO8601", "INT64"), one or two letters
// ("X509", "CP1252") or any capitals before a width ("RGBA32", "PKCS8"). Other capitals, or one or
// two before five digits or more, are a generator's.
bool holdsCapitalsAndDigitsOfNoName(const icu::UnicodeString& value)
{
    const auto isWidth = [](const icu::UnicodeString& digits) {
        for (const char16_t* width : {u"8", u"16", u"24", u"32", u"48", u"64", u"128", u"256", u"384", u"512", u"1024", u"2048", u"4096"}) {
            if (digits == width)
                return true;
        }
        return false;
    };
    for (int32_t i = 0; i < value.length();) {
        const int32_t start = i;
        while (i < value.length() && isUpper(value.charAt(i)))
            ++i;
        const int32_t capitals = i;
        // The digits perhaps after an underscore ("KZW_3391").
        while (i > start && i < value.length() && value.charAt(i) == u'_')
            ++i;
        const int32_t digitsStart = i;
        while (i < value.length() && isDigit(value.charAt(i)))
            ++i;
        const bool piece = capitals > start && i > digitsStart && (start == 0 || !isAlphanumeric(value.charAt(start - 1)))
            && (i == value.length() || !isAlphanumeric(value.charAt(i)));
        if (piece) {
            const icu::UnicodeString letters = icu::UnicodeString(value, start, capitals - start).toLower();
            const int32_t digits = i - digitsStart;
            if (capitals - start <= 2 ? digits >= 5
                                      : !isWidth(icu::UnicodeString(value, digitsStart, digits)) && !lettersReadAsAWord(letters, 0, letters.length()))
                return true;
        }
        i = std::max(i, start + 1);
    }
    return false;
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
    if (next == u'(' || next == u'[' || memberName || (path && namesReadAsWords(value)))
        return true;
    return underscore && !digit && readsAsWords(value, 0, value.length()) && !holdsCapitalsOfNoWord(value);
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
    return (value.length() <= 2 || isUpper(value.charAt(0)) || inList || listed) && !holdsCapitalsOfNoWord(value);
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
// Its names read as words: a password may hold the name's own letters ("tG.zPWd" after "pwd").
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
    return folded(icu::UnicodeString(part, at)) == word && (qualified || word.endsWith(icu::UnicodeString(u"key")))
        && namesReadAsWords(value);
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

namespace {

// What code's tokens make of a text: names, numbers, closed strings and operators, brackets closed
// in order, no two operands without an operator between them (a string's prefix, "r'…'", aside).
// A bracket or a string left open at the end makes it unfinished, as a line of code that goes on.
enum class CodeRun { code, unfinished, notCode };

bool isStringPrefix(std::u16string_view name)
{
    static constexpr std::u16string_view prefixes[] = {u"r", u"b", u"f", u"u", u"rb", u"br", u"fr", u"rf", u"R", u"B", u"F", u"U",
        u"L", u"u8", u"q", u"qq", u"qw", u"qr"};
    return std::find(std::begin(prefixes), std::end(prefixes), name) != std::end(prefixes);
}

bool isOneOfSigns(char16_t c, std::u16string_view signs)
{
    return signs.find(c) != std::u16string_view::npos;
}

CodeRun scanCode(const icu::UnicodeString& whole, bool lineEnds)
{
    // Read through a view: the scan runs for every candidate on a line and makes no copies.
    const std::u16string_view text(whole.getBuffer(), std::size_t(whole.length()));
    std::vector<char16_t> open;
    bool operand = false;
    bool closedTrailing = false;
    bool lastString = false;
    std::u16string_view lastName;
    const int32_t length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        const char16_t c = text[std::size_t(i)];
        if (isBlank(c)) {
            // Words apart are a keyword and its operand ("if x", "or ''", "await f()"), and past a
            // blank the statement goes on ("f(a) -> int:").
            operand = false;
            closedTrailing = false;
            ++i;
            continue;
        }
        // Past a closing bracket that closed nothing here, only what ends an outer statement follows.
        if (closedTrailing && !isOneOfSigns(c, u")]};,:"))
            return CodeRun::notCode;
        if (isIdentifierStart(c) || c == u'$' || isDigit(c)) {
            if (operand)
                return CodeRun::notCode;
            const int32_t start = i;
            while (i < length && (isAlphanumeric(text[std::size_t(i)]) || text[std::size_t(i)] == u'_' || text[std::size_t(i)] == u'$'
                       || (isDigit(c) && text[std::size_t(i)] == u'.')))
                ++i;
            // A word's apostrophe in prose ("backup's home", "don't").
            if (i + 1 < length && text[std::size_t(i)] == u'\'' && isLower(text[std::size_t(i + 1)])) {
                int32_t end = i + 1;
                while (end < length && isLower(text[std::size_t(end)]))
                    ++end;
                const std::u16string_view ending = text.substr(std::size_t(i + 1), std::size_t(end - i - 1));
                static constexpr std::u16string_view endings[] = {u"s", u"t", u"d", u"ll", u"re", u"ve", u"m"};
                if ((end == length || isBlank(text[std::size_t(std::size_t(end))])) && std::find(std::begin(endings), std::end(endings), ending) != std::end(endings))
                    i = end;
            }
            lastName = text.substr(std::size_t(start), std::size_t(i - start));
            operand = true;
            lastString = false;
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            // A string's prefix ("r'…'") or strings side by side, as in a triple quote.
            if (operand && !isStringPrefix(lastName) && !lastString)
                return CodeRun::notCode;
            int32_t end = i + 1;
            while (end < length && text[std::size_t(end)] != c)
                end += text[std::size_t(end)] == u'\\' ? 2 : 1;
            if (end >= length) {
                // Only a triple quote or a template goes on past its line.
                const bool triple = i + 2 < length && text[std::size_t(i + 1)] == c && text[std::size_t(i + 2)] == c;
                const bool tripleEnd = lastString && i >= 2 && text[std::size_t(i - 1)] == c && text[std::size_t(i - 2)] == c;
                return c == u'`' || triple || tripleEnd || !lineEnds ? CodeRun::unfinished : CodeRun::notCode;
            }
            i = end + 1;
            operand = true;
            lastString = true;
            lastName = {};
            continue;
        }
        lastName = {};
        lastString = false;
        // A class's private member ("this.#field").
        if (c == u'#' && i > 0 && text[std::size_t(i - 1)] == u'.' && i + 1 < length && isIdentifierStart(text[std::size_t(i + 1)])) {
            ++i;
            continue;
        }
        if (c == u'(' || c == u'[' || c == u'{') {
            open.push_back(c == u'(' ? u')' : c == u'[' ? u']' : u'}');
            operand = false;
            ++i;
            continue;
        }
        if (c == u')' || c == u']' || c == u'}') {
            if (open.empty())
                closedTrailing = true;
            else if (open.back() != c)
                return CodeRun::notCode;
            else
                open.pop_back();
            // A cast or a call's result goes on as an operand ("(char*)buf", "f()[0]").
            operand = false;
            ++i;
            continue;
        }
        if (!isOneOfSigns(c, u".,;:?!=<>+-*/%&|"))
            return CodeRun::notCode;
        operand = false;
        ++i;
    }
    return open.empty() ? CodeRun::code : CodeRun::unfinished;
}

// Every name of three or more letters and digits outside its strings reads as words, as code's
// names do ("encode", "create_access_token", "EOF"); a generator's pieces ("OZhcky") do not.
// Letters in one case beside digits, a run of three or more of them holding a pair no word holds
// ("gvxx4k5"): a generator's, where a name's ("sha256sum", "pkcs11") are words or abbreviations.
bool holdsLettersOfNoWordBesideDigits(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    bool digit = false, upper = false, lower = false;
    for (int32_t k = start; k < end; ++k) {
        digit = digit || isDigit(text.charAt(k));
        upper = upper || isUpper(text.charAt(k));
        lower = lower || isLower(text.charAt(k));
    }
    if (!digit || (upper && lower))
        return false;
    for (int32_t k = start; k < end;) {
        const int32_t run = k;
        while (k < end && !isDigit(text.charAt(k)))
            ++k;
        for (int32_t pair = run + 1; k - run >= 3 && pair < k; ++pair) {
            if (!isWordLetterPair(text.charAt(pair - 1), text.charAt(pair)))
                return true;
        }
        while (k < end && isDigit(text.charAt(k)))
            ++k;
    }
    return false;
}

// Digits set twice between letters, no three letters together ("R0ZG1i", "a1b2c3"): a generator's
// mixture, where a name numbers a word ("utf8to16", "i18n", "x86_64") once.
bool holdsDigitsAmongShortLetters(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int innerDigitRuns = 0;
    int32_t letters = 0;
    for (int32_t k = start; k < end; ++k) {
        const char16_t c = text.charAt(k);
        if (!isDigit(c)) {
            if (++letters >= 3)
                return false;
            continue;
        }
        innerDigitRuns += k > start && !isDigit(text.charAt(k - 1)) && [&] {
            int32_t after = k;
            while (after < end && isDigit(text.charAt(after)))
                ++after;
            return after < end;
        }();
        letters = 0;
    }
    return innerDigitRuns >= 2;
}

bool namesReadAsWords(const icu::UnicodeString& text)
{
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
        const char16_t c = text.charAt(i);
        if (c == u'"' || c == u'\'' || c == u'`') {
            int32_t end = i + 1;
            while (end < length && text.charAt(end) != c)
                end += text.charAt(end) == u'\\' ? 2 : 1;
            i = end + 1;
            continue;
        }
        if (!isAlphanumeric(c)) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < length && isAlphanumeric(text.charAt(i)))
            ++i;
        if (i - start >= 3 && (holdsLettersOfNoWordBesideDigits(text, start, i) || holdsDigitsAmongShortLetters(text, start, i)))
            return false;
        if (i - start >= 3 && !pieceReadsAsWords(text, start, i)) {
            // A standard's number inside a name ("Ed25519PrivateKey"): a generator seldom makes three
            // digits in a row, and the letters around them still read as words.
            icu::UnicodeString letters;
            for (int32_t k = start; k < i;) {
                int32_t digits = k;
                while (digits < i && isDigit(text.charAt(digits)))
                    ++digits;
                if (digits - k >= 3) {
                    k = digits;
                    continue;
                }
                letters.append(text, k, std::max(digits, k + 1) - k);
                k = std::max(digits, k + 1);
            }
            if (letters.length() == i - start || (letters.length() >= 3 && !pieceReadsAsWords(letters, 0, letters.length())))
                return false;
        }
    }
    return true;
}

} // namespace

// A value run up to a blank that is code, not a password with code's signs in it: its tokens are
// code's and its names read as words, and brackets or a string it leaves open are left open by the
// rest of its line too, or closed there ("f(a, b)", "{{ vault_password }}", a call going on to the
// next line). "{OZhcky.Aeq" and "S3&;A%m~t;" are no code.
bool readsAsCodeRun(const icu::UnicodeString& run, const icu::UnicodeString& rest, bool restEndsLine)
{
    bool restShown = false;
    for (int32_t i = 0; i < rest.length() && !restShown; ++i)
        restShown = !isBlank(rest.charAt(i));
    switch (scanCode(run, !restShown && restEndsLine)) {
    case CodeRun::code: return namesReadAsWords(run);
    case CodeRun::notCode: return false;
    case CodeRun::unfinished: {
        if (!namesReadAsWords(run))
            return false;
        // Left open at the line's end, code ends with what goes on to the next line: a bracket
        // opened, a comma, a string going on. An operator glued to the end of a run ("wigN?") is
        // no statement's: code that goes on past a line writes a blank before it.
        if (!restShown)
            return !restEndsLine || icu::UnicodeString(u"([{,.\\\"'`").indexOf(run.charAt(run.length() - 1)) >= 0;
        return scanCode(run + rest, restEndsLine) != CodeRun::notCode;
    }
    }
    return false;
}

} // namespace tessellon::core::secretdetail
