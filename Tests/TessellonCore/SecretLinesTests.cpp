// SPDX-License-Identifier: MIT
// A secret's value on the line after its name, its label or its prompt, as settings forms and
// terminals put it and recognition reads it, in both redactions with passwords drawn at random;
// and secrets with an invisible character of any kind inside, which must go whole.
#include "TessellonCore/Secrets.h"
#include "SecretsDraws.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;
using tessellon::test::drawGeneratedRun;
using tessellon::test::drawPassword;
using tessellon::test::seedForThisRun;
using tessellon::test::withValue;

namespace {

struct PairRow {
    const char* text;
    const char* expected;
};

// The label stays, the value goes; "@V@" is the value.
const PairRow pairs[] = {
    {"DB_PASSWORD\n@V@", "DB_PASSWORD\n[secret]"},
    {"DB PASSWORD\n@V@", "DB PASSWORD\n[secret]"},
    {"  SMTP_PASS:\n  @V@", "  SMTP_PASS:\n  [secret]"},
    {"Password\n@V@", "Password\n[secret]"},
    {"Password:\n@V@", "Password:\n[secret]"},
    {"Password *\n@V@", "Password *\n[secret]"},
    {"API Key\n@V@", "API Key\n[secret]"},
    {"Client Secret\n@V@", "Client Secret\n[secret]"},
    {"Access token\n@V@", "Access token\n[secret]"},
    {"Mot de passe\n@V@", "Mot de passe\n[secret]"},
    {"\u041f\u0430\u0440\u043e\u043b\u044c\n@V@", "\u041f\u0430\u0440\u043e\u043b\u044c\n[secret]"},
    {"\u30d1\u30b9\u30ef\u30fc\u30c9\n@V@", "\u30d1\u30b9\u30ef\u30fc\u30c9\n[secret]"},
    {"Enter password:\n@V@", "Enter password:\n[secret]"},
    {"[sudo] password for ann:\n@V@", "[sudo] password for ann:\n[secret]"},
    {"Enter passphrase (empty for no passphrase):\n@V@", "Enter passphrase (empty for no passphrase):\n[secret]"},
    {"Password for 'https://ann@git.example.com':\n@V@", "Password for 'https://ann@git.example.com':\n[secret]"},
    {"- name: X_PASSWORD\n  value: \"@V@\"", "- name: X_PASSWORD\n  value: [secret]"},
    {"- name: API_TOKEN\n  value: @V@", "- name: API_TOKEN\n  value: [secret]"},
    {"{\"name\": \"DB_PASS\",\n\"value\": \"@V@\"}", "{\"name\": \"DB_PASS\",\n\"value\": [secret]}"},
    {"$ echo $X_PASSWORD\n@V@", "$ echo $X_PASSWORD\n[secret]"},
    {"ann@host:~$ echo \"${GITHUB_TOKEN}\"\n@V@\nann@host:~$ ", "ann@host:~$ echo \"${GITHUB_TOKEN}\"\n[secret]\nann@host:~$ "},
    {"printenv DB_PASSWORD\n@V@", "printenv DB_PASSWORD\n[secret]"},
    {"first\nDB_PASSWORD\n@V@\nAPI_KEY\n@V@\nlast", "first\nDB_PASSWORD\n[secret]\nAPI_KEY\n[secret]\nlast"},
};

TEST(SecretLines, AValueOnTheLineAfterItsNameGoesAndTheNameStays)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    for (const PairRow& row : pairs) {
        int kept = 0, keptOnScreen = 0;
        std::string example, screenExample;
        for (int draw = 0; draw < 150; ++draw) {
            const bool quoted = std::string(row.text).find("\"@V@\"") != std::string::npos;
            const std::string value = drawPassword(random, quoted ? "\"\\" : "\"'\\");
            const std::string text = withValue(withValue(row.text, value), value);
            const std::string expected = row.expected;
            const std::string exact = redactSecrets(text);
            if ((exact != expected || redactSecrets(exact) != exact) && kept++ == 0)
                example = text + "  ->  " + exact;
            const std::string screen = redactRecognizedText(text);
            if ((screen != expected || redactRecognizedText(screen) != screen) && keptOnScreen++ == 0)
                screenExample = text + "  ->  " + screen;
        }
        EXPECT_EQ(kept, 0) << example;
        EXPECT_EQ(keptOnScreen, 0) << "on screen: " << screenExample;
    }
}

// A value that reads as a word or as code only once its signs are taken for a sentence's end
// ("UVXXV?:,", "NVBQHAE?"), a reference's ampersand ("&.mgoRC_") or a call ("otx(ueuHUbXA)")
// goes: a sentence ends in one sign, perhaps repeated, long capitals that are a word read as one,
// an ampersand or a star comes before a name, never before a method's dot, and code's names alone
// where a value goes read as words.
TEST(SecretLines, AWordOrNameWithAGeneratorsSignsGoes)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const auto letters = [&](const char* from, std::size_t count) {
        std::string drawn;
        for (std::size_t i = 0; i < count; ++i)
            drawn += from[random() % std::strlen(from)];
        return drawn;
    };
    const char* const forms[] = {"Password *\n@V@", "Password:\n@V@", "ann * @V@ *", "rootpw @V@", "influx -username ann -password @V@"};
    for (int draw = 0; draw < 200; ++draw) {
        std::string value;
        if (draw % 4 == 3) {
            // A call or a member whose name mixes cases as a generator does: one small letter
            // between capitals.
            std::string name = letters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 4 + random() % 6);
            name.insert(random() % name.size(), std::string(1, char('A' + random() % 26)) + char('a' + random() % 18) + char('A' + random() % 26));
            value = letters("abcdefghijklmnopqrstuvwxyz", 3) + (random() % 2 ? "(" + name + ")" : "." + name + ";");
            // Or small letters with a digit between them ("dd5z.tm65;").
            if (random() % 3 == 0)
                value = letters("abcdefghijklmnopqrstuvwxyz", 2) + letters("0123456789", 1) + letters("abcdefghijklmnopqrstuvwxyz", 1) + "."
                    + letters("abcdefghijklmnopqrstuvwxyz0123456789", 4) + ";";
        } else if (draw % 3 == 2) {
            // Capitals as long as few acronyms are and reading as no word, then one sign.
            value = letters("BCDFGHJKLMNPQRSTVWXZ", 6 + random() % 6) + "?!.,"[random() % 4];
        } else if (draw % 3 == 0) {
            // Capitals, then two or three different signs of a sentence's end.
            value = letters("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4 + random() % 8);
            std::string ends = "?:,;!.";
            std::shuffle(ends.begin(), ends.end(), random);
            value += ends.substr(0, 2 + random() % 2);
        } else {
            value = std::string(1, "&*"[random() % 2]) + "." + letters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_", 5 + random() % 8);
        }
        for (const char* form : forms) {
            const std::string text = withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    // A capitalised run of letters holding a pair no word holds ("Wqnviqq?").
    for (int draw = 0; draw < 100; ++draw) {
        const std::string value = letters("BCDFGHJKLMNPRSTVWXYZ", 1) + letters("abcdefghijklmnopqrstuvwxyz", 1 + random() % 3) + "q"
            + letters("bcdfghjklmnprtvwxz", 1) + letters("abcdefghijklmnopqrstuvwxyz", 1 + random() % 3) + "?!."[random() % 3];
        for (const char* form : {"Password\n@V@", "Password:\n@V@"}) {
            const std::string text = withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    // Capitals that read as no word before digits that are no width ("GXB7605;", "KZW_3391,"): a
    // generator's, not a constant's name ("SHA256;", "X509;" below).
    for (int draw = 0; draw < 50; ++draw) {
        const std::string value = letters("BCDFGHJKLMNPQRSTVWXZ", 3 + random() % 2) + (random() % 2 ? "_" : "") + letters("6789", 1)
            + letters("0123456789", 2 + random() % 4) + ";,"[random() % 2];
        for (const char* form : {"Password\n@V@", "Password:\n@V@"}) {
            const std::string text = withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    // A secret's word among capitals that read as no word, then signs as above ("FGGAIKEYM;,"): a
    // generator's, not another name where the value would go ("PGPASSWORD", "OAUTH_TOKEN" below).
    for (int draw = 0; draw < 50; ++draw) {
        const char* const words[] = {"KEY", "DSN", "AUTH", "PASS", "TOKEN", "SECRET"};
        std::string ends = "?:,;!.";
        std::shuffle(ends.begin(), ends.end(), random);
        const std::string value = letters("BCDFGHJKLMNPQRSTVWXZ", 5 + random() % 3) + words[random() % std::size(words)]
            + letters("BCDFGHJKLMNPQRSTVWXZ", random() % 3) + ends.substr(0, 2 + random() % 2);
        for (const char* form : {"Password *\n@V@", "influx -username ann -password @V@"}) {
            const std::string text = withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    // A label's word called as code ("pin(iaZYfcZHkUs)"), as a generator's name is: no label of
    // its own, whose hint would follow it after a blank ("PIN (4 digits)").
    for (int draw = 0; draw < 50; ++draw) {
        const char* const words[] = {"pin", "pw", "token", "secret", "passcode"};
        std::string name = letters("abcdefghijklmnopqrstuvwxyz", 2 + random() % 3);
        name += std::string(1, char('A' + random() % 26)) + char('a' + random() % 18) + char('A' + random() % 26)
            + letters("abcdefghijklmnopqrstuvwxyz", 1 + random() % 3);
        const std::string value = std::string(words[random() % std::size(words)]) + "(" + name + ")";
        for (const char* form : {"Password\n@V@", "Password:\n@V@"}) {
            const std::string text = withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(name), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(name), std::string::npos) << text;
        }
    }
    for (const char* text : {"Password\nWillkommen!", "Password:\nForgotten?", "Password:\nPIN (4 digits)", "Password:\nREQUIRED.", "Password:\nHELLO...", "Password *\nRequired!", "Password\nINVALID", "Password\nSTRONG!", "Password:\nCHANGEME", "influx -username ann -password XXXXXXXX",
             "Password:\nPASSWORT", "Password:\n*createAAEvalPass();", "influx -username ann -password PGPASSWORD", "Password:\nOAUTH_TOKEN,",
             "Password *\nMYSQLPASSWORD;", "Password:\nSECRET_KEY_BASE,", "influx -username ann -password PASSPHRASE",
             "Password:\nreq.body.toString();", "Password:\nSHA256;", "Password:\nX509;", "Password:\nCP1252;", "Password:\nAES_128;"})
        EXPECT_EQ(redactSecrets(text), text);
}

// An escaped break or tab inside a JSON or C string is one to its reader and to every rule: a
// secret after it goes as on its own line, its name stays, and so does the line after it (after a
// tab, screen text takes the value to its line's end). Values drawn per run.
TEST(SecretLines, ASecretAfterAnEscapedBreakOrTabGoesAsOnItsOwnLine)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const auto draw = [&](std::string_view from, std::size_t count) {
        std::string drawn;
        for (std::size_t i = 0; i < count; ++i)
            drawn += from[random() % from.size()];
        return drawn;
    };
    const std::string_view base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    struct Shape {
        std::string name;
        std::string line;
        std::string secret;
    };
    const std::function<Shape()> shapes[] = {
        [&] {
            // A key that holds a secret's name and its sign ("…6tPW=") is a name and value of its
            // own as written, whose value runs on past the escape after it.
            std::string key;
            do
                key = draw(base64, 43) + "=";
            while (tessellon::test::holdsSecretNameAndSign(key));
            return Shape{"APP_KEY=", "APP_KEY=base64:" + key, key};
        },
        [&] {
            const std::string key = draw("0123456789abcdef", 32);
            return Shape{"SENTRY_DSN=", "SENTRY_DSN=https://" + key + "@o" + draw("0123456789", 6) + ".ingest.sentry.io/" + draw("0123456789", 7), key};
        },
        [&] {
            const std::string password = drawPassword(random, "@/:\\\"' ");
            return Shape{"DATABASE_URL=", "DATABASE_URL=postgres://app:" + password + "@db.internal:5432/app", password};
        },
        [&] {
            const std::string credentials = draw(base64, 4 * (3 + random() % 8));
            return Shape{"AUTH_HEADER=", "AUTH_HEADER=Basic " + credentials, credentials};
        },
        [&] {
            const std::string token = drawGeneratedRun(random, 24 + random() % 16);
            return Shape{"AUTH_HEADER=", "AUTH_HEADER=Bearer " + token, token};
        },
        [&] {
            const std::string key = "AKIA" + draw("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
            return Shape{"", key, key};
        },
    };
    const char* const escapes[] = {"\\n", "\\r\\n", "\\t"};
    const char* const strings[] = {"{\"env\": \"FIRST=1@E@@S@@E@NEXT=1\"}", "const char* env = \"FIRST=1@E@@S@@E@NEXT=1\";"};
    for (int draws = 0; draws < 40; ++draws) {
        for (const auto& shapeOf : shapes) {
            const Shape shape = shapeOf();
            for (const char* escape : escapes) {
                for (const char* string : strings) {
                    std::string text = string;
                    text.replace(text.find("@E@"), 3, escape);
                    text.replace(text.find("@S@"), 3, shape.line);
                    text.replace(text.find("@E@"), 3, escape);
                    const std::string tail = shape.secret.substr(shape.secret.size() - 6);
                    for (const bool screen : {false, true}) {
                        const std::string redacted = screen ? redactRecognizedText(text) : redactSecrets(text);
                        const std::string where = std::string(screen ? "screen: " : "") + text + "  ->  " + redacted;
                        EXPECT_EQ(redacted.find(tail), std::string::npos) << where;
                        EXPECT_NE(redacted.find("FIRST=1" + std::string(escape) + shape.name), std::string::npos) << where;
                        // A tab after a bare key is a table's column: its key's letters may end in a
                        // password's name ("…HPWD"), which takes the next column as its value.
                        if ((!screen && !shape.name.empty()) || escape != std::string("\\t")) {
                            EXPECT_NE(redacted.find(std::string(escape) + "NEXT=1"), std::string::npos) << where;
                        }
                        EXPECT_EQ(screen ? redactRecognizedText(redacted) : redactSecrets(redacted), redacted) << where;
                    }
                }
            }
        }
    }
}

// Letters that hold a secret's word by chance are a generator's value, not a name where the value
// goes: capitals without a vowel ("FDSNSPHWS,"), a name and two signs after it ("QKEYZ,;"),
// letters with a pair no word holds before a password's word ("Hfjmqpwd."). Names that hold the
// word as names do stay: words, abbreviations joined, a string's quote and comma.
TEST(SecretLines, LettersHoldingASecretsWordByChanceAreNoName)
{
    struct Row {
        const char* text;
        const char* value;
        bool goes;
    };
    const Row rows[] = {
        {"Password *\nFDSNSPHWS,", "FDSNSPHWS", true},
        {"Password:\nQDSNBC", "QDSNBC", true},
        {"rootpw FDSNSPHWS", "FDSNSPHWS", true},
        {"influx -username ann -password QDSNBC;", "QDSNBC", true},
        {"rootpw QKEYZ,;", "QKEYZ", true},
        {"Password\nHfjmqpwd.", "Hfjmqpwd", true},
        {"Password\nxqzbtoken", "xqzbtoken", true},
        {"Password\nDB_PASSWORD", "DB_PASSWORD", false},
        {"Password:\nPGDSN", "PGDSN", false},
        {"rootpw SENTRY_DSN", "SENTRY_DSN", false},
        {"rootpw HTTPDSN", "HTTPDSN", false},
        {"influx -username ann -password XAUTHORITY", "XAUTHORITY", false},
        {"ann * PASSWORD_CONFIRM *", "PASSWORD_CONFIRM", false},
        {"Password:\nmysqlpwd", "mysqlpwd", false},
        {"Password\nsshpwd", "sshpwd", false},
        {"Password *\nconfirmPassword", "confirmPassword", false},
        {"Password\ndb_password", "db_password", false},
    };
    for (const Row& row : rows) {
        if (row.goes) {
            EXPECT_EQ(redactSecrets(row.text).find(row.value), std::string::npos) << row.text;
            EXPECT_EQ(redactRecognizedText(row.text).find(row.value), std::string::npos) << row.text;
        } else {
            // Screen text drops a capital secret's name without its mark, as any line showing one.
            EXPECT_EQ(redactSecrets(row.text), row.text);
            EXPECT_EQ(redactRecognizedText(row.text).find("[secret]"), std::string::npos) << row.text;
        }
    }
}

// Recognition puts blanks into a long value; its pieces go together.
TEST(SecretLines, AValueRecognitionSplitGoesWhole)
{
    EXPECT_EQ(redactRecognizedText("Password\nTg7k Lm2pQ x9Zr"), "Password\n[secret]");
    EXPECT_EQ(redactSecrets("API Key\nTg7k Lm2pQ x9Zr"), "API Key\n[secret]");
}

// What follows a label and is no value stays: prose, a path, a prompt, another label, a button.
TEST(SecretLines, WhatFollowsALabelAndIsNoValueStays)
{
    const char* const texts[] = {
        "Password\nat least 8 characters",
        "Password\nForgot password?",
        "Change password\nSign out",
        "Token\nExpires in 30 days",
        "Passwort\nKennwort vergessen?",
        "pwd\n/home/ann",
        "passwd\nChanging password for ann.",
        "echo $DB_PASSWORD\nann@host:~$ ls",
        "const token =\n  req.headers.authorization;",
        "Password:\n********",
        "password: ********\nlast",
        "Password\n\nSave",
        "- name: X_PASSWORD\n  valueFrom:\n    secretKeyRef: {name: db, key: password}",
    };
    // Screen text drops a capital secret's name that shows no mark beside it, as before.
    for (const std::string text : texts) {
        EXPECT_EQ(redactSecrets(text), text);
        EXPECT_EQ(redactRecognizedText(text).find("[secret]"), std::string::npos) << text;
    }
    // A capital name alone on its line whose next line is no value is still dropped from screen
    // text, as a name without its mark.
    const std::string documented = "DB_PASSWORD\n    The password of the database user.";
    EXPECT_EQ(redactSecrets(documented), documented);
    EXPECT_EQ(redactRecognizedText(documented), "    The password of the database user.");
}

// Every default-ignorable code point of the Unicode version in use.
std::vector<UChar32> ignorableCodePoints()
{
    std::vector<UChar32> result;
    for (UChar32 c = 0; c <= 0x10ffff; ++c) {
        if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            result.push_back(c);
    }
    return result;
}

std::string utf8(UChar32 c)
{
    char bytes[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    return std::string(bytes, std::size_t(length));
}

// A character that shows nothing, put anywhere inside a secret, neither keeps the secret in clear
// nor cuts it into pieces that stay: each of them, in a name, a value, a key and an address.
TEST(SecretLines, AnInvisibleCharacterInsideASecretHidesNoPieceOfIt)
{
    const std::vector<UChar32> ignorable = ignorableCodePoints();
    ASSERT_GT(ignorable.size(), 4000u);
    EXPECT_NE(std::find(ignorable.begin(), ignorable.end(), 0x061c), ignorable.end());
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    struct Shape {
        std::string text;
        // Where the character goes, and the part of it that must not stay.
        std::string secret;
        std::string value;
        std::string expected;
    };
    const std::vector<Shape> shapes{
        {"export DB_PASSWORD=Tg7kLm2pQx9Zr next", "DB_PASSWORD=Tg7kLm2pQx9Zr", "Tg7kLm2pQx9Zr", "export DB_PASSWORD=[secret] next"},
        {"key sk-abcdefghijklmnopqrstuvwxyz0123 here", "sk-abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123",
            "key [secret] here"},
        {"token ghp_R8x2Lq9ZkY6sR8x2Lq9ZkY6s3cF5hJ0dG2aE here", "ghp_R8x2Lq9ZkY6sR8x2Lq9ZkY6s3cF5hJ0dG2aE", "R8x2Lq9ZkY6sR8x2Lq9ZkY6s3cF5hJ0dG2aE",
            "token [secret] here"},
        {"see postgres://app:Tr0ub4dor3xQ@db/app", "postgres://app:Tr0ub4dor3xQ@", "Tr0ub4dor3xQ", "see postgres://app:[secret]@db/app"},
        {"DB_PASSWORD\nTg7kLm2pQx9Zr", "Tg7kLm2pQx9Zr", "Tg7kLm2pQx9Zr", "DB_PASSWORD\n[secret]"},
        {"bindpw Tg7kLm2pQx9Zr", "bindpw Tg7kLm2pQx9Zr", "Tg7kLm2pQx9Zr", "bindpw [secret]"},
    };
    // Screen text takes a key to its line's end; no piece of four or more of the value stays.
    const auto keepsAPiece = [](const std::string& text, const std::string& value) {
        for (std::size_t i = 0; i + 4 <= value.size(); ++i) {
            if (text.find(value.substr(i, 4)) != std::string::npos)
                return true;
        }
        return false;
    };
    int kept = 0, keptOnScreen = 0;
    std::string example, screenExample;
    for (const UChar32 c : ignorable) {
        const Shape& shape = shapes[random() % shapes.size()];
        const std::size_t start = shape.text.find(shape.secret);
        const std::size_t at = start + 1 + random() % (shape.secret.size() - 1);
        std::string text = shape.text;
        text.insert(at, utf8(c));
        const std::string exact = redactSecrets(text);
        if (exact != shape.expected && kept++ < 3)
            example += text + "  ->  " + exact + "\n";
        const std::string screen = redactRecognizedText(text);
        if ((keepsAPiece(screen, shape.value) || screen.find("[secret]") == std::string::npos) && keptOnScreen++ < 3)
            screenExample += text + "  ->  " + screen + "\n";
    }
    EXPECT_EQ(kept, 0) << example;
    EXPECT_EQ(keptOnScreen, 0) << screenExample;
}

// The recorder passes over text that holds none of the rules' cues without converting it: a text
// whose only sign of a secret is an invisible character inside a key must still be read.
TEST(SecretLines, AnInvisibleCharacterSendsTheTextToTheRules)
{
    EXPECT_TRUE(tessellon::core::mayHoldSecrets("s\u061ck-abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_TRUE(tessellon::core::mayHoldSecrets("gh\U000E0041p_R8x2Lq9ZkY6sR8x2Lq9ZkY6s3cF5hJ0dG2aE"));
    EXPECT_EQ(redactSecrets("gh\U000E0041p_R8x2Lq9ZkY6sR8x2Lq9ZkY6s3cF5hJ0dG2aE"), "[secret]");
}

} // namespace

namespace {

// Lines of `text` as a terminal `width` characters wide shows them.
std::string wrapped(const std::string& text, std::size_t width)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size(); at += width)
        shown += (at ? "\n" : "") + text.substr(at, width);
    return shown;
}

} // namespace

// A terminal cuts a long line at its width, so a value at a command's end goes on at the start of
// the next line (its rest recognised as one word): the rest goes too, over as many lines as it
// takes, whatever the width and wherever the cut. What starts a line after a short line, or is a
// word, a prompt, a path or an assignment, stays.
TEST(SecretLines, AValueAWindowWrapsGoesOnTheNextLinesToo)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const alphanumerics = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const auto draw = [&](std::size_t count) {
        std::string drawn;
        for (std::size_t i = 0; i < count; ++i)
            drawn += alphanumerics[random() % 62];
        return drawn;
    };
    int played = 0;
    for (int round = 0; round < 300; ++round) {
        std::string value;
        std::string command;
        switch (round % 4) {
        case 0:
            value = "ghp_" + draw(36);
            command = "export GITHUB_TOKEN=";
            break;
        case 1:
            value = "sk-" + draw(40 + random() % 20);
            command = "curl -H 'Authorization: Bearer ";
            break;
        case 2:
            value = drawGeneratedRun(random, 32 + random() % 40);
            command = "export API_KEY=";
            break;
        default:
            value = draw(12 + random() % 20);
            command = "DB_PASSWORD=";
            break;
        }
        const std::string line = "ann@host:~/src$ " + command + value;
        // A cut inside the value, at least four of its characters on either side, whose rest holds
        // letters and digits (a rest of letters alone may be a word).
        const std::size_t valueAt = line.size() - value.size();
        std::size_t width = 0;
        for (int tries = 0; tries < 100 && width == 0; ++tries) {
            width = std::max<std::size_t>(24, valueAt + 4 + random() % (value.size() - 7));
            const std::string rest = line.substr((line.size() - 1) / width * width);
            if (rest.find_first_of("0123456789") == std::string::npos || rest.find_first_not_of("0123456789") == std::string::npos)
                width = 0;
        }
        if (width == 0)
            continue;
        const std::string text = "ann@host:~/src$ ls\nnotes.txt  src\n" + wrapped(line, width) + "\nann@host:~/src$ ";
        const std::string screen = redactRecognizedText(text);
        for (std::size_t at = 0; at + 6 <= value.size(); ++at)
            ASSERT_EQ(screen.find(value.substr(at, 6)), std::string::npos) << "width " << width << ":\n" << text << "\n->\n" << screen;
        EXPECT_EQ(redactRecognizedText(screen), screen) << text;
        EXPECT_NE(screen.find("notes.txt  src\n"), std::string::npos) << text << "\n->\n" << screen;
        EXPECT_TRUE(screen.ends_with("\nann@host:~/src$ ")) << text << "\n->\n" << screen;
        ++played;
    }
    EXPECT_GT(played, 250);
    const std::string token = "ghp_aB3dE5gH7jK9mN1pQ3rS5tU7vW9xY1zA2bC4";
    const std::pair<std::string, std::string> stays[] = {
        {"ann@host:~/src$ export GITHUB_TOKEN=" + token + "\nann@host:~/src$ ls", "ann@host:~/src$ export GITHUB_TOKEN=[secret]\nann@host:~/src$ ls"},
        {"ann@host:~/src$ export GITHUB_TOKEN=" + token + "\nDone", "ann@host:~/src$ export GITHUB_TOKEN=[secret]\nDone"},
        {"ann@host:~/src$ export GITHUB_TOKEN=" + token + "\n/usr/local/bin2 is first", "ann@host:~/src$ export GITHUB_TOKEN=[secret]\n/usr/local/bin2 is first"},
        {"ann@host:~/src$ export GITHUB_TOKEN=" + token + "\nNEXT=1", "ann@host:~/src$ export GITHUB_TOKEN=[secret]\nNEXT=1"},
        {"ann@host:~/src$ export GITHUB_TOKEN=" + token + "\nKzqvbXt", "ann@host:~/src$ export GITHUB_TOKEN=[secret]\n[secret]"},
        // A rest that holds a secret's word by chance names nothing: the prompt after it stays.
        {"ann@host:~/src$ curl -H 'Authorization: Bearer sk-sDBoy1tz6Xi4Gu2WFYzjN\npwD21wOH4Ze3o1owrm7T\nann@host:~/src$ ",
            "ann@host:~/src$ curl -H 'Authorization: Bearer [secret]\n[secret]\nann@host:~/src$ "},
        // A short line is not cut: the next line is a line of its own.
        {"API_KEY=Hunter2x9\nzz9Qx ok", "API_KEY=[secret]\nzz9Qx ok"},
    };
    for (const auto& [text, expected] : stays)
        EXPECT_EQ(redactRecognizedText(text), expected) << text;
}
