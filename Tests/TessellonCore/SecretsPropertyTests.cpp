// SPDX-License-Identifier: MIT
// Random values at a seed chosen per run (printed on failure): passwords as password managers make
// them in the shapes the defined patterns name, long generated runs, and mixtures of every shape
// the rules look at, which both redactions must bring to their fixed point in one call.
#include "TessellonCore/Secrets.h"
#include "Support/TestSeed.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;

namespace {

unsigned seedForThisRun()
{
    return tessellon::test::seedForThisRun();
}

// Sixteen characters from the printable set without the blank, leaving out those the form's own
// syntax cannot hold.
std::string password(std::mt19937& random, std::string_view excluded)
{
    std::string alphabet;
    for (char c = '!'; c <= '~'; ++c) {
        if (excluded.find(c) == std::string_view::npos)
            alphabet += c;
    }
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string result;
    for (int i = 0; i < 16; ++i)
        result += alphabet[pick(random)];
    return result;
}

struct Form {
    const char* before;
    const char* after;
    const char* excluded;
    // The whole text once redacted.
    const char* expected;
};

// A password holding a secret's name and sign ("DSN=h9B…") makes an assignment whose value runs on
// past an address form's own signs ("@db/app" goes with it).
const std::regex holdsAnAssignment("(KEY|SECRET|TOKEN|PASS|DSN|CREDENTIAL|AUTH|DATABASE_URL)[A-Z0-9_]*[ \t]*[=:]");

TEST(SecretsProperties, NoPrintablePasswordInAPatternsFormIsKept)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const Form forms[] = {
        {"DB_PASSWORD=\"", "\"", "\"\\", "DB_PASSWORD=[secret]"},
        {"DB_PASSWORD='", "'", "'", "DB_PASSWORD=[secret]"},
        {"DB_PASSWORD=", "", "\"'", "DB_PASSWORD=[secret]"},
        {"postgres://app:", "@db/app", "/", "postgres://app:[secret]@db/app"},
        {"export API_TOKEN=\"", "\"\n", "\"\\`$", "export API_TOKEN=[secret]\n"},
    };
    for (const Form& form : forms) {
        int kept = 0;
        std::string example;
        for (int i = 0; i < 5000; ++i) {
            // A password holding a secret's name and sign ("DSN=h9B…") makes an assignment whose
            // value runs on past the form's own signs ("@db/app" goes with it): not this form.
            std::string secret;
            do
                secret = password(random, form.excluded);
            while (std::regex_search(secret, holdsAnAssignment));
            const std::string text = form.before + secret + form.after;
            const std::string redacted = redactSecrets(text);
            if (redacted != form.expected && kept++ == 0)
                example = text + "  ->  " + redacted;
        }
        EXPECT_EQ(kept, 0) << "form " << form.before << "…" << form.after << ", e.g. " << example;
    }
}

// A password that a placeholder's signs happen to frame ("${…}", "{{…}}", "$(…)", "<…>") still holds
// the signs a password manager mixes in, which no variable, template or command holds: a secret.
TEST(SecretsProperties, APasswordFramedAsAPlaceholderIsASecret)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const std::pair<const char*, const char*> frames[] = {{"${", "}"}, {"${A:-", "}"}, {"${A:?", "}"}, {"{{", "}}"},
        {"$(", ")"}, {"`", "`"}, {"<", ">"}, {"%", "%"}, {"$", ""}, {"\\&", ""}};
    const std::string signs = "&*^~";
    std::uniform_int_distribution<std::size_t> pickSign(0, signs.size() - 1);
    int kept = 0;
    std::string example;
    for (const auto& [open, close] : frames) {
        for (int i = 0; i < 2000; ++i) {
            std::string inner = password(random, "\"'/@").substr(0, 12);
            inner[std::uniform_int_distribution<std::size_t>(0, inner.size() - 1)(random)] = signs[pickSign(random)];
            const std::string value = open + inner + close;
            for (const auto& [text, expected] : {std::pair{"DB_PASSWORD=" + value, std::string("DB_PASSWORD=[secret]")},
                     std::pair{"postgres://app:" + value + "@db/app", std::string("postgres://app:[secret]@db/app")}}) {
                // Such an assignment takes the address's rest too: not the address form's shape.
                if (text.starts_with("postgres:") && std::regex_search(inner, holdsAnAssignment))
                    continue;
                if (redactSecrets(text) != expected && kept++ == 0)
                    example = text + "  ->  " + redactSecrets(text);
            }
        }
    }
    // Capitals and digits alone, as a generator set to them makes: no sign tells them, but a digit
    // inside a word, which a variable's name never has.
    const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", digits = "0123456789";
    std::uniform_int_distribution<std::size_t> pickCapital(0, capitals.size() - 1), pickDigit(0, digits.size() - 1),
        pickEither(0, capitals.size() + digits.size() - 1);
    const std::pair<const char*, const char*> variables[] = {{"$", ""}, {"%", "%"}, {"${", "}"}, {"${A:-$", "}"}};
    for (const auto& [open, close] : variables) {
        for (int i = 0; i < 2000; ++i) {
            std::string inner;
            for (int k = 0; k < 15; ++k)
                inner += (capitals + digits)[pickEither(random)];
            inner[0] = capitals[pickCapital(random)];
            const std::size_t at = std::uniform_int_distribution<std::size_t>(1, inner.size() - 2)(random);
            inner[at] = digits[pickDigit(random)];
            inner[at + 1] = capitals[pickCapital(random)];
            const std::string text = "DB_PASSWORD=" + std::string(open) + inner + close;
            if (redactSecrets(text) != "DB_PASSWORD=[secret]" && kept++ == 0)
                example = text + "  ->  " + redactSecrets(text);
        }
    }
    EXPECT_EQ(kept, 0) << "e.g. " << example;
}

// A secret's name with a letter of another script in it ("naïve_token", "пароль_token") is read
// as the pattern reads it, whole: its value goes as the same name's without the letter does.
TEST(SecretsProperties, ALetterOfAnotherScriptInASecretsNameChangesNothing)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    // Each name with its secret's word, which the letter goes before or after, never inside.
    const std::pair<const char*, const char*> names[] = {{"access_token", "token"}, {"client_secret", "secret"},
        {"db_password", "password"}, {"api_key", "api_key"}, {"db_passwd", "passwd"}, {"secret_key", "secret"},
        {"private-key", "private-key"}};
    const char* letters[] = {"é", "ï", "ß", "ж", "п", "中", "ü", "ø", "𝔸", "ñ"};
    const char* forms[][2] = {{"", "="}, {"", ": "}, {"\"", "\": \""}, {"export ", "="}, {"set ", " = '"}};
    std::uniform_int_distribution<std::size_t> pickName(0, std::size(names) - 1), pickLetter(0, std::size(letters) - 1),
        pickForm(0, std::size(forms) - 1);
    int kept = 0;
    std::string example;
    for (int i = 0; i < 2000; ++i) {
        const auto& [whole, word] = names[pickName(random)];
        const std::string name = whole;
        const std::size_t start = name.find(word), end = start + std::string_view(word).size();
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, name.size() - (end - start))(random);
        if (at > start)
            at += end - start;
        const std::string letter = letters[pickLetter(random)];
        const auto& form = forms[pickForm(random)];
        const std::string secret = password(random, "\"'\\`$ ,;(){}[]");
        const std::string ascii = form[0] + name + form[1] + secret;
        const std::string text = form[0] + std::string(name).insert(at, letter) + form[1] + secret;
        const std::size_t letterAt = std::string_view(form[0]).size() + at;
        for (const auto redact : {&redactSecrets, &redactRecognizedText}) {
            std::string redacted = redact(text);
            if (redacted.size() >= letterAt + letter.size() && redacted.compare(letterAt, letter.size(), letter) == 0)
                redacted.erase(letterAt, letter.size());
            if (redacted != redact(ascii) && kept++ == 0)
                example = text + "  ->  " + redact(text) + "  but  " + ascii + "  ->  " + redact(ascii);
        }
    }
    EXPECT_EQ(kept, 0) << "e.g. " << example;
}

TEST(SecretsProperties, NoLongRunWithTheMixIsKept)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(32, 96);
    const char* contexts[][2] = {{"", ""}, {"id ", " end"}, {"\"value\": \"", "\","}, {"/srv/", "/data"}};
    int kept = 0;
    std::string example;
    for (int i = 0; i < 10000; ++i) {
        std::string run;
        int upper = 0, lower = 0, digits = 0;
        while (upper < 2 || lower < 2 || digits < 3) {
            run.clear();
            upper = lower = digits = 0;
            for (int k = length(random); k > 0; --k) {
                const char c = alphabet[pick(random)];
                upper += c >= 'A' && c <= 'Z';
                lower += c >= 'a' && c <= 'z';
                digits += c >= '0' && c <= '9';
                run += c;
            }
        }
        const auto& context = contexts[i % std::size(contexts)];
        const std::string text = context[0] + run + context[1];
        const std::string redacted = redactSecrets(text);
        if (redacted != std::string(context[0]) + "[secret]" + context[1] && kept++ == 0)
            example = text + "  ->  " + redacted;
    }
    EXPECT_EQ(kept, 0) << "e.g. " << example;
}

// Cases fuzzing found where a second pass changed what the first gave: a value that became the
// mark let the words after it read as a name and its value, a header's scheme word, invisible
// characters inside a name, a long run the rules took only from the text as given (after a name
// glued to a word), a mark read as a key body's characters beside a base64 piece, two touching
// marks joined into one that the signs after it then read as a value's rest, and values kept by
// reading a string's escapes as breaks that reading them as written takes.
TEST(SecretsProperties, MinimisedCasesReachTheirFixedPointInOnePass)
{
    for (const std::string text : {"AUTH=passwXk29fjq8Slint Secret:a e", "AUTHORIZATION: basic dXNlcjpodW50ZXIyWGsyOWZqcThMbQ==",
             "Authorization: Basic dXNlcjpodW50ZXIy\nAUTHORIZATION: basic YWxpY2U6czNjcjN0", "PASS\u200bWORD=hunter2Xk29 Token:\u200b a b",
             "api\u200b_key: Xk29fjq8LmQ2 TOKEN=\u00ad1 x", "SECRET: a\nTOKEN: b c\nKEY=\u200bd",
             "\uff21PASSWORDcurl -utokenpasswKEYsk-ghp_LmQ2wRtY7pZ3=",
             "\n[MIIEvQIBADANBgkqhkiG9w0BAQEFAASC# = sk-ghp_LmQ2wRtY7pZ3api_keyKEY)*#:api_key@SECRET token",
             ";api_key = DE89370400440532013000ghp_[secret]\",",
             "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCtokenLmQ2wRtY7pZ3,Secret=<\\ra ;&\\nTOKEN\n[secret]code: 123456Bearer",
             "Authorization=\\nDE89370400440532013000aapp=://'AUTH}}$AKIASECRETPASSWORDLmQ2wRtY7pZ3db"}) {
        const std::string exact = redactSecrets(text);
        EXPECT_EQ(redactSecrets(exact), exact) << text;
        const std::string screen = redactRecognizedText(text);
        EXPECT_EQ(redactRecognizedText(screen), screen) << text;
    }
}

TEST(SecretsProperties, RedactingRandomMixturesTwiceChangesNothingMore)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    // Pieces of the shapes the rules look at, and what lies between them.
    const std::vector<std::string> pieces = {"AUTH", "TOKEN", "SECRET", "PASSWORD", "KEY", "password", "token", "api_key", "Secret",
        "Authorization", "basic", "Bearer", "=", ":", ": ", " = ", " ", "  ", "\t", "\n", "\"", "'", "`", "$", "{", "}", "<", ">",
        "(", ")", "[", "]", "@", "/", "+", "==", "://", "postgres", "app", "db", "-p", "mysql", "curl -u", "sk-", "ghp_", "AKIA",
        "eyJ", ".", ",", ";", "&", "#", "%", "*", "\u200b", "\u00ad", "\u00a0", "\u3000", "\uff21", "Xk29fjq8", "LmQ2wRtY7pZ3",
        "hunter2", "a", "e", "1", "4111 1111 1111 1111", "-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----",
        "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC", "dXNlcjpwYXNz", "[secret]", "passw", "lint", "code: 123456", "DE89370400440532013000"};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 24);
    int exactFailures = 0, screenFailures = 0;
    std::string exactExample, screenExample;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int k = count(random); k > 0; --k)
            text += pieces[pick(random)];
        const std::string exact = redactSecrets(text);
        if (redactSecrets(exact) != exact && exactFailures++ == 0)
            exactExample = text;
        const std::string screen = redactRecognizedText(text);
        if (redactRecognizedText(screen) != screen && screenFailures++ == 0)
            screenExample = text;
    }
    EXPECT_EQ(exactFailures, 0) << "e.g. " << exactExample;
    EXPECT_EQ(screenFailures, 0) << "e.g. " << screenExample;
}

} // namespace
