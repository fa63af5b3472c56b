// SPDX-License-Identifier: MIT
#include "SecretExceptions.h"

#include "SecretLines.h"
#include "SecretShapes.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tessellon::core::secretdetail {

// The exception a test has this thread pass over (see secretrules::WithoutException).
thread_local const void* skippedException = nullptr;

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

int32_t secretWordEnd(const icu::UnicodeString& lowerName)
{
    int32_t wordEnd = -1;
    for (const char16_t* word : secretWords) {
        const icu::UnicodeString text(word);
        for (int32_t at = lowerName.indexOf(text); at >= 0; at = lowerName.indexOf(text, at + 1))
            wordEnd = std::max(wordEnd, at + text.length());
    }
    return wordEnd;
}

// The value of an assignment to a name of a secret in any case, unquoted: what its first
// exceptions look at, before the name is read.
struct NamedValue {
    const Found& found;
    icu::UnicodeString value;

    explicit NamedValue(const Found& match)
        : found(match)
        , value(unquoted(match.secret()))
    {
    }
};

// A tag that opens where the value ends: unquoted, and closed by the value or followed by an
// attribute ("<span class=…"). A password ending in ".<ax" at its line's end or its quote opens none.
bool opensTag(const NamedValue& m)
{
    if (!isTagStart(m.value) || m.found.secret() != m.value)
        return false;
    if (m.value.endsWith(icu::UnicodeString(u">")))
        return true;
    const icu::UnicodeString after = m.found.after();
    int32_t i = 0;
    while (i < after.length() && isBlank(after.charAt(i)))
        ++i;
    if (i == 0)
        return false;
    const int32_t name = i;
    while (i < after.length() && (isLower(after.charAt(i)) || after.charAt(i) == u'-'))
        ++i;
    return i > name && i < after.length() && (after.charAt(i) == u'=' || after.charAt(i) == u'>');
}

constexpr RuleException<NamedValue> namedValueExceptions[] = {
    {"placeholder", [](const NamedValue& m) { return isPlaceholder(m.value); },
        "A variable, a template, words naming what goes there, a value of no kind: it stands for the secret.",
        "password=$PASSWORD"},
    {"path-or-address", [](const NamedValue& m) { return isPathOrAddress(m.value); },
        "A path or an address says where the secret is kept.", "aws_secret_access_key=/etc/aws/secret"},
    {"colour", [](const NamedValue& m) { return isColour(m.value); },
        "A colour in hexadecimal: a style's entry for a kind of token.", "        Token:              '#ffffff',"},
    {"markup-tag", opensTag,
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
        wordEnd = secretWordEnd(lowerName);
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

// How often letters and digits, or a small letter and a capital, take turns in the value, which
// holds only letters and digits, of both kinds (-1 otherwise).
int turnsOfLettersAndDigits(const icu::UnicodeString& value)
{
    int letters = 0, digits = 0, turns = 0;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        if (!isAlphanumeric(c))
            return -1;
        letters += !isDigit(c);
        digits += isDigit(c);
        if (i > 0) {
            const char16_t before = value.charAt(i - 1);
            turns += isDigit(before) != isDigit(c) || (isLower(before) && isUpper(c));
        }
    }
    return letters >= 2 && digits >= 1 ? turns : -1;
}

// After a password's word and one blank: a value of two capitals, two small letters and a digit or
// more ("soQFELuxCu25", "URJIji91") is generated, though its pieces may read as words.
bool isMixedAfterABlank(const icu::UnicodeString& value)
{
    if (value.length() < 8 || value.length() > 64 || turnsOfLettersAndDigits(value) < 0)
        return false;
    int upper = 0, lower = 0;
    for (int32_t i = 0; i < value.length(); ++i) {
        upper += isUpper(value.charAt(i));
        lower += isLower(value.charAt(i));
    }
    return upper >= 2 && lower >= 2;
}

// After a password's name and its colon, the one word of the line: letters and digits
// ("hunterj452yh91") are a password's, whatever words stand before the name (a window's title).
bool isLoneValueOfLettersAndDigits(const NamedAssignment& m);
bool isMessageId(const NamedAssignment& m);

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
    {"account-database", [](const NamedAssignment& m) {
         // The name service's sources, not any value after "passwd:" (a password in YAML).
         static const char16_t* const sources[] = {u"files", u"systemd", u"compat", u"db", u"nis", u"nisplus", u"ldap", u"sss",
             u"winbind", u"hesiod", u"extrausers", u"altfiles", u"cache", u"mymachines", u"usrfiles"};
         return !m.equals && m.colon && !m.quotedName && !m.quotedValue && m.lowerName == u"passwd"
             && (isOneOf(m.bare, sources) || m.bare.startsWith(icu::UnicodeString(u"["))); },
        "\"passwd:\" names the account database of the name service's configuration, before its sources.",
        "passwd:         files systemd"},
    {"blank-in-a-sentence", [](const NamedAssignment& m) {
         return !m.equals && !m.colon && !m.generated() && !(m.assignment.indexOf(u'\t') >= 0 && isNamePosition(m.found.before()))
             && !(m.assignment.endsWith(icu::UnicodeString(u" ")) && m.wordEnd == m.lowerName.length() && isMixedAfterABlank(m.bare)); },
        "A name and a blank without a sign or a table's tab: words of a sentence, where only a value that looks generated is a secret.",
        "password hunter2"},
    {"label-in-prose", [](const NamedAssignment& m) {
         return !m.equals && !m.quotedName && !m.generated() && (!isNamePosition(m.found.before()) || m.valueStartsProse())
             && !isLoneValueOfLettersAndDigits(m); },
        "A name and a colon inside a sentence, or before prose: only a value that looks generated is a secret there.",
        "Password: at least 12 characters"},
    {"message-id", [](const NamedAssignment& m) { return isMessageId(m); },
        "A translation's message: an identifier of words that goes on past the secret's word, or one of joined words before a "
        "text of several words, at the line's start, then \" = \" and the text.",
        "login-item-copied-password-button-text = Kiloko!"},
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
         // Not in a statement of code (before its semicolon, or after a sign with a blank before
         // it), where no manual's placeholder stands: a generator's capitals there are the value.
         const bool code = m.found.next() == u';' || contains(m.assignment, u" =");
         return capitalsOnly && nameHasLower && !(code && holdsCapitalsOfNoWord(m.value)); },
        "Capitals in any script after a name in small letters: a manual's placeholder (\"--secret-file=FILE\").",
        "--password=HASŁO            ustawia HASŁO"},
};

bool isLoneValueOfLettersAndDigits(const NamedAssignment& m)
{
    if (!m.colon || m.quotedValue || m.bare.length() < 6 || m.wordEnd != m.lowerName.length())
        return false;
    // Nothing but blanks after it on the line.
    const icu::UnicodeString after = m.found.after();
    for (int32_t i = 0; i < after.length(); ++i) {
        if (!isBlank(after.charAt(i)) && after.charAt(i) != u'\r')
            return false;
    }
    return turnsOfLettersAndDigits(m.bare) >= 1;
}

// A translation's line, Fluent's or a .properties file's: "some-password-message-id = Text",
// "PromptPassword3 = Password required - %S". The identifier starts the line and a blank stands on
// both sides of its sign; one of words in small letters joined by hyphens goes on past the
// secret's word, and one of joined words holds a text of several words. A generated value is no
// text.
bool isMessageId(const NamedAssignment& m)
{
    if (!m.equals || m.quotedName || m.quotedValue || !m.assignment.endsWith(icu::UnicodeString(u" = "))
        || m.assignment.length() != m.name.length() + 3 || m.generated())
        return false;
    // A text is words: a word of letters and digits ("hunter2"), or one word alone in small letters
    // ("hunter"), is a password's.
    const icu::UnicodeString word = firstWord(m.bare);
    const icu::UnicodeString rest = m.found.after();
    const bool alone = word.length() == m.bare.length() && !(rest.length() >= 2 && isBlank(rest.charAt(0)) && u_isalpha(rest.char32At(1)));
    if (word.isEmpty() || turnsOfLettersAndDigits(word) >= 0 || (alone && u_islower(word.char32At(0))))
        return false;
    // Blanks before it, and the quote of a string that holds the line.
    const icu::UnicodeString before = m.found.before();
    for (int32_t i = 0; i < before.length(); ++i) {
        const bool quote = i == before.length() - 1 && (before.charAt(i) == u'"' || before.charAt(i) == u'\'');
        if (!isBlank(before.charAt(i)) && !quote)
            return false;
    }
    int hyphens = 0;
    bool smallWords = true;
    for (int32_t i = 0; i < m.name.length(); ++i) {
        const char16_t c = m.name.charAt(i);
        hyphens += c == u'-';
        smallWords = smallWords && (isLower(c) || isDigit(c) || (c == u'-' && i > 0 && m.name.charAt(i - 1) != u'-'));
    }
    if (smallWords && hyphens >= 2 && m.wordEnd >= 0 && m.wordEnd < m.lowerName.length() && m.lowerName.charAt(m.wordEnd) == u'-')
        return true;
    // Joined words ("PromptPassword3", "useASecurelyGeneratedPassword") before several words: a
    // blank after the value, then a letter.
    bool joined = false;
    for (int32_t i = 1; i < m.name.length() && !joined; ++i)
        joined = isUpper(m.name.charAt(i)) && isLower(m.name.charAt(i - 1));
    const icu::UnicodeString after = m.found.after();
    return joined && after.length() >= 2 && isBlank(after.charAt(0)) && u_isalpha(after.char32At(1));
}

// Words that code's names and paths are made of around a secret ("config.db.password",
// "get_password_from_vault", "os.environ.get"): a passphrase holds none of them.
bool isWordOfCode(const icu::UnicodeString& word)
{
    static const char16_t* const words[] = {u"password", u"passwd", u"passphrase", u"pass", u"pwd", u"secret", u"secrets", u"token",
        u"key", u"keys", u"config", u"conf", u"cfg", u"settings", u"setting", u"env", u"environ", u"environment", u"get", u"set",
        u"db", u"database", u"default", u"admin", u"user", u"username", u"vault", u"from", u"self", u"this", u"args", u"opts",
        u"options", u"option", u"os", u"process", u"request", u"form", u"value", u"values", u"app", u"auth", u"data", u"params",
        u"param", u"input", u"new", u"old", u"hash", u"hashed", u"encrypted", u"field", u"fields", u"my", u"none", u"null",
        u"true", u"false", u"str", u"string", u"var", u"val", u"client", u"server", u"credentials", u"credential", u"login",
        u"account", u"test", u"dev", u"prod", u"spring", u"datasource", u"store", u"file", u"path", u"api", u"http", u"https",
        u"www", u"com", u"org", u"net", u"example", u"localhost", u"text", u"prompt", u"type", u"object", u"json", u"yaml",
        u"class", u"method", u"call", u"return", u"result", u"response", u"ctx", u"context", u"state", u"props", u"model",
        u"profile", u"session", u"cache", u"temp", u"tmp", u"info", u"util", u"utils", u"helper", u"lib", u"core", u"common",
        u"base", u"main", u"module", u"instance", u"current", u"generate", u"generated", u"random", u"read", u"load", u"fetch",
        u"lookup", u"find", u"create", u"update", u"reset", u"check", u"verify", u"validate", u"encode", u"decode", u"encrypt",
        u"decrypt", u"parse", u"format", u"secure", u"private", u"public", u"local", u"remote", u"global", u"static", u"master",
        u"root", u"service", u"system", u"internal", u"external", u"len", u"length", u"size", u"name", u"id", u"the", u"and"};
    return isOneOf(word, words);
}

// A passphrase of three to eight words joined by one sign ("castle.summer.falcon.tiger",
// "orange_violet_sunflower", "correct-horse-battery-staple"), the kind of password advice
// recommends: each word of three to twelve small letters that reads as a word, none of them
// a word of code's names.
bool isPassphrase(const icu::UnicodeString& value)
{
    if (value.length() < 11 || value.length() > 100)
        return false;
    char16_t sign = 0;
    int words = 0;
    for (int32_t i = 0; i <= value.length();) {
        const int32_t start = i;
        while (i < value.length() && isLower(value.charAt(i)))
            ++i;
        if (i - start < 3 || i - start > 12 || !lettersReadAsAWord(value, start, i) || isWordOfCode(icu::UnicodeString(value, start, i - start)))
            return false;
        ++words;
        if (i == value.length())
            break;
        const char16_t c = value.charAt(i);
        if ((c != u'.' && c != u'_' && c != u'-') || (sign != 0 && c != sign))
            return false;
        sign = c;
        ++i;
    }
    return words >= 3 && words <= 8;
}

// Whether the folded name ends in a password's word ("db_password", "spring.datasource.password",
// "client_secret").
bool endsInPasswordWord(const icu::UnicodeString& lowerName)
{
    for (const char16_t* word : {u"password", u"passwd", u"passphrase", u"pwd", u"pass", u"secret"}) {
        if (lowerName.endsWith(icu::UnicodeString(word)))
            return true;
    }
    return false;
}

// A word after a scheme's: prose about the scheme ("Bearer tokens expire"), never a credential.
bool isWordAfterScheme(const icu::UnicodeString& value)
{
    bool letters = !value.isEmpty(), innerCapital = false, lower = false;
    for (int32_t i = 0; letters && i < value.length(); ++i) {
        letters = isLower(value.charAt(i)) || isUpper(value.charAt(i));
        innerCapital = innerCapital || (i > 0 && isUpper(value.charAt(i)));
        lower = lower || isLower(value.charAt(i));
    }
    return letters && !(innerCapital && lower);
}

// Whether an authorization scheme's word stands between the name and the value ("AuthToken =
// Bearer …", "the token Bearer …"): the last word of what the match keeps, after the name's sign
// and blanks, or after blanks alone when the word is no secret's name itself ("Access token\t…").
bool endsInScheme(const icu::UnicodeString& assignment)
{
    int32_t end = assignment.length();
    while (end > 0 && isBlank(assignment.charAt(end - 1)))
        --end;
    int32_t start = end;
    while (start > 0 && (isLower(assignment.charAt(start - 1)) || isUpper(assignment.charAt(start - 1))))
        --start;
    int32_t sign = start;
    while (sign > 0 && isBlank(assignment.charAt(sign - 1)))
        --sign;
    if (start == end || sign == start || sign == 0)
        return false;
    static const char16_t* const schemes[] = {u"bearer", u"basic", u"token", u"digest", u"negotiate"};
    const icu::UnicodeString word = folded(icu::UnicodeString(assignment, start, end - start));
    const bool afterSign = icu::UnicodeString(u":=>").indexOf(assignment.charAt(sign - 1)) >= 0;
    return isOneOf(word, schemes) && (afterSign || word != u"token");
}

// A value after a scheme's word is a credential: only a placeholder or prose stays. The rules'
// patterns pass over the word only before eight characters or more, as long as tokens are ("Token
// PKCS#11 …" in a message is judged as any value is).
bool isCredentialAfterScheme(const Found& found)
{
    return !isPlaceholder(unquoted(found.secret())) && !isWordAfterScheme(bareValue(found.secret()));
}

bool followsScheme(const Found& found) { return endsInScheme(found.kept()); }

// An assignment to a name of a secret in any case: taken unless an exception keeps it. A
// passphrase of words after a password's own name is taken before any exception reads it as
// code's names. After an authorization scheme's word the value is a credential whatever the name
// says (a translation's message id, a name about the secret): only a placeholder or prose stays.
bool isNamedSecret(const Found& found)
{
    if (followsScheme(found))
        return isCredentialAfterScheme(found);
    NamedValue value(found);
    if (isPassphrase(bareValue(found.secret()))) {
        NamedAssignment assignment(found, std::move(value));
        return endsInPasswordWord(assignment.lowerName) || takenUnlessKept(namedSecretExceptions, assignment);
    }
    return takenUnlessKept(namedValueExceptions, value) && takenUnlessKept(namedSecretExceptions, NamedAssignment(found, std::move(value)));
}

// A value after a name of a secret and its sign that the name's rule reads only in part, or not at
// all, for the signs of code in it ("password={OZhcky.Aeq", "pwd=S3&;A%m~t"): the run up to the
// blank goes unless it reads as code. What the name says (a name about the secret, a word that goes
// on, a string that ends at the sign) and placeholders still keep it.
bool isNamedSecretRun(const Found& found)
{
    static const icu::UnicodeString codeSigns(u"\"',;&()[]{}");
    const icu::UnicodeString run = found.secret();
    // What the run must show before its line is read, cheap tests first: every name and sign met
    // on a line comes here.
    const bool afterMark = run.startsWith(mark());
    // Marks that touch are one secret, as the redaction joins them: the text after them reads as
    // it reads after one mark.
    int32_t marked = 0;
    while (run.compare(marked, mark().length(), mark()) == 0)
        marked += mark().length();
    if (afterMark) {
        // The name's rule took the run's start and stopped at a sign of code: the rest goes with
        // it unless it is code after a value ("[secret],", "[secret]);"). Another rule's mark (an
        // address's password before its "@host") ends a value of its own.
        if (run.length() == marked || codeSigns.indexOf(run.charAt(marked)) < 0 || run.indexOf(mark(), marked) >= 0)
            return false;
    } else {
        // Signs only at its end (a value, then "," or ");"): the name's rule read the whole value.
        int32_t valueEnd = run.length();
        while (valueEnd > 0 && icu::UnicodeString(u",;)]}").indexOf(run.charAt(valueEnd - 1)) >= 0)
            --valueEnd;
        bool cut = false;
        for (int32_t i = 0; i < valueEnd && !cut; ++i)
            cut = codeSigns.indexOf(run.charAt(i)) >= 0;
        bool letterOrDigit = false;
        for (int32_t i = 0; i < run.length() && !letterOrDigit; ++i)
            letterOrDigit = u_isalnum(run.charAt(i));
        if (!cut || !letterOrDigit || run.indexOf(mark()) >= 0)
            return false;
    }
    // The line around the run, far enough for a statement of code, not so far that many runs on one
    // long line cost more than its length a few times.
    constexpr int32_t reach = 160;
    const icu::UnicodeString& text = found.text;
    const int32_t from = std::max(0, found.start - reach);
    const int32_t lineStart = std::max(from, text.lastIndexOf(u'\n', from, found.start - from) + 1);
    const int32_t to = std::min(text.length(), found.end + reach);
    const int32_t lineEnd = text.indexOf(u'\n', found.end, to - found.end);
    // A name inside a string ("'oauth_token=…&…'"): the string's quote ends its value, which the
    // name's rule read.
    for (const char16_t quote : {u'"', u'\'', u'`'}) {
        int quotes = 0;
        for (int32_t i = lineStart; i < found.start; ++i)
            quotes += text.charAt(i) == quote && (i == lineStart || text.charAt(i - 1) != u'\\');
        if (quotes % 2 == 1)
            return false;
    }
    const icu::UnicodeString rest(text, found.end, (lineEnd < 0 ? to : lineEnd) - found.end);
    // A line going on past the reach is not known to end: what is open there may close later.
    const bool restEndsLine = lineEnd >= 0 || to == text.length();
    if (readsAsCodeRun(afterMark ? icu::UnicodeString(run, marked) : run, rest, restEndsLine))
        return false;
    const auto kept = [&](const NamedAssignment& assignment, bool nameOnly) {
        static constexpr std::string_view byName[] = {"word-goes-on", "about-the-secret", "account-database"};
        static constexpr std::string_view byValue[] = {"string-closed-after-the-sign", "prose-after-a-sign", "label-in-prose",
            "expression-before-an-operator", "name-again", "message-id"};
        return std::any_of(std::begin(namedSecretExceptions), std::end(namedSecretExceptions), [&](const auto& exception) {
            const std::string_view name(exception.name);
            const bool consulted = std::find(std::begin(byName), std::end(byName), name) != std::end(byName)
                || (!nameOnly && std::find(std::begin(byValue), std::end(byValue), name) != std::end(byValue));
            return consulted && &exception != skippedException && exception.holds(assignment);
        });
    };
    if (afterMark)
        return !kept(NamedAssignment(found, NamedValue(found)), true);
    NamedValue value(found);
    if (!takenUnlessKept(namedValueExceptions, value))
        return false;
    return !kept(NamedAssignment(found, std::move(value)), false);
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
    if (followsScheme(found))
        return isCredentialAfterScheme(found);
    LabelValue value(found);
    return takenUnlessKept(labelValueExceptions, value) && takenUnlessKept(labelledSecretExceptions, LabelledValue(found, std::move(value)));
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
// open on its line: such a quote with only signs after it is no value. The floor takes every value
// of the text itself, so the judgement of a value for another line's name keeps only what it keeps.
constexpr RuleException<CapitalValue> capitalValueExceptions[] = {
    {"placeholder-judged-for-another-line",
        [](const CapitalValue& m) {
            return secretlines::judging() && (isPlaceholder(bareValue(m.raw), true) || isPlaceholder(unquoted(m.raw), true));
        },
        "A value judged for a name on another line or a password's family is judged as the rule did before the floor: a "
        "placeholder, a variable or a template stands for the secret.",
        "ssh-keygen -t ed25519 -N ${PASSPHRASE} -f key"},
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

bool isCapitalAssignmentSecret(const Found& found) { return takenUnlessKept(capitalValueExceptions, CapitalValue(found)); }

std::vector<secretrules::ExceptionRow> capitalValueRows() { return exceptionRows<capitalValueExceptions>(); }
std::vector<secretrules::ExceptionRow> namedSecretRows() { return exceptionRows<namedValueExceptions, namedSecretExceptions>(); }
std::vector<secretrules::ExceptionRow> labelledSecretRows() { return exceptionRows<labelValueExceptions, labelledSecretExceptions>(); }
std::vector<secretrules::ExceptionRow> generatedAssignmentRows() { return exceptionRows<generatedAssignmentExceptions>(); }
std::vector<secretrules::ExceptionRow> encodedRunRows() { return exceptionRows<encodedRunExceptions>(); }

} // namespace tessellon::core::secretdetail
