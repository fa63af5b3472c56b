// SPDX-License-Identifier: MIT
// The redaction tries a rule's pattern only where a scan of the text puts the beginning of a match.
// Over a large body of texts (the rules' own examples, the redaction's sources and tests line by
// line and in pieces, and those texts edited at random with secrets of every family, names in any
// case, letters that fold to a name's letters, signs, blanks and line ends), both redactions must
// give exactly what they give with every position tried.
#include "SecretsDraws.h"
#include "TessellonCore/SecretRules.h"
#include "TessellonCore/Secrets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;
namespace secretrules = tessellon::core::secretrules;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The rules' examples; the redaction's sources and tests, each line and pieces of one to twelve lines.
std::vector<std::string> body(std::mt19937& random)
{
    std::vector<std::string> texts;
    for (const auto& row : secretrules::rules()) {
        for (const auto& example : row.takes)
            texts.emplace_back(example.text);
        for (const auto kept : row.keeps)
            texts.emplace_back(kept);
        for (const auto& exception : row.exceptions)
            texts.emplace_back(exception.keeps);
    }
    const fs::path root = TESSELLON_SOURCE_DIR;
    std::vector<fs::path> files;
    for (const auto* folder : {"Sources/TessellonCore", "Tests/TessellonCore"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Secret", 0) == 0)
                files.push_back(entry.path());
        }
    }
    for (const auto& file : files) {
        const auto lines = linesOf(file);
        texts.insert(texts.end(), lines.begin(), lines.end());
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t count = 1 + random() % 12;
            std::string piece;
            for (std::size_t k = at; k < std::min(lines.size(), at + count); ++k)
                piece += lines[k] + "\n";
            texts.push_back(piece);
            at += count;
        }
    }
    return texts;
}

// A piece an edit puts into a text: names of secrets in any case and with letters that fold to
// theirs, signs and blanks that end or join names, values of every family, letters beyond ASCII.
std::string drawPiece(std::mt19937& random)
{
    static const std::vector<std::string> pieces = {"password", "PASSWORD", "PaSsWoRd", "pa\u017Fsword", "PA\u00DFWORD", "passwort",
        "Kennwort", "mot de passe", "contrase\u00F1a", "\u043F\u0430\u0440\u043E\u043B\u044C", "\u30D1\u30B9\u30EF\u30FC\u30C9", "pwd",
        "secret", "SECRET", "to\u212Aen", "token", "api_key", "apiKey", "API-KEY", "access_key", "private-key", "Client Secret",
        "session token", "auth", "AUTH_HEADER", "DB_PASSWORD", "SENTRY_DSN", "DATABASE_URL", "export ", "export\tNAME=", "=", " = ",
        ": ", ":", "=>", ":|\n  ", ": >-\n    ", " = \"\"\"", " = '''\n", "\"", "'", "\t", "\n", " ", "  ", "\u2014", "\u00B7", "\u00E9",
        "\u00A0", "\u200B", "\uFF50\uFF41\uFF53\uFF53", "$", ".", "-", "_", "/", "+", "==", "(", ")", "[", "]", "{", "}", ",", ";", "&",
        "@", "://", "postgres://app:", "@db:5432/app", "mysql -u root -p", "curl -u admin:", "sshpass -p ", "eyJhbGciOiJIUzI1NiJ9.",
        "-----BEGIN PRIVATE KEY-----\n", "\n-----END PRIVATE KEY-----", "sk-", "ghp_", "AKIA", "xoxb-", "AIza", "sig=", "Bearer ",
        "Authorization: ", "Cookie: a=", "code is ", "IDENTIFIED BY ", "psk=", "4111 1111 1111 1111", "DE89370400440532013000",
        "\\n", "\\t", "> > ", "| "};
    switch (random() % 5) {
    case 0: return tessellon::test::drawPassword(random, "");
    case 1: return tessellon::test::drawGeneratedRun(random, 16 + random() % 40);
    default: return pieces[random() % pieces.size()];
    }
}

// The text with one to four edits: a piece put in, a stretch taken out, a stretch's case changed.
std::string edited(std::string text, std::mt19937& random)
{
    for (std::size_t edits = 1 + random() % 4; edits > 0; --edits) {
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        const std::size_t length = std::min<std::size_t>(text.size() - at, random() % 8);
        switch (random() % 4) {
        case 0:
            text.erase(at, length);
            break;
        case 1:
            for (std::size_t k = at; k < at + length; ++k)
                text[k] = char(std::isupper(static_cast<unsigned char>(text[k])) ? std::tolower(static_cast<unsigned char>(text[k]))
                                                                                  : std::toupper(static_cast<unsigned char>(text[k])));
            break;
        default: text.insert(at, drawPiece(random));
        }
    }
    return text;
}

std::string everywhere(std::string (*redact)(std::string_view), const std::string& text)
{
    const secretrules::EveryPositionTried tried;
    return redact(text);
}

TEST(SecretsSameResult, TryingThePatternsOnlyWhereAMatchCanBeginChangesNoResult)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    std::vector<std::string> texts = body(random);
    const std::size_t given = texts.size();
    for (std::size_t i = 0; i < 2 * given; ++i)
        texts.push_back(edited(texts[random() % given], random));
    struct Redaction {
        const char* name;
        std::string (*redact)(std::string_view);
    };
    for (const Redaction& redaction : {Redaction{"exact", redactSecrets}, Redaction{"screen", redactRecognizedText}}) {
        int differing = 0;
        for (const auto& text : texts) {
            const std::string expected = everywhere(redaction.redact, text);
            const std::string redacted = redaction.redact(text);
            if (redacted != expected && differing++ < 5)
                ADD_FAILURE() << redaction.name << " redaction of «" << text << "» gives «" << redacted << "», with every position tried «"
                              << expected << "»";
        }
        EXPECT_EQ(differing, 0) << redaction.name << ": of " << texts.size() << " texts";
    }
}

} // namespace
