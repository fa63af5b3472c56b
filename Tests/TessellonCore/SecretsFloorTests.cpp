// SPDX-License-Identifier: MIT
// The defined patterns as a floor, at a seed chosen per run (printed on failure): random passwords,
// names and frames in the shapes where examples once fell short of them (key blocks quoted,
// commented out or written with escaped line ends, capital names whose other words speak about a
// secret, long schemes, placeholders' frames around a password). Both redactions leave nothing the
// patterns name but the mark, and the exact one gives what each shape should become.
#include "TessellonCore/Secrets.h"
#include "Support/SecretsReference.h"
#include "Support/TestSeed.h"
#include "SecretsDraws.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;
using tessellon::test::floorFinds;
using tessellon::test::takenPieces;

namespace {

// Random pieces for one run.
class Draw {
public:
    explicit Draw(unsigned seed)
        : m_random(seed)
    {
    }

    std::size_t below(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random); }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(N)];
    }

    // A password of printable characters, blank excluded, leaving out those the shape cannot hold.
    std::string password(std::string_view excluded, int shortest = 8, int longest = 40)
    {
        std::string result;
        for (int length = between(shortest, longest); int(result.size()) < length;) {
            const char c = char('!' + below('~' - '!' + 1));
            if (excluded.find(c) == std::string_view::npos)
                result += c;
        }
        return result;
    }

    std::string from(std::string_view alphabet, int length)
    {
        std::string result;
        for (int i = 0; i < length; ++i)
            result += alphabet[below(alphabet.size())];
        return result;
    }

    std::string base64(int length) { return from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", length); }

private:
    std::mt19937 m_random;
};

// One drawn text, what the exact redaction makes of it, and pieces neither redaction may keep.
struct Case {
    std::string text;
    std::string expected;
    std::vector<std::string> secrets;
};

// What the defined patterns take from the given text that a redaction of it still shows.
std::string keptOfTaken(const std::string& given, const std::string& redacted)
{
    for (const std::string& piece : takenPieces(given)) {
        if (redacted.find(piece) != std::string::npos)
            return piece;
    }
    return {};
}

// Runs every case through both redactions: the floor in both (nothing the patterns find in the
// output, nothing they take from the input left in it), the expected text in the exact one, and
// no secret piece in either. Counts the cases that failed and shows the first.
void expectFloorHolds(const char* shape, unsigned seed, int count, const std::function<Case(Draw&)>& make)
{
    Draw draw(seed);
    int exactFailures = 0, screenFailures = 0;
    std::string exactExample, screenExample;
    for (int i = 0; i < count; ++i) {
        const Case drawn = make(draw);
        const std::string exact = redactSecrets(drawn.text);
        const std::string screen = redactRecognizedText(drawn.text);
        const auto failure = [&](const std::string& redacted, bool exactOne) -> std::string {
            if (const auto found = floorFinds(redacted))
                return "the " + *found;
            if (const std::string piece = keptOfTaken(drawn.text, redacted); !piece.empty())
                return "\"" + piece + "\", which the patterns take from the text, kept";
            for (const std::string& secret : drawn.secrets) {
                if (redacted.find(secret) != std::string::npos)
                    return "\"" + secret + "\" kept";
            }
            if (exactOne && redacted != drawn.expected)
                return "expected " + drawn.expected;
            return {};
        };
        if (const std::string why = failure(exact, true); !why.empty() && exactFailures++ == 0)
            exactExample = drawn.text + "  ->  " + exact + "  (" + why + ")";
        if (const std::string why = failure(screen, false); !why.empty() && screenFailures++ == 0)
            screenExample = drawn.text + "  ->  " + screen + "  (" + why + ")";
    }
    EXPECT_EQ(exactFailures, 0) << shape << " of " << count << ", " << tessellon::test::seedTrace(seed) << ", e.g. " << exactExample;
    EXPECT_EQ(screenFailures, 0) << shape << " on screen of " << count << ", " << tessellon::test::seedTrace(seed) << ", e.g. " << screenExample;
}

// A seed per run; TESSELLON_SEED repeats a failed run's.
unsigned floorSeedForThisRun()
{
    return tessellon::test::seedForThisRun();
}

const char* const keyLabels[] = {"PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY", "OPENSSH PRIVATE KEY", "ENCRYPTED PRIVATE KEY"};

// Body lines of a key: each long, or one short line alone.
std::vector<std::string> keyBody(Draw& draw, bool shortBlock)
{
    std::vector<std::string> lines;
    if (shortBlock) {
        lines.push_back(draw.base64(draw.between(8, 24)));
        return lines;
    }
    for (int i = draw.between(1, 5); i > 0; --i)
        lines.push_back(draw.base64(64));
    lines.push_back(draw.base64(draw.between(4, 40)) + "==");
    return lines;
}

// A key block whose every line carries the prefix a reply's quote or a comment gives it: the
// block goes from its first line to its end line, the first line's prefix and the text around
// it stay.
TEST(SecretsFloor, AKeyBlockWithPrefixedLinesGoesWhole)
{
    const unsigned seed = floorSeedForThisRun();
    expectFloorHolds("prefixed key block", seed, 600, [](Draw& draw) {
        static const char* const prefixes[] = {"> ", ">> ", "# ", "// ", "; ", "-- ", " * "};
        const std::string prefix = draw.pick(prefixes);
        const std::string label = draw.pick(keyLabels);
        const auto body = keyBody(draw, draw.below(4) == 0);
        std::string text = "Ann wrote:\n" + prefix + "-----BEGIN " + label + "-----\n";
        for (const auto& line : body)
            text += prefix + line + "\n";
        text += prefix + "-----END " + label + "-----\nthanks";
        return Case{text, "Ann wrote:\n" + prefix + "[secret]\nthanks", body};
    });
}

// A key block whose end line is missing (it scrolled off the screen's foot, or the copy was cut)
// and whose lines carry a reply's quote, a table cell's bars or a C string's quotes: the block
// runs to the end of the text, its short last line and what follows included.
TEST(SecretsFloor, AKeyBlockWithoutItsEndLineGoesToTheTextsEnd)
{
    const unsigned seed = floorSeedForThisRun();
    expectFloorHolds("key block without its end line", seed, 600, [](Draw& draw) {
        static const char* const frames[][2] = {{">> ", ""}, {"> > ", ""}, {"| ", " |"}, {"|", "|"}, {"\"", "\\n\""}, {"  \"", "\\n\"\\"}};
        const auto& frame = draw.pick(frames);
        const std::string label = draw.pick(keyLabels);
        const auto body = keyBody(draw, draw.below(4) == 0);
        std::string text = "Ann wrote:\n" + std::string(frame[0]) + "-----BEGIN " + label + "-----" + frame[1];
        for (const auto& line : body)
            text += "\n" + std::string(frame[0]) + line + frame[1];
        static const char* const after[] = {"", "\n", "\nthanks", "\n>> see you"};
        text += draw.pick(after);
        return Case{text, "Ann wrote:\n" + std::string(frame[0]) + "[secret]", body};
    });
}

// A key block written on one line with its line ends escaped, as a string of JSON, a C string, an
// octal escape or an address writes them; short blocks too.
TEST(SecretsFloor, AKeyBlockWithEscapedLineEndsGoesWhole)
{
    const unsigned seed = floorSeedForThisRun();
    expectFloorHolds("escaped key block", seed, 800, [](Draw& draw) {
        static const char* const escapes[] = {"\\u000a", "\\x0a", "\\012", "%0A", "\\u000A", "\\r\\n", "\\n"};
        static const char* const frames[][2] = {{"{\"key\": \"", "\"}"}, {"key = \"", "\";"}, {"", ""}, {"k=", "&next=1"}};
        const std::string escape = draw.pick(escapes);
        const auto& frame = draw.pick(frames);
        const std::string label = draw.pick(keyLabels);
        const auto body = keyBody(draw, draw.below(2) == 0);
        std::string block = "-----BEGIN " + label + "-----" + escape;
        for (const auto& line : body)
            block += line + escape;
        block += "-----END " + label + "-----";
        const std::string tail = draw.below(2) == 0 ? escape : "";
        return Case{frame[0] + block + tail + frame[1], frame[0] + std::string("[secret]") + tail + frame[1], body};
    });
}

// Every ending the rules once read as a name about a secret rather than one holding it, and words
// that hold a secret's word inside a longer one: after a secret's word in capitals the name is
// the defined pattern's all the same.
const char* const aboutEndings[] = {"COUNT", "COUNTS", "TYPE", "TYPES", "FILE", "PATH", "URL", "URI", "NAME", "HINT", "LEN",
    "LENGTH", "LIMIT", "SIZE", "TTL", "EXPIRY", "EXPIRES", "EXPIRES_IN", "ENV", "ENDPOINT", "HEADER", "FIELD", "PROMPT", "LABEL",
    "POLICY", "COMMAND", "CMD", "HELPER", "STORE", "MANAGER", "RESET", "VERSION", "KIND", "FORMAT", "ENCODING", "MAX", "MIN",
    "USAGE", "ID", "STATE", "STATUS", "MODE", "FLAG", "FLAGS", "ENABLED", "REQUIRED", "DIR", "SUPPORT", "ALGORITHM", "ALGO", "BITS"};

TEST(SecretsFloor, EveryValueOfACapitalSecretsNameGoes)
{
    const unsigned seed = floorSeedForThisRun();
    expectFloorHolds("capital name", seed, 4000, [](Draw& draw) {
        static const char* const heads[] = {"AUTH", "API_KEY", "DB_PASSWORD", "SESSION_TOKEN", "CLIENT_SECRET", "X_AUTH", "PASS",
            "SSH_KEY", "VAULT_TOKEN", "OAUTH", "SMTP_PASS", "CREDENTIALS"};
        static const char* const whole[] = {"AUTHOR", "AUTHORS", "KEYWORD", "KEYBOARD_LAYOUT", "PASSTHROUGH", "BYPASS", "MONKEY",
            "TOKENIZER", "COMPASS_HEADING"};
        static const char* const forms[][2] = {{"", "="}, {"", " = "}, {"", ": "}, {"export ", "="}, {"  ", ":\t"}};
        const std::string name = draw.below(5) == 0 ? std::string(draw.pick(whole)) : std::string(draw.pick(heads)) + "_" + draw.pick(aboutEndings);
        const auto& form = draw.pick(forms);
        std::string value, secret;
        switch (draw.below(7)) {
        // A backslash escapes the quote or the line end after it, as a shell reads it.
        case 0: value = "\"" + (secret = draw.password("\"\\")) + "\""; break;
        case 1: value = "'" + (secret = draw.password("'\\")) + "'"; break;
        case 2: value = secret = draw.password("\"'\\"); break;
        case 3: secret = draw.base64(draw.between(12, 40)); value = "\"Basic " + secret + "\""; break;
        case 4: secret = draw.password("\"'\\", 16, 40); value = "Bearer " + secret; break;
        case 5: secret = draw.from("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", 6); value = "${" + secret + "}"; break;
        default: secret = draw.from("abcdefghij", 5); value = "{{ .Values." + secret + " }}"; break;
        }
        const std::string kept = draw.below(2) == 0 ? "" : "\nnext line";
        return Case{form[0] + name + form[1] + value + kept, form[0] + name + form[1] + "[secret]" + kept, {secret}};
    });
}

// A scheme of any length: the password of the address's user information goes.
TEST(SecretsFloor, APasswordAfterALongSchemeGoes)
{
    const unsigned seed = floorSeedForThisRun();
    expectFloorHolds("long scheme", seed, 3000, [](Draw& draw) {
        // A scheme as long ones are written, words joined by its signs: random letters and digits
        // there read as a generated value and may go too. No word has a "k", so no provider key's
        // prefix (whose pattern comes first) stands in it.
        static const char* const words[] = {"postgresql", "mysql", "psycopg2", "asyncpg", "redis", "sentinel", "tls",
            "cluster", "replica", "primary", "vendor", "internal", "proxy", "pool", "mongodb", "srv", "amqp", "sql", "server"};
        static const char* const joins[] = {"+", ".", "-"};
        std::string scheme = draw.pick(words);
        for (const int length = draw.between(33, 80); int(scheme.size()) < length;)
            scheme += std::string(draw.pick(joins)) + draw.pick(words);
        const std::string user = draw.from("abcdefghijklmnopqrstuvwxyz", draw.between(1, 8));
        // Without "=": a password holding ",pwd=" is a name and value of its own, whose value runs on.
        const std::string password = draw.password("/@=", 8, 40);
        static const char* const arounds[][2] = {{"", ""}, {"connect to ", " now"}, {"url=", ""}};
        const auto& around = draw.pick(arounds);
        const std::string rest = "@db.example.com/x";
        return Case{around[0] + scheme + "://" + user + ":" + password + rest + around[1],
            around[0] + scheme + "://" + user + ":[secret]" + rest + around[1], {password}};
    });
}

// A password that lands in a template's or a variable's frame is a secret under any name; a frame
// keeps only a template's expression or a variable's name, and only where no defined pattern names
// the value (a name in small letters).
TEST(SecretsFloor, AFrameKeepsOnlyWhatReadsAsAnExpressionOrAName)
{
    const unsigned seed = floorSeedForThisRun();
    static const char* const names[][2] = {{"db_password=", "db_password=[secret]"}, {"password: ", "password: [secret]"},
        {"DB_PASSWORD=", "DB_PASSWORD=[secret]"}, {"\"api_token\": ", "\"api_token\": [secret]"}};
    static const char* const frames[][2] = {{"{{", "}}"}, {"{{ ", " }}"}, {"${", "}"}, {"${DB_PASS:-", "}"}, {"${A:?", "}"}};
    expectFloorHolds("password in a frame", seed, 4000, [](Draw& draw) {
        const auto& name = draw.pick(names);
        const auto& frame = draw.pick(frames);
        // A password as generators make them: letters of both cases and digits mixed, and a sign.
        // One holding a secret's name and its sign ("btPw:v1FK2") is a name and value of their own
        // after the frame's blank, which the rules take apart from the name before it: drawn again.
        std::string inner;
        do {
            inner = draw.password("\"'{}$ ", 8, 24);
            const std::size_t mixAt = draw.below(inner.size() - 4);
            inner.replace(mixAt, 4, draw.from("abcdefghijklmnopqrstuvwxyz", 1) + draw.from("0123456789", 1) + draw.from("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2));
            const std::size_t signAt = (mixAt + 4 + draw.below(inner.size() - 4)) % inner.size();
            inner[signAt] = draw.from("!#%&*+,-./:;<=>?@[]^_`|~", 1)[0];
        } while (tessellon::test::holdsSecretNameAndSign(inner));
        return Case{name[0] + std::string(frame[0]) + inner + frame[1], name[1], {inner}};
    });
    // What reads as the frame's own content stays under a name in small letters and goes under a
    // capital one.
    for (const std::string value : {"{{ .Values.db.password }}", "{{ .Values.db.password | b64enc }}", "{{ vault \"secret/db\" }}",
             "${DB_PASSWORD}", "${db_pass:-}", "${NAME:?must be set}", "$DB_PASSWORD"}) {
        EXPECT_EQ(redactSecrets("db_password=" + value), "db_password=" + value);
        EXPECT_EQ(redactSecrets("DB_PASSWORD=" + value), "DB_PASSWORD=[secret]");
    }
    // An error's message is words, each in one case or capitalised, or a variable's name; letters
    // whose case changes within a word read as a password.
    const std::pair<const char*, bool> messages[] = {{"${NAME:?Set NAME first.}", true}, {"${NAME:?DB_PASS is unset, SET it}", true},
        {"${NAME:?don't leave it empty}", true}, {"${NAME:?PASSword}", false}, {"${NAME:?set PASSword}", false},
        {"${NAME:?passWORD}", false}, {"${NAME:?McSecret}", false}};
    for (const auto& [value, stays] : messages)
        EXPECT_EQ(redactSecrets(std::string("db_password=") + value), stays ? std::string("db_password=") + value : "db_password=[secret]")
            << value;
}

// Texts where another rule takes first the context a pattern's match begins in (a name, an
// address's "@", a run's head): what the pattern takes from the text goes all the same.
TEST(SecretsFloor, WhatAPatternTakesGoesWhenAnotherRuleTookItsContext)
{
    const std::string texts[] = {
        // A capital name's value, after an address password that runs over the name.
        "/xsk-> \\u000aAUTHOR.-----END PRIVATE KEY-----://:postgres\"AKIA'u^,O@kQNA@T#'[=\\14[secret]AUTHOR:L;]*nus.w(Vo?c=G@iZm?"
        "c30XGIBT^wW49:Bearer \ndV1g<V_Q@_ENg3T($eJ^wiJ.",
        // An address's password whose "@" goes with a token's value after it.
        "sk-://\\u000aF2dbfgdyua4u(Z\"|6>,i:H`BP4KFk5G]eyJhbGciOiJIUzI1@AUTHOR(Yx.f'*hU<v<Y\\cFapp:xN$>laKWC5uto;J~_<}]s$)0fev-&Ipp0siBearer ",
        "// ',C5,[_mj;p[8Hv4~.!wG\"fion://7sZv%1\\^{W[Jb#tapp:{{postgresne6Ml.&>UaW>eyJhbGciOiJIUzI1@Bearer TOKEN_IDAUTHOR> sk-plain "
        "wordsy>rujO,app:&EcF]vc,8wNqy6=to9#Pff`.x",
        // A name whose value is on the next line, the name taken with the value of the one before.
        "plain words-----END PRIVATE KEY-----AUTH_HEADER=Gv?=<4G+W[>X{rWmY-?[4YEiy7Zrwbk#$FK[secret]y'Wf!k# y#[Q||!_# -----END PRIVATE "
        "KEY-----{{TOKEN_ID:\n/eyJhbGciOiJIUzI1\"}}ghp_:x",
        // A long run that an escape's digits begin, its tail taken as a token.
        "-----BEGIN PRIVATE KEY-----Basic .AUTH_HEADER}}-----END PRIVATE KEY-----?\?/FoQH);`DZ\"Pxe_=a5{30+gwzAy+*F/]K\\012postgres"
        "AUTH_HEADERsk-eyJhbGciOiJIUzI1<G61H#\\5WP|2*CH#  @+?r\"t6DnjmV)59X(r(\\%!sk_live_postgres@AUTHORz8B'[>S]'16$0Wn\\",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(keptOfTaken(text, redactSecrets(text)), "") << text;
        EXPECT_EQ(keptOfTaken(text, redactRecognizedText(text)), "") << text;
    }
}

// Every shape above mixed into one text with ordinary lines: the floor holds however they meet, and
// nothing the patterns take from the mixture is left.
TEST(SecretsFloor, MixturesOfTheShapesLeaveNothingThePatternsName)
{
    const unsigned seed = floorSeedForThisRun();
    Draw draw(seed);
    const std::vector<std::string> pieces = {"-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----", "\\u000a", "%0A", "\\012",
        "> ", "# ", "// ", "\n", " ", "AUTH_HEADER", "TOKEN_ID", "AUTHOR", "=", ":", "\"", "'", "Basic ", "Bearer ", "{{", "}}",
        "${", "}", "://", "app:", "@", "/", "postgres", "eyJhbGciOiJIUzI1", ".", "sk-", "ghp_", "AKIA", "sk_live_", "[secret]",
        "plain words", "x"};
    int failures = 0;
    std::string example;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int k = draw.between(1, 20); k > 0; --k) {
            text += pieces[draw.below(pieces.size())];
            if (draw.below(3) == 0)
                text += draw.password("", 4, 40);
        }
        for (const std::string& redacted : {redactSecrets(text), redactRecognizedText(text)}) {
            std::string why;
            if (const auto found = floorFinds(redacted))
                why = "the " + *found;
            else if (const std::string piece = keptOfTaken(text, redacted); !piece.empty())
                why = "\"" + piece + "\", which the patterns take from the text, kept";
            if (!why.empty() && failures++ == 0)
                example = text + "  ->  " + redacted + "  (" + why + ")";
        }
    }
    EXPECT_EQ(failures, 0) << "seed " << seed << ", e.g. " << example;
}

} // namespace
