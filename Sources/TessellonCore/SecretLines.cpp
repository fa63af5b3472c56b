// SPDX-License-Identifier: MIT
#include "SecretLines.h"
#include "SecretEngine.h"
#include "SecretShapes.h"
#include "SecretShownValues.h"

#include "TessellonCore/Secrets.h"

#include <unicode/regex.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessellon::core::secretlines {

namespace {

// How deep this thread is in judging a value (markedAfter calls the whole redaction).
thread_local int judgingDepth = 0;
// The judgements one text may still make, and those it made.
constexpr int judgementsPerText = 200;
thread_local int judgementsLeft = judgementsPerText;
thread_local std::unordered_map<std::string, bool> judged;
thread_local std::uint64_t judgementsBegunCount = 0;

std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, where, status));
    if (U_FAILURE(status) || !compiled)
        throw std::logic_error("secret line pattern does not compile");
    return compiled;
}

using secretdetail::matcher;

// The first bytes of every default-ignorable code point in UTF-8, from the property itself.
struct IgnorableLeads {
    std::array<bool, 256> lead{};

    IgnorableLeads()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set;
        set.applyIntPropertyValue(UCHAR_DEFAULT_IGNORABLE_CODE_POINT, 1, status);
        for (int32_t i = 0; U_SUCCESS(status) && i < set.getRangeCount(); ++i) {
            for (UChar32 c = set.getRangeStart(i); c <= set.getRangeEnd(i); ++c)
                lead[leadByte(c)] = true;
        }
        for (const UChar32 c : {0x00ad, 0x061c, 0x180e, 0x200b, 0x2060, 0xfeff})
            lead[leadByte(c)] = true;
    }

    static unsigned char leadByte(UChar32 c)
    {
        if (c < 0x80)
            return static_cast<unsigned char>(c);
        if (c < 0x800)
            return static_cast<unsigned char>(0xc0 | (c >> 6));
        if (c < 0x10000)
            return static_cast<unsigned char>(0xe0 | (c >> 12));
        return static_cast<unsigned char>(0xf0 | (c >> 18));
    }
};

const icu::UnicodeString& markText()
{
    static const auto& text = *new icu::UnicodeString(icu::UnicodeString::fromUTF8(icu::StringPiece(secretMark.data(), int32_t(secretMark.size()))));
    return text;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

icu::UnicodeString trimmed(const icu::UnicodeString& text)
{
    int32_t start = 0, end = text.length();
    while (start < end && isBlank(text.charAt(start)))
        ++start;
    while (end > start && isBlank(text.charAt(end - 1)))
        --end;
    return icu::UnicodeString(text, start, end - start);
}

icu::UnicodeString lowered(const icu::UnicodeString& text)
{
    icu::UnicodeString result(text);
    result.toLower(icu::Locale::getRoot());
    return result;
}

bool holdsAny(const icu::UnicodeString& text, const std::vector<icu::UnicodeString>& words)
{
    for (const auto& word : words) {
        if (text.indexOf(word) >= 0)
            return true;
    }
    return false;
}

// A capital name of a secret, whose rule takes any value but a placeholder.
constexpr char16_t capitalName[] = u"DB_PASSWORD" u"=";
// Words where a name does not stand, whose rule takes only a value that is no word.
constexpr char16_t inASentence[] = u"the password" u": ";

// A generated value to try a name with: a name that holds a secret has it taken.
constexpr char16_t probe[] = u"Tg7kLm2pQx9Zr";

// Whether the rules take a generated value after the name: the name is one of a secret.
bool namesSecret(const icu::UnicodeString& name)
{
    icu::UnicodeString assignment(name);
    assignment.append(u'=');
    return markedAfter(assignment, icu::UnicodeString(probe));
}

// Words in front of a secret's word that make an action of a label ("Change password", "Forgot
// password"): what follows such a line is no value.
constexpr const char16_t* actionWords[] = {u"change", u"reset", u"forgot", u"forgotten", u"lost", u"show", u"hide",
    u"toggle", u"view", u"reveal", u"save", u"remember", u"update", u"generate", u"manage", u"copy", u"edit", u"recover",
    u"request", u"send", u"about", u"no", u"without", u"weak", u"strong", u"invalid", u"incorrect", u"wrong", u"expired",
    u"use", u"using", u"set", u"create", u"delete", u"remove", u"add", u"if", u"the", u"a", u"your"};

// The words a label or a prompt names a secret with, in the languages the rules know.
constexpr const char16_t* labelWords[] = {u"password", u"passphrase", u"pass phrase", u"passcode", u"passwd", u"pw",
    u"pin", u"passwort", u"kennwort", u"mot de passe", u"contraseña", u"contrasena", u"senha", u"wachtwoord",
    u"lösenord", u"hasło", u"parola", u"пароль", u"パスワード", u"密码", u"密碼", u"비밀번호", u"api key", u"api token",
    u"access token", u"access key", u"secret key", u"secret access key", u"client secret", u"private key", u"secret",
    u"token", u"auth token", u"app password"};

bool isLabelWordCharacter(char16_t c)
{
    return u_isalnum(c) || c == u'-' || c == u'/' || c == u'[' || c == u']' || c == u'\'' || c == u'.' || c == u'_';
}

// A label or a prompt alone on its line: "Password", "API Key:", "Enter passphrase (empty for no
// passphrase):", "[sudo] password for ann:", "Password for 'https://ann@host':", "Mot de passe *".
bool isWordsLabel(const icu::UnicodeString& line)
{
    if (line.isEmpty() || line.length() > 120)
        return false;
    const char16_t last = line.charAt(line.length() - 1);
    if (last == u'.' || last == u'?' || last == u'!' || last == u',' || last == u';')
        return false;
    icu::UnicodeString rest = lowered(line);
    // Blanks, the colon, and a required field's single star.
    const auto stripEnd = [&] {
        int32_t end = rest.length();
        while (end > 0
            && (isBlank(rest.charAt(end - 1)) || rest.charAt(end - 1) == u':' || rest.charAt(end - 1) == 0xff1a
                || (rest.charAt(end - 1) == u'*' && (end == 1 || rest.charAt(end - 2) != u'*'))))
            --end;
        rest.truncate(end);
    };
    stripEnd();
    if (rest.endsWith(u")")) {
        // A hint after a blank ("PIN (4 digits)"); glued to the word it is a call ("pin(x)").
        const int32_t open = rest.lastIndexOf(u'(');
        if (open <= 0 || !isBlank(rest.charAt(open - 1)))
            return false;
        rest.truncate(open);
        stripEnd();
    }
    if (rest.endsWith(u" again"))
        rest.truncate(rest.length() - 6);
    // "… for ann", "… for key '/home/ann/.ssh/id_ed25519'", "… of the vault".
    for (const char16_t* joint : {u" for ", u" of "}) {
        const int32_t at = rest.indexOf(joint);
        if (at > 0) {
            rest.truncate(at);
            break;
        }
    }
    stripEnd();
    static const auto& labels = asStrings(labelWords);
    static const auto& actions = asStrings(actionWords);
    for (const icu::UnicodeString& phrase : labels) {
        if (!rest.endsWith(phrase))
            continue;
        const int32_t before = rest.length() - phrase.length();
        // A Latin word stands whole; a word of a script without blanks may follow others.
        if (before > 0 && !isBlank(rest.charAt(before - 1)) && phrase.charAt(0) < 0x2e80)
            continue;
        int words = 0;
        for (int32_t i = 0; i < before;) {
            while (i < before && isBlank(rest.charAt(i)))
                ++i;
            if (i == before)
                break;
            const int32_t start = i;
            while (i < before && !isBlank(rest.charAt(i))) {
                if (!isLabelWordCharacter(rest.charAt(i)))
                    return false;
                ++i;
            }
            for (const icu::UnicodeString& action : actions) {
                if (rest.compare(start, i - start, action) == 0)
                    return false;
            }
            if (++words > 4)
                return false;
        }
        return true;
    }
    return false;
}

struct LabelPatterns {
    // "$ echo $DB_PASSWORD", "ann@host:~$ echo "${API_TOKEN}"", "printenv DB_PASSWORD".
    std::unique_ptr<icu::RegexPattern> echo = compile(
        uR"(^(?:.{0,120}?[$#%>][ \t]++)?(?:(?:echo(?:[ \t]++-[neE]++)?|printf[ \t]++["']?%s(?:\\n)?["']?)[ \t]++["']?\$\{?([A-Za-z_][A-Za-z0-9_]*+)\}?["']?|printenv[ \t]++([A-Za-z_][A-Za-z0-9_]*+))[ \t]*+$)");
    // "- name: X_PASSWORD", "{"name": "DB_PASS",", "Key = "API_TOKEN"".
    std::unique_ptr<icu::RegexPattern> nameField = compile(
        uR"(^(?:-[ \t]++)?(?:\{[ \t]*+)?["']?(?:name|key|Name|Key|NAME|KEY)["']?[ \t]*+[:=][ \t]*+["']?([A-Za-z_][\w.\-]*+)["']?[ \t]*+,?$)");
    // The value's field on the line after it: a quoted value, perhaps before the end of its
    // object, or the rest of the line.
    std::unique_ptr<icu::RegexPattern> valueField = compile(
        uR"(^([ \t]*+["']?(?:value|Value|VALUE)["']?[ \t]*+[:=][ \t]*+)(?:("(?:[^"\n\\]|\\.)*+"|'[^'\n]*+')[ \t]*+,?[ \t]*+\}?|(.*?))[ \t]*+$)");
    // A name alone: "DB_PASSWORD", "- smtpPass:", "`API_TOKEN`", "DB_PASSWORD=".
    std::unique_ptr<icu::RegexPattern> name = compile(
        uR"(^(?:[\-*\u2022][ \t]++)?[`"']?([A-Za-z_][\w.\-]{0,63}+)[`"']?[ \t]*+[:=]?$)");
    // Code: names joined by dots or arrows, perhaps a call, an index or braces, then the
    // statement's end ("req.headers.authorization;", "createRenderPass();", "entry{};", "f(x),"),
    // a slice ("pw[:-1]") or a member's entry ("self.passwords[netloc]"); a pointer's star or a
    // reference's ampersand before a name ("*createAAEvalPass();"), never before a method's dot;
    // a constant whose parts are capitals, then perhaps digits ("SHA256;", "AES_128;").
    std::unique_ptr<icu::RegexPattern> code = compile(
        uR"(^(?:[*&](?!\.))?+(?:[A-Za-z_]\w*+(?:(?:\.|->|::)[A-Za-z_]\w*+)++\[[\w.'"\-]*+\][;,)]*+|(?<name>[A-Za-z_]\w*+(?:(?:\.|->|::)[A-Za-z_]\w*+)*+)(?:\([\w.,:'" \-]*+\)(?:\.[\w.()]*+)?|\[[\w.'"\-]*+\]|\{[\w.,:'" ]*+\})[;,]|[A-Za-z_]\w*+(?:(?:\.|->|::)[A-Za-z_]\w*+)*+\[-?\w*+:-?\w*+\][;,)]*+|[a-z_]\w*+(?:(?:\.|->|::)[a-z_]\w*+)++;|[A-Z]++[0-9]*+(?:_++[A-Z]*+[0-9]*+)*+;|\.[A-Za-z][\w.]*+(?:\([^()]*+\))?[;,]?|[a-z_][a-z_.]{2,}+\([\w.,:'" \-]*+\)(?:\.\w.*+|[;,)]*+))$)");
    std::unique_ptr<icu::RegexPattern> address = compile(uR"(^[A-Za-z][A-Za-z0-9+.\-]++://[\w\[].*+$)");
    // A shell's prompt: a line that begins one is no printed value.
    std::unique_ptr<icu::RegexPattern> prompt = compile(uR"(^(?:[$#%>][ \t]|\[?[\w.\-]++@[\w.\-]++(?::[~/\w.\-]*+| [~/\w.\-]*+\])[$#%>](?:[ \t]|$)))");
};

const LabelPatterns& labelPatterns()
{
    static const auto& compiled = *new LabelPatterns;
    return compiled;
}

enum class Label { none, name, words, nameField, echo };

// This thread's matcher of a pattern, on the text: making one costs more than matching most
// lines. Each use ends before the next begins (no judgement runs while one is read).
icu::RegexMatcher& reused(const icu::RegexPattern& pattern, const icu::UnicodeString& text)
{
    thread_local std::unordered_map<const icu::RegexPattern*, std::unique_ptr<icu::RegexMatcher>> matchers;
    auto& found = matchers[&pattern];
    if (!found)
        found = matcher(pattern, text);
    else
        found->reset(text);
    return *found;
}

// The prompt a line begins with, without the blanks after its sign; empty when it begins none.
icu::UnicodeString promptOf(const icu::UnicodeString& line)
{
    icu::RegexMatcher& found = reused(*labelPatterns().prompt, line);
    UErrorCode status = U_ZERO_ERROR;
    if (!found.lookingAt(status) || U_FAILURE(status))
        return {};
    icu::UnicodeString prompt(line, 0, found.end(status));
    return U_SUCCESS(status) ? trimmed(prompt) : icu::UnicodeString();
}

// Whether the line after a printing command is the shell's next prompt (the variable was empty),
// not what it printed. A value may read as a prompt ("V3k@c:.nex_.GqUD1pOYIin#"): the next prompt
// is the command's own, or, where the command shows none, one that waits with a blank or a command
// after its sign.
bool isNextPrompt(const icu::UnicodeString& command, const icu::UnicodeString& next)
{
    const icu::UnicodeString prompt = promptOf(next);
    if (prompt.isEmpty())
        return false;
    const icu::UnicodeString own = promptOf(trimmed(command));
    if (!own.isEmpty())
        return prompt == own;
    return next.length() > prompt.length();
}

bool matches(const icu::RegexPattern& pattern, const icu::UnicodeString& text, icu::UnicodeString* group = nullptr)
{
    icu::RegexMatcher* found = &reused(pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    if (!found->matches(status) || U_FAILURE(status))
        return false;
    if (group) {
        for (int32_t g = 1; g <= found->groupCount(); ++g) {
            if (found->start(g, status) >= 0) {
                *group = found->group(g, status);
                break;
            }
        }
    }
    return U_SUCCESS(status);
}

// A secret's word somewhere in a name, as a first look before the rules try the name.
constexpr const char16_t* secretWords[] = {u"pass", u"pw", u"secret", u"token", u"key", u"auth", u"credential", u"dsn"};

bool holdsSecretWord(const icu::UnicodeString& name)
{
    static const auto& words = asStrings(secretWords);
    return holdsAny(lowered(name), words);
}

// The words a field that names a secret begins with, in the cases the pattern knows.
constexpr const char16_t* fieldWords[] = {u"name", u"Name", u"NAME", u"key", u"Key", u"KEY"};
// The words the printing commands begin with.
constexpr const char16_t* printWords[] = {u"echo", u"print"};

Label labelOf(const icu::UnicodeString& rawLine)
{
    if (rawLine.length() > 200)
        return Label::none;
    const icu::UnicodeString line = trimmed(rawLine);
    if (line.isEmpty() || line.indexOf(markText()) >= 0)
        return Label::none;
    const LabelPatterns& patterns = labelPatterns();
    icu::UnicodeString name;
    // Each pattern is tried only where the words it needs are.
    static const auto& printing = asStrings(printWords);
    static const auto& fields = asStrings(fieldWords);
    if (holdsAny(line, printing) && matches(*patterns.echo, line, &name))
        return holdsSecretWord(name) && namesSecret(name) ? Label::echo : Label::none;
    if ((line.indexOf(u':') >= 0 || line.indexOf(u'=') >= 0) && holdsAny(line, fields) && matches(*patterns.nameField, line, &name))
        return holdsSecretWord(name) && namesSecret(name) ? Label::nameField : Label::none;
    if (isWordsLabel(line))
        return Label::words;
    // The name is in the line: a line without a secret's word names none.
    // A generated run holding a secret's word by chance (a wrapped key's rest, "pwD21wOH4Ze3…") is
    // a value, not a name.
    if (holdsSecretWord(line) && matches(*patterns.name, line, &name))
        return holdsSecretWord(name) && namesSecret(name) && !(name.length() >= 16 && secretdetail::looksRandom(name, 0, name.length()))
            ? Label::name
            : Label::none;
    return Label::none;
}

// Whether letters in small letters without a vowel are code's abbreviations joined ("sshpwd",
// "httpdsn") rather than a generator's ("fdsnsphws"): any six or more are, only so.
bool readsAsAbbreviationsIfVowelless(const icu::UnicodeString& letters)
{
    if (letters.length() < 6 || std::any_of(letters.getBuffer(), letters.getBuffer() + letters.length(), secretdetail::isVowel))
        return true;
    // Whether the letters up to each place are abbreviations joined.
    std::vector<bool> joined(std::size_t(letters.length()) + 1, false);
    joined[0] = true;
    for (int32_t end = 1; end <= letters.length(); ++end) {
        for (int32_t start = std::max(0, end - 5); start < end && !joined[std::size_t(end)]; ++start) {
            const icu::UnicodeString piece(letters, start, end - start);
            joined[std::size_t(end)] = joined[std::size_t(start)]
                && (secretdetail::isShortenedWord(piece) || piece == u"pw" || piece == u"dsn" || piece == u"db" || piece == u"pg");
        }
    }
    return joined.back();
}

// Whether a word of a name, in small letters, reads as one: a word or code's abbreviation
// ("mysql", "smtp"), or a secret's word joined to such pieces ("dbpassword", "sshpass",
// "userpwd"). A piece of one or two letters is an abbreviation; a longer one is joined where
// words join, unless code shortens it. A generator's letters before a secret's word ("hfjmqpwd",
// "baqpw") read as none.
bool readsAsNameWord(const icu::UnicodeString& word)
{
    using secretdetail::isShortenedWord;
    using secretdetail::readsAsWordAndAbbreviation;
    if (!readsAsAbbreviationsIfVowelless(word))
        return false;
    if (word.length() <= 3 || isShortenedWord(word) || readsAsWordAndAbbreviation(word))
        return true;
    static const char16_t* const joinedWords[] = {u"password", u"passphrase", u"passwd", u"credentials", u"credential", u"secret",
        u"token", u"pass", u"pwd", u"key", u"auth", u"dsn", u"pw"};
    for (const char16_t* part : joinedWords) {
        const int32_t at = word.indexOf(part);
        if (at < 0)
            continue;
        const int32_t end = at + icu::UnicodeString(part).length();
        const auto piece = [&](int32_t from, int32_t to, char16_t joinFirst, char16_t joinSecond) {
            const icu::UnicodeString letters(word, from, to - from);
            return letters.length() <= 2 || isShortenedWord(letters)
                || (readsAsNameWord(letters) && secretdetail::isWordLetterPair(joinFirst, joinSecond));
        };
        return (at == 0 || piece(0, at, word.charAt(at - 1), word.charAt(at)))
            && (end == word.length() || piece(end, word.length(), word.charAt(end - 1), word.charAt(end)));
    }
    return false;
}

// Whether capitals and underscores are a name that holds a secret's word ("DB_PASSWORD"), or any
// name of them that is no generator's when the word is not needed.
bool isCapitalSecretsName(const icu::UnicodeString& name, bool wordNeeded = true)
{
    if (name.isEmpty() || !secretdetail::isUpper(name.charAt(0)))
        return false;
    for (int32_t i = 0; i < name.length(); ++i) {
        if (!secretdetail::isUpper(name.charAt(i)) && name.charAt(i) != u'_')
            return false;
    }
    // The letters glued to a secret's word, each piece between underscores and the words: two
    // letters ("PGPASS", "PASSWD"), a plural's "S", or a word or an abbreviation ("MYSQLPASSWORD",
    // "PASSPHRASE"); other capitals ("FGGAIKEYM", "FDSNSPHWS", "XKEYQ") are a generator's.
    static constexpr std::u16string_view words[] = {u"DATABASE_URL", u"CREDENTIAL", u"SECRET", u"OAUTH", u"AUTHN", u"AUTHZ", u"TOKEN", u"PASS", u"AUTH", u"KEY", u"DSN"};
    bool named = false;
    for (int32_t i = 0; i < name.length();) {
        if (name.charAt(i) == u'_') {
            ++i;
            continue;
        }
        const auto wordAt = [&](int32_t at) {
            for (const auto word : words) {
                if (name.compare(at, int32_t(word.size()), word.data(), 0, int32_t(word.size())) == 0)
                    return int32_t(word.size());
            }
            return 0;
        };
        if (const int32_t length = wordAt(i)) {
            named = true;
            i += length;
            continue;
        }
        const int32_t start = i;
        while (i < name.length() && name.charAt(i) != u'_' && !wordAt(i))
            ++i;
        const bool glued = (start > 0 && name.charAt(start - 1) != u'_') || (i < name.length() && name.charAt(i) != u'_');
        if (!glued || i - start == 2)
            continue;
        const icu::UnicodeString piece = icu::UnicodeString(name, start, i - start).toLower();
        if (i - start == 1 ? piece != u"s" || start == 0 || name.charAt(start - 1) == u'_'
                           : !secretdetail::readsAsWordAndAbbreviation(piece) && !secretdetail::isShortenedWord(piece))
            return false;
    }
    return named || !wordNeeded;
}

// Whether a line is a label rather than a value: a name alone counts only without digits, which
// a generated value ending in a secret's word ("b26Cdtpw") holds, and with words a name has
// (parted by signs and where a capital follows a small letter).
bool isLabelLine(const icu::UnicodeString& line, Label label)
{
    if (label != Label::name)
        return label != Label::none;
    for (int32_t i = 0; i < line.length();) {
        if (u_isdigit(line.charAt(i)))
            return false;
        if (!u_isalpha(line.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i++;
        while (i < line.length() && u_isalpha(line.charAt(i)) && !(u_isupper(line.charAt(i)) && u_islower(line.charAt(i - 1))))
            ++i;
        if (!readsAsNameWord(lowered(icu::UnicodeString(line, start, i - start))))
            return false;
    }
    // Nor is one a generator's capitals around a secret's word ("TNPNXXMTOKEN.:").
    int32_t start = 0, end = line.length();
    while (start < end && !u_isalpha(line.charAt(start)))
        ++start;
    while (end > start && !u_isalnum(line.charAt(end - 1)) && line.charAt(end - 1) != u'_')
        --end;
    const icu::UnicodeString name(line, start, end - start);
    bool capitals = !name.isEmpty();
    for (int32_t i = 0; capitals && i < name.length(); ++i)
        capitals = secretdetail::isUpper(name.charAt(i)) || name.charAt(i) == u'_';
    return !capitals || isCapitalSecretsName(name, false);
}

// A piece recognition or a generator may have split off a generated value: one with digits or
// with a capital past its first letter.
bool isFragment(const icu::UnicodeString& piece)
{
    bool digit = false, innerCapital = false;
    for (int32_t i = 0; i < piece.length(); ++i) {
        digit = digit || u_isdigit(piece.charAt(i));
        innerCapital = innerCapital || (i > 0 && u_isupper(piece.charAt(i)));
    }
    return digit || innerCapital || (piece.length() == 1 && u_isupper(piece.charAt(0)));
}

// A path: its start, and only the characters names of files are made of. A password that begins
// with a slash holds other signs.
bool isPath(const icu::UnicodeString& value)
{
    const bool start = value.startsWith(u"/") || value.startsWith(u"~/") || value.startsWith(u"./") || value.startsWith(u"../")
        || value.startsWith(u"\\")
        || (value.length() > 2 && u_isalpha(value.charAt(0)) && value.charAt(1) == u':' && (value.charAt(2) == u'\\' || value.charAt(2) == u'/'));
    // One name at the root is as likely a password that begins with a slash.
    if (!start)
        return false;
    int separators = 0;
    for (int32_t i = 0; i < value.length(); ++i) {
        const char16_t c = value.charAt(i);
        separators += c == u'/' || c == u'\\';
        if (!u_isalnum(c) && icu::UnicodeString(u"/\\._-~+@%:").indexOf(c) < 0)
            return false;
    }
    return separators >= 2 || value.charAt(0) == u'~' || value.charAt(0) == u'.';
}

// The value of a printed variable or a field named for it, whole: quoted for the rules when it
// holds blanks.
bool isPrintedValue(const icu::UnicodeString& value)
{
    if (value.isEmpty() || value.startsWith(markText()))
        return false;
    icu::UnicodeString quoted(value);
    if (value.indexOf(u' ') >= 0 || value.indexOf(u'\t') >= 0) {
        const bool single = value.startsWith(u"'") && value.endsWith(u"'");
        const bool dbl = value.startsWith(u"\"") && value.endsWith(u"\"");
        if (!single && !dbl) {
            if (value.indexOf(u'"') < 0)
                quoted = icu::UnicodeString(u"\"") + value + u"\"";
            else if (value.indexOf(u'\'') < 0)
                quoted = icu::UnicodeString(u"'") + value + u"'";
        }
    }
    return markedAfter(icu::UnicodeString(capitalName), quoted);
}

} // namespace

bool isIgnorable(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || c == 0x00ad || c == 0x061c || c == 0x180e
        || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff;
}

bool startsIgnorable(std::string_view text, std::size_t i)
{
    static const auto& leads = *new IgnorableLeads;
    if (i >= text.size() || !leads.lead[static_cast<unsigned char>(text[i])])
        return false;
    int32_t at = static_cast<int32_t>(i);
    UChar32 c = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), i + 4));
    U8_NEXT(bytes, at, length, c);
    return c >= 0 && isIgnorable(c);
}

bool judging() { return judgingDepth > 0; }

void beginJudgements()
{
    if (judging())
        return;
    judgementsLeft = judgementsPerText;
    judged.clear();
    ++judgementsBegunCount;
}

std::uint64_t judgementsBegun() { return judgementsBegunCount; }

bool markedAfter(const icu::UnicodeString& prefix, const icu::UnicodeString& value)
{
    struct Depth {
        Depth() { ++judgingDepth; }
        ~Depth() { --judgingDepth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth;
    // Deeper judgements would only judge the judge's own shapes again.
    if (judgingDepth > 3)
        return false;
    const std::string text = utf8(prefix + value);
    if (const auto known = judged.find(text); known != judged.end())
        return known->second;
    if (judgementsLeft <= 0)
        return true;
    --judgementsLeft;
    const std::string redacted = redactSecrets(text);
    const std::string expected = utf8(prefix) + std::string(secretMark);
    const bool marked = redacted.compare(0, expected.size(), expected) == 0;
    judged.emplace(text, marked);
    return marked;
}

namespace {

// A value with blanks on a label's line after: a quoted one as a name's, else recognition's
// pieces of one generated value, taken together.
bool isValueWithBlanks(const icu::UnicodeString& value)
{
    const char16_t first = value.charAt(0);
    if ((first == u'"' || first == u'\'') && value.length() >= 3 && value.charAt(value.length() - 1) == first)
        return markedAfter(icu::UnicodeString(capitalName), value);
    // Recognition puts blanks into a generated value: its pieces together.
    int pieces = 0;
    int32_t letters = 0;
    for (int32_t i = 0; i < value.length();) {
        while (i < value.length() && isBlank(value.charAt(i)))
            ++i;
        const int32_t start = i;
        while (i < value.length() && !isBlank(value.charAt(i)))
            ++i;
        if (i == start)
            continue;
        if (!isFragment(icu::UnicodeString(value, start, i - start)) || ++pieces > 6)
            return false;
        letters += i - start;
    }
    return letters >= 8;
}

// Whether a value of code's shape (a call, a statement, a constant) reads as code: not mixing
// capitals, small letters and digits as a generator does, its names words.
bool readsAsCode(const icu::UnicodeString& value, bool besideCode)
{
    bool upper = false, lower = false, digit = false;
    for (int32_t i = 0; i < value.length(); ++i) {
        upper = upper || u_isupper(value.charAt(i));
        lower = lower || u_islower(value.charAt(i));
        digit = digit || u_isdigit(value.charAt(i));
    }
    bool camelNames = true;
    for (int32_t i = 0; !besideCode && upper && lower && camelNames && i < value.length();) {
        while (i < value.length() && !u_isalpha(value.charAt(i)))
            ++i;
        const int32_t start = i;
        while (i < value.length() && u_isalpha(value.charAt(i)))
            ++i;
        camelNames = i == start || secretdetail::isCamelWords(icu::UnicodeString(value, start, i - start));
        // One small letter between capitals is no word's, but for an acronym's plural ("IDsFor").
        for (int32_t k = start + 1; camelNames && k + 1 < i; ++k)
            camelNames = !(u_isupper(value.charAt(k - 1)) && u_islower(value.charAt(k)) && u_isupper(value.charAt(k + 1)) && value.charAt(k) != u's');
    }
    // Nor does a name hold a digit between letters ("dd5z.tm65;").
    for (int32_t k = 1; !besideCode && camelNames && k + 1 < value.length(); ++k)
        camelNames = !(u_isdigit(value.charAt(k)) && u_isalpha(value.charAt(k - 1)) && u_isalpha(value.charAt(k + 1)));
    // Nor is a constant's piece a generator's capitals ("QVKXIWCE;"), perhaps before its digits
    // ("GXB7605;").
    return !(upper && lower && digit) && camelNames && !secretdetail::holdsCapitalsOfNoWord(value)
        && !secretdetail::holdsCapitalsAndDigitsOfNoName(value);
}

// Another name where a value would go, a string's signs after it aside: a capital name without
// digits that holds a secret's word ("AUTH" then "DATABASE_URL\","; "DSNW_782608" is a
// generator's), or a command's long option ("chpasswd" then "--stdin"). A string ends in one
// comma or semicolon after its quote; two signs in a row ("QKEYZ,;") are a generator's, and so
// are capitals that hold a secret's word by chance among letters no name has: six or more
// between underscores without a vowel that are no abbreviations joined ("FDSNSPHWS"), or letters
// glued to the word that read as no word ("FGGAIKEYM").
bool isNameOrOption(const icu::UnicodeString& value)
{
    using secretdetail::isLower;
    using secretdetail::isUpper;
    int32_t end = value.length();
    if (end > 0 && (value.charAt(end - 1) == u',' || value.charAt(end - 1) == u';'))
        --end;
    while (end > 0 && (value.charAt(end - 1) == u'"' || value.charAt(end - 1) == u'\''))
        --end;
    const icu::UnicodeString name(value, 0, end);
    if (name.length() > 2 && name.startsWith(u"--") && isLower(name.charAt(2))) {
        for (int32_t i = 2; i < name.length(); ++i) {
            if (!isLower(name.charAt(i)) && name.charAt(i) != u'-')
                return false;
        }
        return secretdetail::readsAsWords(name, 2, name.length());
    }
    if (name.isEmpty() || !isUpper(name.charAt(0)))
        return false;
    for (int32_t i = 0; i < name.length();) {
        if (name.charAt(i) == u'_') {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < name.length() && isUpper(name.charAt(i)))
            ++i;
        if (i == start || !readsAsAbbreviationsIfVowelless(lowered(icu::UnicodeString(name, start, i - start))))
            return false;
    }
    return isCapitalSecretsName(name);
}

} // namespace

bool isLoneValue(const icu::UnicodeString& value, bool besideCode)
{
    if (value.isEmpty() || value.startsWith(markText()) || isNameOrOption(value))
        return false;
    if (value.indexOf(u' ') >= 0 || value.indexOf(u'\t') >= 0)
        return isValueWithBlanks(value);
    bool letterOrDigit = false;
    for (int32_t i = 0; i < value.length() && !letterOrDigit; ++i)
        letterOrDigit = u_isalnum(value.charAt(i));
    if (!letterOrDigit || matches(*labelPatterns().address, value))
        return false;
    // A call, a statement or a method of code, unless it mixes capitals, small letters and digits
    // as a generator does ("pBYM43C(),", "c3.yduZ;").
    if (matches(*labelPatterns().code, value) && readsAsCode(value, besideCode))
        return false;
    // Without what ends a sentence: one sign, or one sign repeated ("...", "!!"), with a quote
    // before or after it. Other signs in a row ("?:,") are a generator's.
    int32_t end = value.length();
    const auto quote = [&] {
        if (end > 1 && (value.charAt(end - 1) == u'"' || value.charAt(end - 1) == u'\''))
            --end;
    };
    quote();
    if (end > 1 && icu::UnicodeString(u".,;:!?").indexOf(value.charAt(end - 1)) >= 0) {
        const char16_t sign = value.charAt(end - 1);
        while (end > 1 && value.charAt(end - 1) == sign)
            --end;
    }
    quote();
    const icu::UnicodeString core(value, 0, end);
    // Latin letters, at least so many, that read as no word: one of their pairs no word holds.
    const auto latinNoWord = [&core](int32_t least, bool capitalsOnly) {
        if (core.length() < least)
            return false;
        for (int32_t i = 0; i < core.length(); ++i) {
            const char16_t c = core.charAt(i);
            if (!(c >= u'A' && c <= u'Z') && (capitalsOnly || !(c >= u'a' && c <= u'z')))
                return false;
        }
        return !secretdetail::lettersReadAsAWord(icu::UnicodeString(core).toLower(icu::Locale::getRoot()), 0, core.length());
    };
    // Latin capitals as long as few acronyms are, whose letters read as no word ("NVBQHAE"), are a
    // generator's, not a placeholder's word ("CHANGEME") or mask ("XXXXXXXX").
    const bool oneLetter = std::all_of(core.getBuffer(), core.getBuffer() + core.length(), [&core](char16_t c) { return c == core.charAt(0); });
    if (!oneLetter && latinNoWord(6, true))
        return true;
    // Placeholders, variables, templates and masks are no value.
    if (!markedAfter(icu::UnicodeString(capitalName), value))
        return false;
    bool letters = true, digits = true;
    for (int32_t i = 0; i < core.length(); ++i) {
        letters = letters && u_isalpha(core.charAt(i));
        digits = digits && u_isdigit(core.charAt(i));
    }
    // A word is judged as words after a secret's name in a sentence are: only one that is no word
    // of any language is a secret.
    if (letters) {
        // Words are in one case or capitalised; capitals past the first letter beside small ones
        // are a generator's.
        bool innerCapital = false, small = false;
        for (int32_t i = 0; i < core.length(); ++i) {
            innerCapital = innerCapital || (i > 0 && u_isupper(core.charAt(i)));
            small = small || u_islower(core.charAt(i));
        }
        if (innerCapital && small)
            return true;
        // Latin letters alone on the line, one of whose pairs no word holds ("Wqnviqq?").
        if (latinNoWord(5, false))
            return true;
        return markedAfter(icu::UnicodeString(inASentence), core);
    }
    if (digits)
        return core.length() >= 4;
    return true;
}

bool takeValuesOnNextLines(icu::UnicodeString& text)
{
    if (judging() || text.indexOf(u'\n') < 0)
        return false;
    struct Span {
        int32_t start;
        int32_t end;
    };
    std::vector<Span> lines;
    for (int32_t start = 0; start <= text.length();) {
        int32_t end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.length();
        lines.push_back({start, end});
        start = end + 1;
    }
    const LabelPatterns& patterns = labelPatterns();
    std::vector<Span> values;
    // A line's label, once read as the line after a label: reading it again would judge the same.
    std::optional<std::pair<std::size_t, Label>> nextLabel;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const Label label = nextLabel && nextLabel->first == i ? nextLabel->second
                                                               : labelOf(icu::UnicodeString(text, lines[i].start, lines[i].end - lines[i].start));
        if (label == Label::none)
            continue;
        const Span next = lines[i + 1];
        const icu::UnicodeString nextLine(text, next.start, next.end - next.start);
        Span value{next.start, next.end};
        while (value.start < value.end && isBlank(text.charAt(value.start)))
            ++value.start;
        while (value.end > value.start && isBlank(text.charAt(value.end - 1)))
            --value.end;
        bool taken = false;
        if (label == Label::nameField) {
            auto found = matcher(*patterns.valueField, nextLine);
            UErrorCode status = U_ZERO_ERROR;
            if (!found->matches(status) || U_FAILURE(status))
                continue;
            const int32_t group = found->start(2, status) >= 0 ? 2 : 3;
            value = {next.start + found->start(group, status), next.start + found->end(group, status)};
            taken = U_SUCCESS(status) && isPrintedValue(icu::UnicodeString(text, value.start, value.end - value.start));
        } else {
            const icu::UnicodeString shown(text, value.start, value.end - value.start);
            if (shown.isEmpty() || nextLine.length() > 2000)
                continue;
            nextLabel.emplace(i + 1, labelOf(nextLine));
            if (isLabelLine(nextLine, nextLabel->second))
                continue;
            if (label == Label::echo)
                taken = !isNextPrompt(icu::UnicodeString(text, lines[i].start, lines[i].end - lines[i].start), nextLine)
                    && isPrintedValue(shown);
            else
                // A line under a label may show a file's place; a value written after a password's
                // name is the password whatever it looks like ("s:/EmncofD/").
                taken = !isPath(shown) && isLoneValue(shown);
        }
        if (!taken)
            continue;
        values.push_back(value);
        // The value's line is no label for the line after it.
        ++i;
    }
    if (values.empty())
        return false;
    // In one pass, as replacing them one at a time would move the text after each.
    int32_t length = text.length();
    for (const Span& span : values)
        length += markText().length() - (span.end - span.start);
    icu::UnicodeString result(length, 0, 0);
    int32_t copied = 0;
    for (const Span& span : values) {
        result.append(text, copied, span.start - copied).append(markText());
        copied = span.end;
    }
    text = std::move(result.append(text, copied, text.length() - copied));
    return true;
}

bool namesMarkedValue(const icu::UnicodeString& line, const icu::UnicodeString& next)
{
    const icu::UnicodeString shown = trimmed(next);
    if (shown.isEmpty())
        return false;
    const Label label = labelOf(line);
    if (label == Label::none)
        return false;
    if (label == Label::nameField) {
        auto found = matcher(*labelPatterns().valueField, next);
        UErrorCode status = U_ZERO_ERROR;
        if (!found->matches(status) || U_FAILURE(status))
            return false;
        // The mark, perhaps before the end of its object.
        icu::UnicodeString value = found->group(found->start(2, status) >= 0 ? 2 : 3, status);
        while (!value.isEmpty() && (isBlank(value.charAt(value.length() - 1)) || value.endsWith(u",") || value.endsWith(u"}")))
            value.truncate(value.length() - 1);
        return value == markText();
    }
    return shown == markText();
}

} // namespace tessellon::core::secretlines
