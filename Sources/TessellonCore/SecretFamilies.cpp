// SPDX-License-Identifier: MIT
#include "SecretFamilies.h"

#include "SecretLines.h"
#include "SecretStarts.h"
#include "SecretEngine.h"
#include "TessellonCore/Secrets.h"

#include <unicode/regex.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tessellon::core::secretfamilies {

namespace {

const icu::UnicodeString& markText()
{
    static const auto& text = *new icu::UnicodeString(icu::UnicodeString::fromUTF8(icu::StringPiece(secretMark.data(), int32_t(secretMark.size()))));
    return text;
}

std::unique_ptr<icu::RegexPattern> compile(const icu::UnicodeString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, where, status));
    if (U_FAILURE(status) || !compiled)
        throw std::logic_error("password family pattern does not compile");
    return compiled;
}

using secretdetail::matcher;

// A capital name of a secret, whose rule takes any value but a placeholder.
constexpr char16_t capitalName[] = u"DB_PASSWORD" u"=";
// A long option of a password, whose rule takes a value that holds a digit or a sign.
constexpr char16_t optionName[] = u"--password" u" ";

// How a family's value is judged.
enum class Judge {
    // As a long option's value: no word unless it holds a digit or a sign.
    option,
    // As the value of a name that says password: code, placeholders and prose are kept.
    named,
    // Whatever it is, unless a placeholder: the line's shape names it.
    shaped,
    // As a value standing alone where a secret's goes: words are judged as prose is.
    lone,
    // After a database client's -p and a blank: a database's name in small letters is its
    // argument, not a password.
    clientArgument,
    // Told in a sentence ("my password is …"): the words of prose that follow such words are none.
    told,
};

// Where a command's words run, up to a pipe, a separator or the line's end.
#define TESSELLON_WORDS u"(?!:)[^\\n|;&]{0,200}?"
// A value up to a blank, and not the mark a pass before put there.
// A quoted value ends at its quote; a bare one may hold quoted pieces; a quote left open runs to
// the line's end.
#define TESSELLON_VALUE u"(?!\\[secret\\])(\"(?:[^\"\\n\\\\]|\\\\.)*+\"|'[^'\\n]*+'|(?:[^\\s\"'\\\\]|\\\\.)++(?:\"(?:[^\"\\n\\\\]|\\\\.)*+\"?|'[^'\\n]*+'?|(?:[^\\s\"'\\\\]|\\\\.)++)*+|\"[^\"\\n]*+|'[^'\\n]*+)"
#define TESSELLON_SQL_VALUE u"(?!\\[secret\\])('(?:[^'\\n]|'')*+'|\"[^\"\\n]*+\"|[^\\s;,()'\"]++)"
#define TESSELLON_DATABASE_CLIENTS u"mongo(?:sh|dump|restore|import|export|stat|top|files)?|cqlsh|rabbitmqadmin|hdbsql|mycli"
#define TESSELLON_MYSQL_CLIENTS u"mysql(?:dump|admin|sh|import|show|check|binlog|slap|pump)?|mariadb(?:-?[a-z]++)?"
#define TESSELLON_NAME u"[A-Za-z_][\\w.\\-]{0,63}+"

struct Family {
    const char* name;
    // Folded texts of which a match holds one.
    std::array<const char16_t*, 8> cues;
    // The last group is the value; the text before it stays.
    const char16_t* pattern;
    Judge judge;
    // The group holding a name that must say password, or 0.
    int nameGroup = 0;
    // What the line before a match's line holds whole, from one of its starts, or null. A look
    // behind in the pattern would be tried at every reach back from every line.
    const char16_t* lineBefore = nullptr;
    // Signs of which a match holds one as written, or none: a text without any is not searched.
    std::array<const char16_t*, 2> signs = {};
};

const Family familyTable[] = {
    // Options that say password by their own word, on any command: each begins a word of the
    // command, as a password's own signs ("x{/rp", "a(-pw") do not.
    {"password-option", {u"-pw", u"-passw"},
        u"((?<![^\\s\"'])-(?:pw|passwd|password)(?:[ \\t]++|=))" TESSELLON_VALUE, Judge::option},
    {"password-switch", {u"/pass", u"/pw", u"/rp"},
        u"(?i)((?<![^\\s\"'])/(?:(?:pass|password|pw):|rp[ \\t]++))" TESSELLON_VALUE, Judge::option},
    // Key tools' old and new passphrases.
    {"key-tool-passphrase", {u"ssh-keygen", u"dropbearkey", u"puttygen"},
        u"\\b((?:ssh-keygen|dropbearkey|puttygen)(?:\\.exe)?\\b" TESSELLON_WORDS u"[ \\t]-[NP][ \\t]*+)" TESSELLON_VALUE, Judge::shaped},
    // Database and queue clients whose -p is the password, with or without a blank.
    {"client-password", {u"mongo", u"cqlsh", u"rabbitmqadmin", u"hdbsql", u"mycli", u"mariadb", u"mysql"},
        u"\\b((?:" TESSELLON_DATABASE_CLIENTS u"|" TESSELLON_MYSQL_CLIENTS u")\\b" TESSELLON_WORDS u"[ \\t]-p)(?![\\-<>|\\s])" TESSELLON_VALUE, Judge::shaped},
    {"client-password-argument", {u"mongo", u"cqlsh", u"rabbitmqadmin", u"hdbsql", u"mycli"},
        u"\\b((?:" TESSELLON_DATABASE_CLIENTS u")\\b" TESSELLON_WORDS u"[ \\t]-p[ \\t]++)(?![\\-<>|])" TESSELLON_VALUE, Judge::shaped},
    {"mysql-password-argument", {u"mysql", u"mariadb"},
        u"\\b((?:" TESSELLON_MYSQL_CLIENTS u")\\b" TESSELLON_WORDS u"[ \\t]-p[ \\t]++)(?![\\-<>|])" TESSELLON_VALUE, Judge::clientArgument},
    // Credential files of the mail fetchers and senders: "user ann password …", "password …" alone.
    {"user-password-pair", {u"user", u"login"},
        u"(?i)\\b((?:user(?:name)?|login)[ \\t]++(?!(?:and|or|und|oder|et|ou|y|o|e|&|/|for|to|of|the|a|an|is|in|on|by|from|with)[ \\t])(?:\"[^\"\\n]*+\"|'[^'\\n]*+'|[^\\s\"']++)[ \\t]++(?:(?:there[ \\t]++)?with[ \\t]++)?(?:password|passwd|pass)[ \\t]++)" TESSELLON_VALUE,
        Judge::lone},
    {"password-line", {u"pass"},
        u"(?mi)^([ \\t]*+(?:password|passwd|pass)[ \\t]++)" TESSELLON_VALUE u"[ \\t]*+$", Judge::lone, 0,
        u"(?i)[ \\t]{0,8}(?:account|host|user|username|from|auth|port|tls[a-z_]{0,20}|protocol|defaults|login|server)[ \\t][^\\n]{0,200}"},
    // The pooler's user list, and PPP's secrets: "user" "password", "user" * "password" *. A user is
    // a name with a letter in it; a build file's quoted arguments ("lib" "lib/${ARCH}", "/Zi",
    // "ARGS;TYPE" "CONDITION" ${ARGN}) hold paths, lists and variables of names (see
    // holdsVariablesOfAPath).
#define TESSELLON_USER u"(?=[^\"\\n]*?[A-Za-z])[\\w.@+\\-]++"
    {"quoted-user-list", {u"\""},
        u"(?m)^([ \\t]*+\"" TESSELLON_USER u"\"[ \\t]++)(?!\\[secret\\])(\"[^\"\\n]++\")[ \\t]*+$", Judge::lone},
    {"ppp-secrets", {u"\""},
        u"(?m)^([ \\t]*+\"" TESSELLON_USER u"\"[ \\t]++(?:\\*|\"[^\"\\n$(){};]*+\")[ \\t]++)(?!\\[secret\\]|\\$[{(])(\"[^\"\\n]*+\"|[^\\s\"#,\\\\][^\\s\"#,]*+)(?=(?:[ \\t]++(?:\\*|-|\"[^\"\\n]*+\"|[\\d.:/]++))?[ \\t]*+$)",
        Judge::lone},
    {"ppp-secrets-bare", {u"*"},
        u"(?m)^([ \\t]*+[^\\s\"#]++[ \\t]++\\*[ \\t]++)(?!\\[secret\\])([^\\s\"#]++)(?=[ \\t]++(?:\\*|-|[\\d.:/]++)[ \\t]*+$)", Judge::lone},
    // The database clients' password file, a line of its own: host:port:database:user:password.
    {"password-file-line", {u":"},
        u"(?m)^([ \\t]*+(?:[^:\\s#\\\\]|\\\\.)++:(?:\\d{1,5}+|\\*):(?![\\d]++:)(?:[^:\\s\\\\]|\\\\.)++:(?![\\d]++:)(?:[^:\\s\\\\]|\\\\.)++:)(?!\\[secret\\])((?:[^:\\s\\\\]|\\\\.)++)[ \\t]*+$",
        Judge::shaped},
    // A relay's password map: a host, then user:password.
    {"host-user-password", {u":"},
        u"(?m)^([ \\t]*+(?:\\[[\\w\\-]*+\\.[\\w.\\-]*+\\](?::\\d{1,5}+)?|[A-Za-z0-9\\-]++(?:\\.[A-Za-z0-9\\-]++)++(?::\\d{1,5}+|(?=[ \\t]++[^\\s:@]*+@)))[ \\t]++[^\\s:]++:)(?!\\[secret\\])([^\\s]++)[ \\t]*+$",
        Judge::shaped},
    // SQL that sets a password.
    {"sql-user-password", {u"password", u"identified"},
        u"(?i)\\b((?:(?:ALTER|CREATE)[ \\t]++(?:USER|ROLE|LOGIN)\\b|GRANT\\b)[^;\\n]{0,300}?\\b(?:IDENTIFIED[ \\t]++(?:WITH[ \\t]++\\w++[ \\t]++)?BY(?:[ \\t]++PASSWORD)?[ \\t]++|PASSWORD(?:[ \\t]*+=[ \\t]*+|[ \\t]++)))" TESSELLON_SQL_VALUE,
        Judge::shaped},
    {"sql-set-password", {u"password"},
        u"(?i)\\b(SET[ \\t]++PASSWORD\\b[^=\\n]{0,200}?=[ \\t]*+(?:PASSWORD[ \\t]*+\\([ \\t]*+)?)" TESSELLON_SQL_VALUE, Judge::shaped},
    // A password told in a sentence.
    {"told-password", {u"pass", u"pw", u"pin"},
        u"(?i)\\b((?:(?:my|the|our|your|his|her|their|this|that|new)[ \\t]++(?:[\\w\\-]++[ \\t]++){0,2}?)?(?:password|passcode|passphrase|passwd|pin|pw)(?:[ \\t]++(?:for|to|of)[ \\t]++(?:the[ \\t]++)?[^\\s:]++)?[ \\t]++(?:is|was|will[ \\t]++be|has[ \\t]++been[ \\t]++changed[ \\t]++to|is[ \\t]++now)(?!\\p{L})[ \\t]*+:?[ \\t]*+)(?!\\[secret\\])(\"[^\"\\n]++\"|'[^'\\n]++'|\u201c[^\u201d\\n]++\u201d|\u00ab[^\u00bb\\n]++\u00bb|[^\\s\"'\u201c\u201d\u00ab\u00bb]++)",
        Judge::told},
    {"told-password-elsewhere", {u"passwort", u"kennwort", u"mot de passe", u"contrase", u"senha", u"wachtwoord"},
        u"(?i)\\b((?:(?:mein|das|unser|dein|ihr)[ \\t]++(?:\\S++[ \\t]++){0,2}?(?:passwort|kennwort)[ \\t]++(?:ist|lautet|war)|(?:mon|le|notre|ton|votre|son)[ \\t]++(?:\\S++[ \\t]++)?mot[ \\t]++de[ \\t]++passe[ \\t]++(?:est|\u00e9tait)|(?:mi|la|tu|su|nuestra)[ \\t]++contrase(?:\u00f1|n)a[ \\t]++(?:es|era)|(?:minha|a|sua)[ \\t]++senha[ \\t]++(?:\u00e9|e|era)|(?:mijn|het)[ \\t]++wachtwoord[ \\t]++(?:is|was))(?!\\p{L})[ \\t]*+:?[ \\t]*+)(?!\\[secret\\])(\"[^\"\\n]++\"|'[^'\\n]++'|\u201c[^\u201d\\n]++\u201d|\u00ab[^\u00bb\\n]++\u00bb|[^\\s\"'\u201c\u201d\u00ab\u00bb]++)",
        Judge::told},
    // Names that say pass, pw, passwd or authtok in any case and place, after the shapes above,
    // whose values may hold such a name: "smtpPass", "bindpw",
    // "ansible_ssh_pass", "ldap_default_authtok", "<Server Pass=…>"; a scheme's "://" is an address's.
    // After a plus or slash glued to a letter, a digit or a mark it is a piece of a base64 run
    // ("…Hk+Q4pw6=", "[secret]+Q4pw6=" once a pass took the run's head), whose padding is no sign.
    {"password-name", {u"pass", u"pw", u"authtok"},
        u"(?<![\\w.\\-$])(?<![\\p{L}\\p{N}\\]][+/])((\"|')?(\\$?)(" TESSELLON_NAME u")\\2?([ \\t]*+(?:=>|[:=])(?![:=]|//)[ \\t]*+))" TESSELLON_VALUE, Judge::named, 4,
        nullptr, {u":", u"="}},
    {"password-name-line", {u"pass", u"pw", u"authtok"},
        u"(?m)^([ \\t]*+(" TESSELLON_NAME u")([ \\t]++))" TESSELLON_VALUE u"[ \\t]*+$", Judge::lone, 2},
    {"password-element", {u"pass", u"pw", u"authtok"},
        u"(<(" TESSELLON_NAME u")(?:[ \\t][^<>\\n]*+)?>)(?!\\[secret\\])([^<\\n]++)(?=</)", Judge::named, 2, nullptr, {u"</"}},
    {"password-setting", {u"pass", u"pw", u"authtok"},
        u"(?i)(\\b(?:key|name)[ \\t]*+=[ \\t]*+\"(" TESSELLON_NAME u")\"[ \\t]++value=\")(?!\\[secret\\])([^\"\\n]++)(?=\")", Judge::named, 2,
        nullptr, {u"=\""}},
};

#undef TESSELLON_WORDS
#undef TESSELLON_VALUE
#undef TESSELLON_USER
#undef TESSELLON_SQL_VALUE
#undef TESSELLON_DATABASE_CLIENTS
#undef TESSELLON_MYSQL_CLIENTS
#undef TESSELLON_NAME

struct Compiled {
    std::vector<std::unique_ptr<icu::RegexPattern>> families;
    std::vector<std::unique_ptr<icu::RegexPattern>> linesBefore;
    // Every family's cues once, and each family's by their place there: families share cues, and
    // a cue is looked for once in a text.
    std::vector<icu::UnicodeString> cues;
    std::vector<std::vector<std::size_t>> familyCues;
    std::unique_ptr<icu::RegexPattern> insert = compile(
        uR"((?i)\bINSERT[ \t]++(?:IGNORE[ \t]++)?INTO[ \t]++[\w."`\[\]]++[ \t]*+\(([^()\n]{1,1000}+)\)\s*+VALUES\s*+)");

    Compiled()
    {
        for (const Family& family : familyTable) {
            families.push_back(compile(icu::UnicodeString(family.pattern)));
            linesBefore.push_back(family.lineBefore ? compile(icu::UnicodeString(family.lineBefore)) : nullptr);
            familyCues.emplace_back();
            for (const char16_t* cue : family.cues) {
                if (!cue)
                    continue;
                const auto at = std::find(cues.begin(), cues.end(), icu::UnicodeString(cue));
                familyCues.back().push_back(std::size_t(at - cues.begin()));
                if (at == cues.end())
                    cues.emplace_back(cue);
            }
        }
    }
};

const Compiled& compiled()
{
    static const auto& patterns = *new Compiled;
    return patterns;
}

icu::UnicodeString lowered(const icu::UnicodeString& text)
{
    icu::UnicodeString result(text);
    result.toLower(icu::Locale::getRoot());
    return result;
}

// Words that end in "pass" and say nothing of a password ("askpass" names a program that asks for one,
// "getpass" a function that reads one).
constexpr const char16_t* passWords[] = {u"bypass", u"compass", u"encompass", u"overpass", u"underpass", u"trespass",
    u"surpass", u"subpass", u"multipass", u"renderpass", u"impass", u"firstpass", u"onepass", u"twopass", u"singlepass",
    u"askpass", u"getpass", u"minipass"};

constexpr const char16_t* passwordPieces[] = {u"pass", u"pw", u"passwd", u"pwd", u"authtok", u"pswd", u"passw", u"pword",
    u"passwort", u"kennwort"};

bool isAnyOf(const icu::UnicodeString& text, const std::vector<icu::UnicodeString>& words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

// A piece of a name (lower case) that says password.
bool saysPassword(const icu::UnicodeString& piece)
{
    static const auto& pieces = secretlines::asStrings(passwordPieces);
    static const auto& notPasswords = secretlines::asStrings(passWords);
    if (isAnyOf(piece, pieces))
        return true;
    if (piece.startsWith(u"authtok"))
        return true;
    if (isAnyOf(piece, notPasswords))
        return false;
    // A word joined in small letters: "bindpw", "rootpw", "smtppass", "mailpasswd".
    return (piece.endsWith(u"pass") || piece.endsWith(u"pw") || piece.endsWith(u"passwd") || piece.endsWith(u"authtok")) && piece.length() >= 5
        && piece.length() <= 16;
}

// What the names the named rules read hold.
constexpr const char16_t* namedRuleWords[] = {u"password", u"passwd", u"passphrase", u"pwd", u"secret", u"token"};

// A name that says password where the named rules do not read one: "smtpPass", "bindpw",
// "ansible_ssh_pass". Names those rules know ("db_password", "SMTP_PASS", "imap_pass") are theirs.
bool isFamilyName(const icu::UnicodeString& path)
{
    // A member's name decides, not the object's ("pass.upTo").
    const icu::UnicodeString name(path, path.lastIndexOf(u'.') + 1);
    const icu::UnicodeString lower = lowered(name);
    static const auto& knownNames = secretlines::asStrings(namedRuleWords);
    for (const icu::UnicodeString& known : knownNames) {
        if (lower.indexOf(known) >= 0)
            return false;
    }
    bool capitals = true;
    for (int32_t i = 0; i < name.length(); ++i)
        capitals = capitals && !u_islower(name.charAt(i));
    if (capitals && lower.indexOf(u"pass") >= 0)
        return false;
    // The last piece between signs, case changes and digits decides, as in "pw_dir" (a password
    // entry's folder) it does not.
    icu::UnicodeString last;
    for (int32_t i = 0; i < name.length();) {
        while (i < name.length() && !u_isalpha(name.charAt(i)))
            ++i;
        if (i == name.length())
            break;
        const int32_t start = i++;
        while (i < name.length() && u_isalpha(name.charAt(i)) && !(u_isupper(name.charAt(i)) && u_islower(name.charAt(i - 1))))
            ++i;
        last = icu::UnicodeString(lower, start, i - start);
    }
    return saysPassword(last);
}

// Words of prose after "the password is": what it is like, not what it is.
constexpr const char16_t* toldWords[] = {u"not", u"no", u"too", u"very", u"incorrect", u"correct", u"wrong", u"invalid",
    u"valid", u"required", u"optional", u"empty", u"blank", u"missing", u"set", u"unset", u"the", u"a", u"an", u"your", u"my",
    u"same", u"different", u"weak", u"strong", u"long", u"short", u"secure", u"insecure", u"safe", u"unsafe", u"case", u"still",
    u"now", u"also", u"only", u"just", u"never", u"always", u"usually", u"then", u"there", u"here", u"what", u"which", u"that",
    u"this", u"it", u"how", u"where", u"at", u"in", u"on", u"for", u"of", u"to", u"from", u"with", u"by", u"and", u"or", u"but",
    u"so", u"as", u"like", u"unknown", u"known", u"ok", u"okay", u"fine", u"good", u"bad", u"easy", u"hard", u"simple",
    u"complex", u"random", u"secret", u"private", u"public", u"same", u"wrong", u"right", u"one", u"two", u"about", u"at",
    u"nicht", u"falsch", u"richtig", u"leer", u"zu", u"sehr", u"das", u"der", u"die", u"ein", u"eine", u"pas", u"faux",
    u"vide", u"trop", u"le", u"la", u"un", u"une", u"requis", u"incorrecte", u"incorrecta", u"correcta", u"vac\u00eda", u"muy",
    u"demasiado", u"el", u"una", u"n\u00e3o", u"incorreta", u"muito", u"niet", u"onjuist", u"ongeldig", u"te", u"het", u"een",
    // What code and messages say of it: "password is None", "is unchanged", "was given", "ist abgelaufen".
    u"none", u"null", u"nil", u"given", u"read", u"made", u"unchanged", u"changed", u"expired", u"inactive", u"locked",
    u"found", u"older", u"all", u"sent",
    // Where it is and what it is made of, in a chat: "the password is below", "is: see above",
    // "is four words".
    u"below", u"above", u"see", u"attached", u"enclosed", u"following", u"pinned", u"shared", u"saved", u"stored", u"written",
    u"inside", u"under", u"behind", u"elsewhere", u"three", u"four", u"five", u"six", u"seven", u"eight", u"twelve", u"sixteen", u"ung\u00fcltig", u"abgelaufen", u"inaktiv", u"gesperrt", u"inactif", u"expir\u00e9", u"inactiva", u"caducada", u"inativa"};

bool isToldSecret(const icu::UnicodeString& told)
{
    // Without what ends the sentence or the string around it ("unchanged.\\n\"", "correct.&quot;);").
    icu::UnicodeString value = told;
    for (bool trimmed = true; trimmed && value.length() > 1;) {
        const int32_t last = value.length() - 1;
        const int32_t escape = last >= 1 && value.charAt(last - 1) == u'\\' && u_isalpha(value.charAt(last)) ? 2 : 0;
        const int32_t entity = value.endsWith(icu::UnicodeString(u"&quot;")) ? 6 : value.endsWith(icu::UnicodeString(u"&quot")) ? 5 : 0;
        const int32_t sign = icu::UnicodeString(u".,;:!?)\"'\u2026").indexOf(value.charAt(last)) >= 0 ? 1 : 0;
        const int32_t cut = std::max({escape, entity, sign});
        trimmed = cut > 0;
        value.truncate(value.length() - cut);
    }
    bool says = false;
    for (int32_t i = 0; i < value.length(); ++i)
        says = says || u_isalnum(value.charAt(i));
    // A word a manual's typesetting cut at the line's end ("sup\u2010") goes on below.
    const char16_t last = value.charAt(value.length() - 1);
    if (!says || last == u'\u2010' || last == u'\u00ad')
        return false;
    const char16_t first = value.charAt(0);
    if (first == u'"' || first == u'\'' || first == 0x201c || first == 0x00ab) {
        bool letterOrDigit = false;
        for (int32_t i = 1; i + 1 < value.length(); ++i)
            letterOrDigit = letterOrDigit || u_isalnum(value.charAt(i));
        return letterOrDigit;
    }
    const icu::UnicodeString lower = lowered(value);
    static const auto& prose = secretlines::asStrings(toldWords);
    if (isAnyOf(lower, prose))
        return false;
    bool letters = true, digits = true, small = true;
    for (int32_t i = 0; i < value.length(); ++i) {
        letters = letters && u_isalpha(value.charAt(i));
        digits = digits && u_isdigit(value.charAt(i));
        small = small && !u_isupper(value.charAt(i));
    }
    if (digits)
        return value.length() >= 4;
    // Words that describe: "hashed", "changing", "easily", "readable", "expensive".
    if (letters && small) {
        for (const char16_t* ending : {u"ed", u"ing", u"ly", u"able", u"ible", u"ive", u"ous", u"ful", u"less"}) {
            if (lower.endsWith(ending))
                return false;
        }
    }
    return secretlines::markedAfter(icu::UnicodeString(capitalName), value);
}

bool judged(Judge judge, const icu::UnicodeString& value, const icu::UnicodeString& sign);

// A value judged as one standing alone where a secret's goes; beside code when a name of code and
// its sign or an option comes before it.
bool loneJudged(const icu::UnicodeString& value, const icu::UnicodeString& sign, bool besideCode)
{
    // A variable of make or a shell in quotes stands for a value, as in a shaped line.
    if (value.startsWith(icu::UnicodeString(u"\"$")))
        return judged(Judge::shaped, value, sign);
    // A quoted value without blanks is judged by what its quotes hold.
    const char16_t first = value.charAt(0);
    if ((first == u'"' || first == u'\'') && value.length() > 2 && value.endsWith(icu::UnicodeString(first)) && value.indexOf(u' ') < 0)
        return secretlines::isLoneValue(icu::UnicodeString(value, 1, value.length() - 2), besideCode);
    return secretlines::isLoneValue(value, besideCode);
}

// Whether the family's value is a secret; sign is what stood between a name and the value.
bool judged(Judge judge, const icu::UnicodeString& value, const icu::UnicodeString& sign)
{
    switch (judge) {
    // As the long options' rule judges, or as a lone value ("iLdUyJp," is no word).
    case Judge::option: return secretlines::markedAfter(icu::UnicodeString(optionName), value) || loneJudged(value, sign, true);
    // What the name rule keeps for its code, placeholders and prose, unless it reads no value there
    // (one that begins with a sign) and the value stands alone as one: a word without blanks that
    // is no variable.
    case Judge::named:
        return secretlines::markedAfter(icu::UnicodeString(u"password") + (sign.isEmpty() ? icu::UnicodeString(u"=") : sign), value)
            || (value.charAt(0) != u'$' && value.indexOf(u' ') < 0 && loneJudged(value, sign, true));
    case Judge::shaped:
        // A variable of make or a shell in quotes ("$(DESTINSTALLBIN)") stands for a value.
        if (value.startsWith(icu::UnicodeString(u"\"$(")) || value.startsWith(icu::UnicodeString(u"\"${")))
            return false;
        // A shell's variable in quotes ("$fpath", "$@") is judged as a named value is: a variable stands for it.
        if (value.startsWith(icu::UnicodeString(u"\"$")))
            return secretlines::markedAfter(icu::UnicodeString(u"password="), value);
        return value != u"\"\"" && value != u"''" && secretlines::markedAfter(icu::UnicodeString(capitalName), value);
    case Judge::lone: return loneJudged(value, sign, false);
    case Judge::clientArgument: {
        // A name in small letters, then signs only (a quote, a bracket that ends the line's code).
        int32_t i = 0;
        while (i < value.length() && ((value.charAt(i) >= u'a' && value.charAt(i) <= u'z') || value.charAt(i) == u'_'))
            ++i;
        bool name = i > 0;
        for (; i < value.length(); ++i)
            name = name && !u_isalnum(value.charAt(i));
        return !name && secretlines::markedAfter(icu::UnicodeString(capitalName), value);
    }
    case Judge::told: return isToldSecret(value);
    }
    return false;
}

// A judgement as judged gives it, kept for the text: the same value after the same sign comes
// again and again in some texts, and is judged alike each time (a judgement made once is kept,
// and one past the text's limit stays past it).
bool judgedOnce(Judge judge, const icu::UnicodeString& value, const icu::UnicodeString& sign)
{
    thread_local std::uint64_t begun = 0;
    thread_local std::unordered_map<std::u16string, bool> known;
    if (begun != secretlines::judgementsBegun()) {
        known.clear();
        begun = secretlines::judgementsBegun();
    }
    // A long value is rare and is not kept.
    if (value.length() > 256)
        return judged(judge, value, sign);
    std::u16string key(1, char16_t(u'0' + int(judge)));
    key.append(sign.getBuffer(), std::size_t(sign.length())).push_back(u'\0');
    key.append(value.getBuffer(), std::size_t(value.length()));
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    const bool result = judged(judge, value, sign);
    known.emplace(std::move(key), result);
    return result;
}

struct Span {
    int32_t start;
    int32_t end;
};

// The spans, in order and apart, replaced in one pass: one replacement at a time would move the
// text after each, quadratic in a text of many.
void replaceSpans(icu::UnicodeString& text, const std::vector<Span>& spans)
{
    if (spans.empty())
        return;
    int32_t length = text.length();
    for (const Span& span : spans)
        length += markText().length() - (span.end - span.start);
    icu::UnicodeString result(length, 0, 0);
    int32_t copied = 0;
    for (const Span& span : spans) {
        result.append(text, copied, span.start - copied).append(markText());
        copied = span.end;
    }
    text = std::move(result.append(text, copied, text.length() - copied));
}

// Words that are a name alone, and common words too ("in one pass: …", "Passwort vergessen?").
constexpr const char16_t* plainWords[] = {u"pass", u"pw", u"passw", u"pword", u"passwort", u"kennwort"};

bool isPlainWord(const icu::UnicodeString& name)
{
    static const auto& words = secretlines::asStrings(plainWords);
    return isAnyOf(lowered(name), words);
}

// Whether a name family's match names a password as its shape says: a variable ("$smtpPass") only
// before a quoted value, and only a joined name at a line's start without a sign ("bindpw …", not
// "Passwort vergessen?"). A plain word's bare value is judged as a lone value.
bool nameAllows(const Family& family, icu::RegexMatcher& found, const icu::UnicodeString& text, icu::UnicodeString& sign, Judge& judge)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString name = found.group(family.nameGroup, status);
    // A plain word alone on its line's start is no name there, and cheaper to tell first.
    const bool nameLine = std::string_view(family.name) == "password-name-line";
    if (U_FAILURE(status) || (nameLine && isPlainWord(name)) || !isFamilyName(name))
        return false;
    // A long generated run may end in the word by chance, as a base64 key's does: a key, no name.
    if (name.length() >= 16 && secretdetail::looksRandom(name, 0, name.length()))
        return false;
    // A class's name where it is declared ("class RegionInfoPass : public FunctionPass").
    const int32_t nameStart = found.start(family.nameGroup, status);
    const icu::UnicodeString before(text, std::max(0, nameStart - 7), std::min(nameStart, 7));
    if (before.endsWith(icu::UnicodeString(u"class ")) || before.endsWith(icu::UnicodeString(u"struct ")))
        return false;
    // Inside an address's user information ("postgres://app:[XD6pw=…@db") the address's rule reads
    // the password whole.
    for (int32_t at = nameStart - 1; at >= 2 && at >= nameStart - 256 && !u_isWhitespace(text.charAt(at)); --at) {
        if (text.charAt(at) == u'/' && text.charAt(at - 1) == u'/' && text.charAt(at - 2) == u':')
            return false;
    }
    const int32_t valueStart = found.start(found.groupCount(), status);
    const char16_t first = valueStart < text.length() ? text.charAt(valueStart) : u' ';
    const bool quoted = first == u'"' || first == u'\'';
    if (std::string_view(family.name) == "password-name") {
        sign = found.group(5, status);
        if (found.group(3, status) == u"$" && !quoted)
            return false;
        // A quoted name is closed by its quote ("\"pw\": …"); a quote before a name alone opens a
        // value ("\"Pw=5<…\"").
        const int32_t nameEnd = found.end(family.nameGroup, status);
        if (found.start(2, status) >= 0 && (nameEnd >= text.length() || text.charAt(nameEnd) != text.charAt(found.start(2, status))))
            return false;
        // A plain word before a bare value is judged as a lone value is ("pass = from;" is code),
        // and only after an equals sign ("in one pass: …" is a sentence); a variable there is code's.
        if (isPlainWord(name) && !quoted) {
            judge = Judge::lone;
            return sign.indexOf(u'=') >= 0 && first != u'$';
        }
        return true;
    }
    return true;
}

bool holdsLetterOrDigit(const icu::UnicodeString& value)
{
    for (int32_t i = 0; i < value.length(); ++i) {
        if (u_isalnum(value.charAt(i)))
            return true;
    }
    return false;
}

// Whether only blanks, or signs that close what holds the value, follow it on its line.
bool endsItsLine(const icu::UnicodeString& text, int32_t at)
{
    for (; at < text.length() && text.charAt(at) != u'\n'; ++at) {
        const char16_t c = text.charAt(at);
        if (c != u' ' && c != u'\t' && c != u'\r' && icu::UnicodeString(u",;)]}>/\"'").indexOf(c) < 0)
            return false;
    }
    return true;
}

// Whether a quoted value begins or ends as the quoted word before it does, four characters or more
// but not all of it ("full-upgrade" "dist-upgrade", "emc6d102-*" "emc6d103-*"): an item of a list
// of words or patterns, not a user's password.
bool isListItem(const icu::UnicodeString& text, int32_t valueStart, const icu::UnicodeString& value)
{
    int32_t close = valueStart - 1;
    while (close >= 0 && (text.charAt(close) == u' ' || text.charAt(close) == u'\t'))
        --close;
    if (close < 1 || text.charAt(close) != u'"' || value.length() < 2 || value.charAt(0) != u'"')
        return false;
    const int32_t open = text.lastIndexOf(u'"', 0, close);
    if (open < 0)
        return false;
    const icu::UnicodeString before(text, open + 1, close - open - 1);
    const icu::UnicodeString inner(value, 1, value.length() - (value.endsWith(icu::UnicodeString(u"\"")) ? 2 : 1));
    int32_t prefix = 0, suffix = 0;
    while (prefix < before.length() && prefix < inner.length() && before.charAt(prefix) == inner.charAt(prefix))
        ++prefix;
    while (suffix < before.length() && suffix < inner.length()
        && before.charAt(before.length() - 1 - suffix) == inner.charAt(inner.length() - 1 - suffix))
        ++suffix;
    // A password that begins with the whole user's name ("ann2024!") is still one.
    const int32_t shared = std::max(prefix, suffix);
    return shared >= 4 && shared < before.length();
}

// Whether a quoted value holds a variable of make or a shell ("lib/${ARCH}", "$(DESTDIR)/usr") and
// around it only a path's or a list's letters and signs: it stands for a value. A password's
// signs, or capitals, small letters and digits mixed, around one ("Xstx$(F2KD2plz)3Y#67") are a
// password's.
bool holdsVariablesOfAPath(const icu::UnicodeString& value)
{
    bool variable = false, upper = false, lower = false, digit = false;
    for (int32_t i = 0; i < value.length();) {
        const char16_t open = i + 1 < value.length() && value.charAt(i) == u'$' ? value.charAt(i + 1) : u'\0';
        if (open == u'{' || open == u'(') {
            int32_t end = i + 2;
            while (end < value.length() && (u_isalnum(value.charAt(end)) || value.charAt(end) == u'_'))
                ++end;
            if (end - (i + 2) >= 3 && end < value.length() && value.charAt(end) == (open == u'{' ? u'}' : u')')) {
                i = end + 1;
                variable = true;
                continue;
            }
        }
        const char16_t c = value.charAt(i++);
        upper |= u_isupper(c) != 0;
        lower |= u_islower(c) != 0;
        digit |= u_isdigit(c) != 0;
        if (!u_isalnum(c) && icu::UnicodeString(u"\"/._-:;,=@+ ").indexOf(c) < 0)
            return false;
    }
    return variable && !(upper && lower && digit);
}

bool isLineEnd(char16_t c) { return (c >= u'\n' && c <= u'\r') || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Whether the words a line before a password line begins with can begin at from: two letters
// of ASCII after at most eight blanks begin them only as their words do in any case (a letter
// outside ASCII may fold into theirs, and is left to the pattern).
bool mayBeginLineBefore(const icu::UnicodeString& text, int32_t from, int32_t end)
{
    for (int blanks = 0; from < end && blanks < 8 && (text.charAt(from) == u' ' || text.charAt(from) == u'\t'); ++blanks)
        ++from;
    if (end - from < 2 || text.charAt(from) >= 0x80 || text.charAt(from + 1) >= 0x80)
        return true;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const char16_t pair[] = {lower(text.charAt(from)), lower(text.charAt(from + 1)), 0};
    for (const char16_t* start : {u"ac", u"ho", u"us", u"fr", u"au", u"po", u"tl", u"pr", u"de", u"lo", u"se"}) {
        if (pair[0] == start[0] && pair[1] == start[1])
            return true;
    }
    return false;
}

// Whether the line that ends before lineStart holds what before matches whole, from its start or
// from a place after any other line end in it (where a "^" would match too).
bool followsLine(icu::RegexMatcher& before, const icu::UnicodeString& text, int32_t lineStart)
{
    if (lineStart == 0 || text.charAt(lineStart - 1) != u'\n')
        return false;
    const int32_t end = lineStart - 1;
    int32_t start = end;
    while (start > 0 && text.charAt(start - 1) != u'\n')
        --start;
    for (int32_t from = start; from < end; ++from) {
        if ((from != start && !isLineEnd(text.charAt(from - 1))) || !mayBeginLineBefore(text, from, end))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        before.region(from, end, status);
        if (U_SUCCESS(status) && before.matches(status) && U_SUCCESS(status))
            return true;
    }
    return false;
}

bool isSecretColumn(const icu::UnicodeString& name);

// Whether a secret's name and its sign, or the blank after it, come right before a place on its
// line: what stands there is that name's value.
bool followsSecretsName(const icu::UnicodeString& text, int32_t at)
{
    const auto isBlankAt = [&](int32_t i) { return i >= 0 && secretdetail::isBlank(text.charAt(i)); };
    int32_t i = at - 1;
    const bool blank = isBlankAt(i);
    while (isBlankAt(i))
        --i;
    const bool arrow = i >= 1 && text.charAt(i) == u'>' && text.charAt(i - 1) == u'=';
    if (arrow || (i >= 0 && (text.charAt(i) == u':' || text.charAt(i) == u'='))) {
        i -= arrow ? 2 : 1;
        while (isBlankAt(i))
            --i;
    } else if (!blank) {
        return false;
    }
    if (i >= 0 && (text.charAt(i) == u'"' || text.charAt(i) == u'\''))
        --i;
    // A name as the names' rule reads one: word characters, dots and dashes.
    const int32_t nameEnd = i + 1;
    while (i >= 0 && (secretdetail::isPatternWordCharacter(text.charAt(i)) || text.charAt(i) == u'-' || text.charAt(i) == u'.'))
        --i;
    return nameEnd > i + 1 && isSecretColumn(icu::UnicodeString(text, i + 1, nameEnd - i - 1));
}

// Where the secret's value begins that a place stands in, or -1: the place itself right after a
// secret's name and its sign; or, inside a word (a run without blanks), the word after a secret's
// name, its sign and a blank, or the rest of a word that begins with the name and its sign (an
// API key's value holding a password's name after a sign).
int32_t secretsValueAround(const icu::UnicodeString& text, int32_t at)
{
    if (followsSecretsName(text, at))
        return at;
    int32_t start = at;
    while (start > 0 && !secretdetail::isBlank(text.charAt(start - 1)) && !isLineEnd(text.charAt(start - 1)))
        --start;
    if (start == at)
        return -1;
    if (followsSecretsName(text, start))
        return start;
    int32_t sign = start;
    while (sign < at && text.charAt(sign) != u'=' && text.charAt(sign) != u':')
        ++sign;
    int32_t nameStart = start;
    while (nameStart < sign && (text.charAt(nameStart) == u'"' || text.charAt(nameStart) == u'\'' || text.charAt(nameStart) == u'$'))
        ++nameStart;
    int32_t nameEnd = sign;
    while (nameEnd > nameStart && (text.charAt(nameEnd - 1) == u'"' || text.charAt(nameEnd - 1) == u'\''))
        --nameEnd;
    if (sign < at && nameEnd > nameStart && isSecretColumn(icu::UnicodeString(text, nameStart, nameEnd - nameStart)))
        return sign + 1;
    return -1;
}

bool takeFamily(const Family& family, const icu::RegexPattern& pattern, const icu::RegexPattern* lineBefore, icu::UnicodeString& text)
{
    auto found = matcher(pattern, text);
    const auto before = lineBefore ? matcher(*lineBefore, text) : nullptr;
    const int32_t valueGroup = found->groupCount();
    std::vector<Span> taken;
    UErrorCode status = U_ZERO_ERROR;
    const bool passwordNames = std::string_view(family.name) == "password-name";
    // Past a name that is not taken, the search goes on from its value, which may hold one
    // ("opts: bindpw=…"); inside a secret's value such a name takes the value's head with it
    // (below). A long value is passed over whole, so a line costs its length.
    int32_t resume = -1;
    const auto resumeInValue = [&](const Span& value) {
        if (passwordNames && value.end - value.start <= 512)
            resume = value.start;
    };
    for (bool more = found->find(status); more && U_SUCCESS(status);
         more = resume >= 0 ? found->find(std::exchange(resume, -1), status) : found->find(status)) {
        // A match whose line does not follow such a line is none: the search goes on from the
        // next character, as it would past a failed look behind.
        while (before && !followsLine(*before, text, found->start(status))) {
            // A line begins after a line end only, and past a match that holds none the search goes
            // on as it is.
            const int32_t start = found->start(status), end = found->end(status);
            bool lineEnd = false;
            for (int32_t at = start; at < end && !lineEnd; ++at)
                lineEnd = isLineEnd(text.charAt(at));
            more = lineEnd ? found->find(start + 1, status) : found->find(status);
            if (!more || U_FAILURE(status))
                break;
        }
        if (!more || U_FAILURE(status))
            break;
        Span value{found->start(valueGroup, status), found->end(valueGroup, status)};
        if (U_FAILURE(status) || value.start < 0 || value.start == value.end || (!taken.empty() && value.start < taken.back().end))
            continue;
        icu::UnicodeString sign;
        Judge judge = family.judge;
        if (family.nameGroup && !nameAllows(family, *found, text, sign, judge)) {
            resumeInValue(value);
            continue;
        }
        // A sentence's punctuation after a bare value is the sentence's.
        if (judge == Judge::told) {
            while (value.end - value.start > 1 && icu::UnicodeString(u".,;:!?)").indexOf(text.charAt(value.end - 1)) >= 0)
                --value.end;
        }
        const icu::UnicodeString shown(text, value.start, value.end - value.start);
        if (shown.startsWith(markText()) || !holdsLetterOrDigit(shown))
            continue;
        // After a name, a value ends its line, or what its line goes on with closes it: one that an
        // operator or more words follow is code's or a sentence's.
        if (family.nameGroup && std::string_view(family.name) != "password-element" && !endsItsLine(text, value.end))
            continue;
        if ((std::string_view(family.name) == "quoted-user-list" || std::string_view(family.name) == "ppp-secrets")
            && isListItem(text, value.start, shown))
            continue;
        if (std::string_view(family.name) == "quoted-user-list" && holdsVariablesOfAPath(shown))
            continue;
        if (!judgedOnce(judge, shown, sign)) {
            resumeInValue(value);
            continue;
        }
        // A name inside the value of another secret's name (a password that holds a password's
        // name and a colon) is part of that value: what stands before it there goes with the
        // rest, or the outer name's rule would find it standing.
        if (passwordNames) {
            const int32_t head = secretsValueAround(text, found->start(status));
            if (head >= 0 && (taken.empty() || head >= taken.back().end))
                value.start = std::min(value.start, head);
        }
        taken.push_back(value);
    }
    replaceSpans(text, taken);
    return !taken.empty();
}

// A column's name that says it holds a password or another secret.
bool isSecretColumn(const icu::UnicodeString& name)
{
    const icu::UnicodeString lower = lowered(name);
    for (const char16_t* word : {u"password", u"passwd", u"passphrase", u"secret", u"token", u"api_key", u"apikey"}) {
        if (lower.indexOf(word) >= 0)
            return true;
    }
    return isFamilyName(name);
}

bool isSqlBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The rows of an insert whose columns name a password: each such column's value, when it holds a
// literal (a quoted text, or a call on one: "crypt('…', gen_salt('bf'))"), is the mark.
bool takeInsertedPasswords(icu::UnicodeString& text)
{
    auto found = matcher(*compiled().insert, text);
    std::vector<Span> taken;
    UErrorCode status = U_ZERO_ERROR;
    while (found->find(status) && U_SUCCESS(status)) {
        std::vector<bool> secretColumns;
        const icu::UnicodeString columns = found->group(1, status);
        bool any = false;
        for (int32_t start = 0; start <= columns.length();) {
            int32_t end = columns.indexOf(u',', start);
            if (end < 0)
                end = columns.length();
            icu::UnicodeString column(columns, start, end - start);
            column.findAndReplace(u"`", u"").findAndReplace(u"\"", u"").findAndReplace(u"[", u"").findAndReplace(u"]", u"");
            column.trim();
            secretColumns.push_back(isSecretColumn(column));
            any = any || secretColumns.back();
            start = end + 1;
        }
        if (!any)
            continue;
        int32_t at = found->end(status);
        // Rows: "(…), (…)", each value a quoted text, a call or a bare word.
        while (at < text.length() && text.charAt(at) == u'(') {
            ++at;
            for (std::size_t column = 0; at < text.length();) {
                while (at < text.length() && isSqlBlank(text.charAt(at)))
                    ++at;
                const int32_t start = at;
                int depth = 0;
                bool literal = false;
                while (at < text.length()) {
                    const char16_t c = text.charAt(at);
                    if (c == u'\'' || c == u'"') {
                        literal = true;
                        ++at;
                        while (at < text.length() && text.charAt(at) != c)
                            ++at;
                        // A doubled quote goes on inside the text.
                        if (at + 1 < text.length() && text.charAt(at + 1) == c) {
                            ++at;
                            continue;
                        }
                        ++at;
                        continue;
                    }
                    if (c == u'(')
                        ++depth;
                    else if (c == u')' && depth-- == 0)
                        break;
                    else if (c == u',' && depth == 0)
                        break;
                    ++at;
                }
                int32_t end = at;
                while (end > start && isSqlBlank(text.charAt(end - 1)))
                    --end;
                if (column < secretColumns.size() && secretColumns[column] && literal && end - start > 2
                    && text.compare(start, markText().length(), markText()) != 0)
                    taken.push_back({start, end});
                ++column;
                if (at >= text.length() || text.charAt(at) == u')')
                    break;
                ++at;
            }
            ++at;
            while (at < text.length() && isSqlBlank(text.charAt(at)))
                ++at;
            if (at >= text.length() || text.charAt(at) != u',')
                break;
            ++at;
            while (at < text.length() && isSqlBlank(text.charAt(at)))
                ++at;
        }
        if (at > found->end(status))
            found->reset(std::min(at, text.length()));
    }
    replaceSpans(text, taken);
    return !taken.empty();
}

} // namespace

const std::vector<std::string_view>& cues()
{
    static const auto& list = *new std::vector<std::string_view>{"pw", "authtok", "/rp", "ssh-keygen", "dropbearkey", "puttygen",
        "mariadb", "mycli", "mongo", "cqlsh", "rabbitmqadmin", "hdbsql", "identified", "pin is", "pin was", "kennwort",
        "senha", "wachtwoord", "insert"};
    return list;
}

bool holdsLineShape(std::string_view text)
{
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
        std::size_t next = at + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            ++next;
        if (next > at + 1 && next < text.size() && (text[next] == '"' || text[next] == '*'))
            return true;
    }
    // A line ending in " *" (PPP's secrets), a bracketed host's port, a port or a user's at sign
    // before user:password.
    for (std::size_t at = text.find(" *"); at != std::string_view::npos; at = text.find(" *", at + 1)) {
        if (at + 2 == text.size() || text[at + 2] == '\n' || text[at + 2] == '\r')
            return true;
    }
    for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > at + 1 && end < text.size() && (text[end] == ' ' || text[end] == '\t')) {
            const std::size_t lineEnd = std::min(text.find('\n', end), text.size());
            if (text.substr(end, lineEnd - end).find(':') != std::string_view::npos)
                return true;
        }
    }
    const std::size_t at = text.find('@');
    return at != std::string_view::npos && text.find(':', at) != std::string_view::npos && text.find(' ') < at;
}

bool takeFamilies(icu::UnicodeString& text)
{
    // A judgement's own text is judged by the other rules alone.
    if (secretlines::judging())
        return false;
    const Compiled& patterns = compiled();
    const icu::UnicodeString lower = lowered(text);
    bool changed = false;
    // Whether each cue is in the text: unknown, no, yes.
    std::vector<signed char> cuesFound(patterns.cues.size(), -1);
    const secretdetail::CharacterPairs pairs(lower);
    const auto found = [&](std::size_t cue) {
        if (cuesFound[cue] < 0)
            cuesFound[cue] = pairs.mayHold(patterns.cues[cue]) && lower.indexOf(patterns.cues[cue]) >= 0;
        return cuesFound[cue] > 0;
    };
    for (std::size_t i = 0; i < std::size(familyTable); ++i) {
        const auto& signs = familyTable[i].signs;
        if (std::any_of(patterns.familyCues[i].begin(), patterns.familyCues[i].end(), found)
            && (!signs[0] || std::any_of(signs.begin(), signs.end(), [&](const char16_t* sign) { return sign && text.indexOf(sign) >= 0; })))
            changed = takeFamily(familyTable[i], *patterns.families[i], patterns.linesBefore[i].get(), text) || changed;
    }
    if (lower.indexOf(u"insert") >= 0 && lower.indexOf(u"values") >= 0)
        changed = takeInsertedPasswords(text) || changed;
    return changed;
}

} // namespace tessellon::core::secretfamilies
