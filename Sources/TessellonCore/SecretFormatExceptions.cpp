// SPDX-License-Identifier: MIT
// The decisions of the rules that read a format: a file's lines (.netrc, the database clients'
// password file, a wireless network's settings), a header, markup, a command's words.
#include "SecretExceptions.h"

#include "SecretShapes.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

namespace tessellon::core::secretdetail {

// Whether before a .netrc line's password stand only the file's words, each with its value
// ("machine host login ann"), one of them the machine or the login; not "login and password follow it".
bool followsNetrcWords(const icu::UnicodeString& before)
{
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
    return named;
}

// A .netrc line's password, as its exception sees it: unquoted.
struct NetrcValue {
    icu::UnicodeString value;

    explicit NetrcValue(const Found& found)
        : value(bareValue(found.secret()))
    {
    }
};

constexpr RuleException<NetrcValue> netrcPasswordExceptions[] = {
    {"placeholder", [](const NetrcValue& m) { return isPlaceholder(m.value); },
        "A variable, a template or a word in capitals stands for the password.",
        "machine example.com login ann password ********"},
};

bool isNetrcPassword(const Found& found)
{
    return followsNetrcWords(found.before()) && takenUnlessKept(netrcPasswordExceptions, NetrcValue(found));
}

// An authorization header's credentials, as its exceptions see them: the value unquoted and folded,
// what follows it, and how the header's name before it is written.
struct Credential {
    icu::UnicodeString value;
    icu::UnicodeString lower;
    char16_t next;
    // The header's name in quotes and a colon or an equals sign after it: an entry of code.
    bool quotedName = false;
    // A scheme's word before the value ("Bearer "): what follows it is the credentials, not code.
    bool afterScheme = false;

    explicit Credential(const Found& found)
        : value(unquoted(found.secret()))
        , lower(folded(value))
        , next(found.next())
    {
        const icu::UnicodeString kept = found.kept();
        const int32_t nameEnd = folded(kept).indexOf(u"authorization") + 13;
        int32_t sign = kept.length() - 1;
        while (sign > nameEnd && isBlank(kept.charAt(sign)))
            --sign;
        quotedName = nameEnd < kept.length() && (kept.charAt(nameEnd) == u'"' || kept.charAt(nameEnd) == u'\'')
            && (kept.charAt(sign) == u':' || kept.charAt(sign) == u'=');
        afterScheme = isLower(kept.charAt(sign)) || isUpper(kept.charAt(sign));
    }
};

constexpr RuleException<Credential> credentialExceptions[] = {
    {"placeholder", [](const Credential& m) { return isPlaceholder(m.value); },
        "A variable, a template or a word in capitals stands for the credentials.", "Authorization: Bearer $API_TOKEN"},
    {"code-reading-the-header", [](const Credential& m) {
         const bool call = m.value.endsWith(icu::UnicodeString(u"(")) || m.next == u'[';
         const icu::UnicodeString code = call ? icu::UnicodeString(m.value, 0, m.value.length() - (m.next == u'[' ? 0 : 1)) : m.value;
         return !m.afterScheme && isPlainlyCode(code, call ? u'(' : m.next, false) && !looksGenerated(m.value); },
        "A call, an index or a member of code reads the header; it holds no credentials.",
        "    authorization = headers.get('authorization')"},
    // A header's text has no quotes, and a string would quote the value too.
    {"variable-after-a-quoted-name", [](const Credential& m) {
         bool name = isIdentifierStart(m.value.charAt(0));
         for (int32_t i = 0; name && i < m.value.length(); ++i)
             name = isIdentifierStart(m.value.charAt(i));
         return m.quotedName && name && icu::UnicodeString(u",)}").indexOf(m.next) >= 0; },
        "A bare name of letters after the header's name in quotes and its sign: a variable of code in a table of headers.",
        "            'Authorization': auth,"},
    {"scheme-or-name-alone", [](const Credential& m) {
         return m.lower == u"bearer" || m.lower == u"basic" || m.lower == u"token" || m.lower == u"digest" || m.lower == u"negotiate"
             || m.lower == u"authorization" || m.lower == u"proxy-authorization"; },
        "A scheme's word or the header's name with nothing after it: the header is named, not given.", "Authorization: Bearer"},
};

bool isCredential(const Found& found) { return takenUnlessKept(credentialExceptions, Credential(found)); }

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

// Where a line's shape names its secret (a wireless key, a password file's field), its value as
// the exceptions see it, unquoted. A password may begin with any sign ("&x9…", "*Tr0ub…").
struct ShapedValue {
    icu::UnicodeString value;

    explicit ShapedValue(const Found& found)
        : value(bareValue(found.secret()))
    {
    }
    char16_t first() const { return value.charAt(0); }
    char16_t last() const { return value.charAt(value.length() - 1); }
};

// A value is a placeholder there only when it says so whole.
constexpr RuleException<ShapedValue> shapedValueExceptions[] = {
    {"marked", [](const ShapedValue& m) { return m.value == mark(); },
        "The mark in quotes: what an earlier pass took.", "psk='[secret]' # redacted"},
    {"masked", [](const ShapedValue& m) {
         for (int32_t i = 0; i < m.value.length(); ++i) {
             const char16_t c = m.value.charAt(i);
             if (c != u'*' && c != u'x' && c != u'X' && c != u'.' && c != u'\u2022' && c != u'\u25cf')
                 return false;
         }
         return true; },
        "Stars, dots or x's, or nothing: the value masked or left out.", "psk=xxxxxxxx # masked"},
    {"variable", [](const ShapedValue& m) { return m.first() == u'$'; }, "A variable of a shell or a template stands for the value.",
        "psk=$WIFI_KEY # from the environment"},
    {"angle-brackets", [](const ShapedValue& m) { return m.first() == u'<' && m.last() == u'>'; },
        "Words in angle brackets name what goes there.", "psk=<passphrase> # fill in"},
    {"braces", [](const ShapedValue& m) { return m.first() == u'{' && m.last() == u'}'; },
        "A name in braces is a template's.", "psk={wifi_key} # a template's"},
    {"format-directive", [](const ShapedValue& m) { return m.first() == u'%' && m.value.length() <= 3; },
        "A format's directive (\"%s\") where a program fills the value in.", "psk=%s # filled in by the script"},
};

bool isShapedSecret(const Found& found) { return takenUnlessKept(shapedValueExceptions, ShapedValue(found)); }

// A long option's value, as its exceptions see it: unquoted, without the bracket that closes a
// usage's optional part opened before the option ("[--token=TOKEN]").
struct OptionValue {
    icu::UnicodeString value;

    explicit OptionValue(const Found& found)
        : value(bareValue(found.secret()))
    {
        if (value.endsWith(icu::UnicodeString(u"]"))) {
            const icu::UnicodeString before = found.before();
            int32_t depth = 0;
            for (int32_t i = 0; i < before.length(); ++i)
                depth += before.charAt(i) == u'[' ? 1 : before.charAt(i) == u']' ? -1 : 0;
            if (depth > 0)
                value.truncate(value.length() - 1);
        }
    }
};

constexpr RuleException<OptionValue> optionValueExceptions[] = {
    {"placeholder", [](const OptionValue& m) { return isPlaceholder(m.value); },
        "A variable, a template or a word in capitals stands for the value.", "mytool --password $MYTOOL_PASSWORD --verbose"},
    {"another-option", [](const OptionValue& m) { return m.value.charAt(0) == u'-'; },
        "The next option follows: the value is given elsewhere.", "mytool --token -v"},
    {"path-or-address", [](const OptionValue& m) { return isPathOrAddress(m.value); },
        "A path or an address says where the secret is kept.", "mytool --token /run/secrets/api --verbose"},
    {"capitals", [](const OptionValue& m) {
         for (int32_t i = 0; i < m.value.length(); ++i) {
             const char16_t c = m.value.charAt(i);
             if (!u_isupper(c) && c != u'_' && c != u'-' && !isHyphenation(c))
                 return false;
         }
         return true; },
        "Capitals in any script: a manual's placeholder for the value.", "--password=NOWE_HASŁO   ustawia nowe hasło"},
    {"a-word", [](const OptionValue& m) {
         const bool digitOrSign = std::any_of(m.value.getBuffer(), m.value.getBuffer() + m.value.length(), [](char16_t c) { return !u_isalpha(c); });
         return !digitOrSign && !isNoWord(m.value); },
        "A word of letters alone: prose about the option (\"--password to set it\").", "use --password to give it"},
};

bool isFlagPassword(const Found& found) { return takenUnlessKept(optionValueExceptions, OptionValue(found)); }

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

// An element or attribute named for a secret in markup ("<password>…</password>", "<add
// key=\"DbPassword\" value=\"…\"/>"), as its exceptions see it: the value, unquoted, and the name,
// its words joined by underscores in small letters ("DbPasswordLength" → "db_password_length").
struct MarkupValue {
    icu::UnicodeString value;
    icu::UnicodeString name;
    // Where the name's last secret word ends, -1 without one.
    int32_t wordEnd = -1;

    explicit MarkupValue(const Found& found)
        : value(bareValue(found.secret()))
    {
        const icu::UnicodeString kept = found.kept();
        int32_t nameEnd = kept.lastIndexOf(u'"');
        nameEnd = kept.charAt(kept.length() - 1) == u'>' ? kept.length() - 1 : kept.lastIndexOf(u'"', 0, std::max(0, nameEnd));
        int32_t nameStart = nameEnd;
        while (nameStart > 0 && (isRunCharacter(kept.charAt(nameStart - 1)) || kept.charAt(nameStart - 1) == u'.'))
            --nameStart;
        for (int32_t i = nameStart; i < nameEnd; ++i) {
            const char16_t c = kept.charAt(i);
            if (isUpper(c) && i > nameStart && isLower(kept.charAt(i - 1)))
                name.append(u'_');
            name.append(c == u'-' || c == u'.' ? u'_' : foldCase(c));
        }
        wordEnd = secretWordEnd(name);
    }
};

constexpr RuleException<MarkupValue> markupValueExceptions[] = {
    {"placeholder", [](const MarkupValue& m) { return isPlaceholder(m.value); },
        "A variable, a template or a word in capitals stands for the value.", "<password>${DB_PASSWORD}</password>"},
    {"path-or-address", [](const MarkupValue& m) { return isPathOrAddress(m.value); },
        "A path or an address says where the secret is kept.", "<private_key>/etc/ssl/private/site.key</private_key>"},
    {"short-number", [](const MarkupValue& m) { return isDigitsOnly(m.value) && m.value.length() < 4; },
        "A number of one to three digits is a setting's.", "<param name=\"token\" value=\"30\"/>"},
    {"no-secret-word", [](const MarkupValue& m) { return m.wordEnd < 0; },
        "A setting whose name holds no secret's word.", "<add key=\"Theme\" value=\"dark2\"/>"},
    {"number-in-a-table-of-constants", [](const MarkupValue& m) {
         return m.wordEnd >= 0 && m.wordEnd < m.name.length() && isDigitsOnly(m.value); },
        "A number after a name whose secret word more words follow: a table of constants.",
        "<add key=\"ERROR_PASSWORD_RESTRICTION\" value=\"1325\"/>"},
    {"about-the-secret", [](const MarkupValue& m) { return m.wordEnd >= 0 && isAboutSecret(m.name, m.wordEnd); },
        "A name about the secret rather than holding it (\"PasswordLength\", \"PasswordFile\").",
        "<add key=\"PasswordFile\" value=\"Tr0ub4dor9\"/>"},
    {"word-goes-on", [](const MarkupValue& m) { return m.wordEnd >= 0 && m.wordEnd < m.name.length() && isLower(m.name.charAt(m.wordEnd)); },
        "The secret's word goes on into a longer word (\"Tokenizer\").", "<add key=\"Tokenizer\" value=\"bert9\"/>"},
};

bool isMarkupSecret(const Found& found) { return takenUnlessKept(markupValueExceptions, MarkupValue(found)); }

// A line of the database clients' password file, as its exceptions see it: its host, port,
// database and user.
struct PasswordFileFields {
    std::vector<icu::UnicodeString> fields;

    explicit PasswordFileFields(const Found& found)
    {
        const icu::UnicodeString kept = found.kept();
        for (int32_t start = 0, i = 0; i < kept.length(); ++i) {
            if (kept.charAt(i) == u'\\') {
                ++i;
            } else if (kept.charAt(i) == u':') {
                fields.emplace_back(kept, start, i - start);
                start = i + 1;
            }
        }
        // The pattern gives four.
        fields.resize(4);
    }
    static bool onlyOf(const icu::UnicodeString& text, const char16_t* characters)
    {
        for (int32_t i = 0; i < text.length(); ++i) {
            if (icu::UnicodeString(characters).indexOf(text.charAt(i)) < 0)
                return false;
        }
        return true;
    }
};

constexpr RuleException<PasswordFileFields> passwordFileExceptions[] = {
    {"hexadecimal-host", [](const PasswordFileFields& m) { return PasswordFileFields::onlyOf(m.fields[0], u"0123456789abcdefABCDEF"); },
        "A host of hexadecimal digits alone begins an address of the internet's sixth version, its groups read as fields.",
        "fe80:0:ab:cd:1 is reachable"},
    {"number-for-a-database", [](const PasswordFileFields& m) { return PasswordFileFields::onlyOf(m.fields[2], u"0123456789"); },
        "A number where the database's name stands: fields of another kind of line.", "node-1:8080:3:ready:ok"},
    {"number-for-a-user", [](const PasswordFileFields& m) { return PasswordFileFields::onlyOf(m.fields[3], u"0123456789"); },
        "A number where the user's name stands: fields of another kind of line.", "srv:22:sshd:1000:active"},
};

// Then its password as where a line's shape names the secret.
bool isPasswordFileLine(const Found& found)
{
    return takenUnlessKept(passwordFileExceptions, PasswordFileFields(found)) && isShapedSecret(found);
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

// A storage account's key in a connection string, as its exception sees it: unquoted.
struct StorageKey {
    icu::UnicodeString value;

    explicit StorageKey(const Found& found)
        : value(bareValue(found.secret()))
    {
    }
};

constexpr RuleException<StorageKey> storageKeyExceptions[] = {
    {"not-key-shaped", [](const StorageKey& m) { return !looksLikeEncodedKey(m.value); },
        "Not twenty or more of base64's characters with both cases and a digit: a placeholder or a word, no generated key.",
        "AccountKey=your-storage-account-key;"},
};

bool isEncodedKey(const Found& found) { return takenUnlessKept(storageKeyExceptions, StorageKey(found)); }

// The signature of a shared-access address, as its exception sees it.
struct Signature {
    icu::UnicodeString value;

    explicit Signature(const Found& found)
        : value(found.secret())
    {
    }
};

constexpr RuleException<Signature> signatureExceptions[] = {
    {"neither-escaped-nor-generated", [](const Signature& m) { return !contains(m.value, u"%") && !looksGenerated(m.value); },
        "Neither percent-escaped nor of a generated run's mix of characters: a word, however long.",
        "sig=placeholder_signature_value"},
};

bool isSignature(const Found& found) { return takenUnlessKept(signatureExceptions, Signature(found)); }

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

std::vector<secretrules::ExceptionRow> netrcPasswordRows() { return exceptionRows<netrcPasswordExceptions>(); }
std::vector<secretrules::ExceptionRow> credentialRows() { return exceptionRows<credentialExceptions>(); }
std::vector<secretrules::ExceptionRow> shapedValueRows() { return exceptionRows<shapedValueExceptions>(); }
std::vector<secretrules::ExceptionRow> passwordFileRows() { return exceptionRows<passwordFileExceptions, shapedValueExceptions>(); }
std::vector<secretrules::ExceptionRow> optionValueRows() { return exceptionRows<optionValueExceptions>(); }
std::vector<secretrules::ExceptionRow> markupValueRows() { return exceptionRows<markupValueExceptions>(); }
std::vector<secretrules::ExceptionRow> storageKeyRows() { return exceptionRows<storageKeyExceptions>(); }
std::vector<secretrules::ExceptionRow> signatureRows() { return exceptionRows<signatureExceptions>(); }
std::vector<secretrules::ExceptionRow> commandPasswordRows() { return exceptionRows<commandPasswordExceptions>(); }
std::vector<secretrules::ExceptionRow> batchPasswordRows() { return exceptionRows<batchPasswordExceptions, commandPasswordExceptions>(); }
std::vector<secretrules::ExceptionRow> smallPassNameRows() { return exceptionRows<smallPassNameExceptions>(); }
std::vector<secretrules::ExceptionRow> cookieValueRows() { return exceptionRows<cookieValueExceptions>(); }

} // namespace tessellon::core::secretdetail
