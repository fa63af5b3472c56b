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

// A value after a name of a secret and its sign that the name's rule reads only in part, or not at
// all, for the signs of code in it ("password={OZhcky.Aeq", "pwd=S3&;A%m~t"): the run up to the
// blank goes unless it reads as code. What the name says (a name about the secret, a word that goes
// on, a string that ends at the sign) and placeholders still keep it.
bool isNamedSecretRun(const Found& found)
{
    // The line around the run, far enough for a statement of code, not so far that many runs on one
    // long line cost more than its length a few times.
    constexpr int32_t reach = 1024;
    const icu::UnicodeString& text = found.text;
    const int32_t from = std::max(0, found.start - reach);
    const int32_t lineStart = std::max(from, text.lastIndexOf(u'\n', from, found.start - from) + 1);
    const int32_t to = std::min(text.length(), found.end + reach);
    const int32_t lineEnd = text.indexOf(u'\n', found.end, to - found.end);
    const icu::UnicodeString before(text, lineStart, found.start - lineStart);
    // A line going on past the reach is not known to end: what is open there may close later.
    const icu::UnicodeString rest = icu::UnicodeString(text, found.end, (lineEnd < 0 ? to : lineEnd) - found.end)
        + (lineEnd < 0 && to < text.length() ? icu::UnicodeString(u" \u2026") : icu::UnicodeString());
    // A name inside a string ("'oauth_token=…&…'"): the string's quote ends its value, which the
    // name's rule read.
    for (const char16_t quote : {u'"', u'\'', u'`'}) {
        int quotes = 0;
        for (int32_t i = 0; i < before.length(); ++i)
            quotes += before.charAt(i) == quote && (i == 0 || before.charAt(i - 1) != u'\\');
        if (quotes % 2 == 1)
            return false;
    }
    const icu::UnicodeString run = found.secret();
    // The name's rule took the run's start up to a sign: the rest goes with it unless it is code
    // after a value ("[secret],", "[secret]);").
    if (run.startsWith(mark())) {
        const icu::UnicodeString tail(run, mark().length());
        return tail.indexOf(mark()) < 0 && !readsAsCodeRun(tail, rest);
    }
    // Signs only at its end (a value, then "," or ");"): the name's rule read the whole value.
    int32_t valueEnd = run.length();
    while (valueEnd > 0 && icu::UnicodeString(u",;)]}").indexOf(run.charAt(valueEnd - 1)) >= 0)
        --valueEnd;
    bool cut = false;
    for (int32_t i = 0; i < valueEnd && !cut; ++i)
        cut = icu::UnicodeString(u"\"',;&()[]{}").indexOf(run.charAt(i)) >= 0;
    if (!cut || run.indexOf(mark()) >= 0 || readsAsCodeRun(run, rest))
        return false;
    bool letterOrDigit = false;
    for (int32_t i = 0; i < run.length() && !letterOrDigit; ++i)
        letterOrDigit = u_isalnum(run.charAt(i));
    if (!letterOrDigit)
        return false;
    NamedValue value(found);
    if (!takenUnlessKept(namedValueExceptions, value))
        return false;
    const NamedAssignment assignment(found, std::move(value));
    static constexpr std::string_view byName[] = {"word-goes-on", "about-the-secret", "account-database",
        "string-closed-after-the-sign", "prose-after-a-sign", "label-in-prose", "expression-before-an-operator", "name-again"};
    return std::none_of(std::begin(namedSecretExceptions), std::end(namedSecretExceptions), [&](const auto& exception) {
        return std::find(std::begin(byName), std::end(byName), std::string_view(exception.name)) != std::end(byName)
            && &exception != skippedException && exception.holds(assignment);
    });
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

// A password given on a command line, as its exception sees it: the value, unquoted.
struct CommandValue {
    icu::UnicodeString value;

    explicit CommandValue(const Found& found)
        : value(bareValue(found.secret()))
    {
    }
};

constexpr RuleException<CommandValue> commandPasswordExceptions[] = {
    {"placeholder", [](const CommandValue& m) { return isPlaceholder(m.value); },
        "A variable, a template or a word in capitals stands for the password the command is given.",
        "mysql -uroot -p$DB_PASSWORD db"},
};

bool isCommandPassword(const Found& found) { return takenUnlessKept(commandPasswordExceptions, CommandValue(found)); }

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

// A value of a name ending in "_pass", as its exceptions see it: unquoted, and what follows it.
struct PassValue {
    icu::UnicodeString value;
    char16_t next;

    explicit PassValue(const Found& found)
        : value(bareValue(found.secret()))
        , next(found.next())
    {
    }
};

constexpr RuleException<PassValue> smallPassNameExceptions[] = {
    {"placeholder", [](const PassValue& m) { return isPlaceholder(m.value); },
        "A variable, a template or a word in capitals stands for the password.", "smtp_pass=$SMTP_PASS # from the environment"},
    {"call-or-tuple", [](const PassValue& m) { return m.value.indexOf(u'(') >= 0; },
        "A call or a tuple of code (\"user_pass = (self.username + …\", \"user_pass = super().get_url…\").",
        "user_pass = (self.username + ':' + self.password)"},
    {"plainly-code", [](const PassValue& m) { return isPlainlyCode(m.value, m.next, false); },
        "A name or an expression of code.", "smtp_pass = options.smtp_pass if options else None"},
};

bool isSmallPassName(const Found& found) { return takenUnlessKept(smallPassNameExceptions, PassValue(found)); }

// The words of the web server's password tool before the value, as its exception sees them.
struct PasswordToolWords {
    icu::UnicodeString words;

    explicit PasswordToolWords(const Found& found)
        : words(found.kept())
    {
    }
};

constexpr RuleException<PasswordToolWords> batchPasswordExceptions[] = {
    {"without-batch-option",
        [](const PasswordToolWords& m) {
            bool batch = false;
            for (int32_t i = 0; i + 1 < m.words.length(); ++i) {
                if (m.words.charAt(i) != u'-' || (i > 0 && !isBlank(m.words.charAt(i - 1))))
                    continue;
                for (int32_t k = i + 1; k < m.words.length() && (isLower(m.words.charAt(k)) || isUpper(m.words.charAt(k))); ++k)
                    batch = batch || m.words.charAt(k) == u'b';
            }
            return !batch;
        },
        "htpasswd takes a password on its command line only with -b; without it the last word is a user's name.",
        "htpasswd -c .htpasswd ann Tg7kLm2pQx9"},
};

// Then as any command's password.
bool isBatchPassword(const Found& found)
{
    return takenUnlessKept(batchPasswordExceptions, PasswordToolWords(found)) && isCommandPassword(found);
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
// A cookie's value, as its exceptions see it.
struct CookieValue {
    icu::UnicodeString value;

    explicit CookieValue(const Found& found)
        : value(found.secret())
    {
    }
};

constexpr RuleException<CookieValue> cookieValueExceptions[] = {
    {"shorter-than-four", [](const CookieValue& m) { return m.value.length() < 4; },
        "A value of one to three characters is a setting (\"lang=en\", \"consent=1\"), not a session.", "Cookie: lang=en"},
    {"placeholder", [](const CookieValue& m) { return isPlaceholder(bareValue(m.value)) || isPlaceholder(unquoted(m.value)); },
        "A variable, a template or a word that stands for the value.", "Cookie: session=$SESSION_ID"},
};

bool isCookieValue(const Found& found) { return takenUnlessKept(cookieValueExceptions, CookieValue(found)); }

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

std::vector<secretrules::ExceptionRow> capitalValueRows() { return exceptionRows<capitalValueExceptions>(); }
std::vector<secretrules::ExceptionRow> namedSecretRows() { return exceptionRows<namedValueExceptions, namedSecretExceptions>(); }
std::vector<secretrules::ExceptionRow> labelledSecretRows() { return exceptionRows<labelValueExceptions, labelledSecretExceptions>(); }
std::vector<secretrules::ExceptionRow> generatedAssignmentRows() { return exceptionRows<generatedAssignmentExceptions>(); }
std::vector<secretrules::ExceptionRow> encodedRunRows() { return exceptionRows<encodedRunExceptions>(); }
std::vector<secretrules::ExceptionRow> commandPasswordRows() { return exceptionRows<commandPasswordExceptions>(); }
std::vector<secretrules::ExceptionRow> batchPasswordRows() { return exceptionRows<batchPasswordExceptions, commandPasswordExceptions>(); }
std::vector<secretrules::ExceptionRow> smallPassNameRows() { return exceptionRows<smallPassNameExceptions>(); }
std::vector<secretrules::ExceptionRow> cookieValueRows() { return exceptionRows<cookieValueExceptions>(); }

} // namespace tessellon::core::secretdetail
