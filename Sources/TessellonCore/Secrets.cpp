// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tessellon::core {

namespace {

struct Rule {
    const char* pattern;
    const char* replacement;
};

// Applied in this order, each to the output of the one before.
constexpr std::array<Rule, 8> ruleTable{{
    // A private key block; one without its end line runs to the end of the text.
    {R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\z))", "[secret]"},
    // A JSON Web Token.
    {R"(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})", "[secret]"},
    // An assignment to a name that says it holds a secret: the name and the sign stay.
    {R"(\b((?=[A-Z])[A-Z0-9_]*(?:KEY|SECRET|TOKEN|PASSWORD|PASSWD|PASS|DSN|CREDENTIALS?|AUTH|DATABASE_URL)[A-Z0-9_]*\s*[=:]\s*)(?:"[^"\n]*"|'[^'\n]*'|[^\s"']+))",
     "$1[secret]"},
    // The password in an address's user information.
    {R"(\b([a-z][a-z0-9+.\-]*://[^/\s:@]+:)[^/\s@]+@)", "$1[secret]@"},
    // An AI model provider's API key.
    {R"(\bsk-[A-Za-z0-9_\-]{20,})", "[secret]"},
    // A code-hosting access token (personal, OAuth, user-to-server, server-to-server, refresh).
    {R"(\bgh[pousr]_[A-Za-z0-9]{30,})", "[secret]"},
    // A cloud access key identifier.
    {R"(\bAKIA[0-9A-Z]{16}\b)", "[secret]"},
    // A payment service key (secret, publishable, restricted).
    {R"(\b[spr]k_(?:live|test)_[A-Za-z0-9]{16,})", "[secret]"},
}};

constexpr const char* longRunPattern = R"([A-Za-z0-9_\-]{32,})";
constexpr const char* environmentFilePattern =
    R"((?:^|[\s/●])(?:[\w.-]*\.env(?:\.[\w-]+)*|\.envrc)(?=$|[\s—–\-·|]))";

std::unique_ptr<icu::RegexPattern> compile(const char* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status) || !compiled)
        throw std::logic_error(std::string("secret pattern does not compile: ") + pattern);
    return compiled;
}

// Compiled once, on first use; a pattern is read-only afterwards and hands out a matcher per use.
struct Patterns {
    std::array<std::unique_ptr<icu::RegexPattern>, ruleTable.size()> rules;
    std::array<icu::UnicodeString, ruleTable.size()> replacements;
    std::unique_ptr<icu::RegexPattern> longRun;
    std::unique_ptr<icu::RegexPattern> environmentFile;

    Patterns()
    {
        for (std::size_t i = 0; i < ruleTable.size(); ++i) {
            rules[i] = compile(ruleTable[i].pattern);
            replacements[i] = icu::UnicodeString::fromUTF8(ruleTable[i].replacement);
        }
        longRun = compile(longRunPattern);
        environmentFile = compile(environmentFilePattern);
    }
};

const Patterns& patterns()
{
    static const Patterns compiled;
    return compiled;
}

icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern.matcher(text, status));
    if (U_FAILURE(status) || !result)
        throw std::bad_alloc();
    return result;
}

bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A long run mixing both cases and digits looks like a generated key; runs in one case
// (hex digests, identifiers, long words) are left alone.
bool looksRandom(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int upper = 0;
    int lower = 0;
    int digits = 0;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = text.charAt(i);
        upper += isUpper(c);
        lower += isLower(c);
        digits += isDigit(c);
    }
    return upper >= 2 && lower >= 2 && digits >= 3;
}

} // namespace

std::string redactSecrets(std::string_view text)
{
    const Patterns& compiled = patterns();
    icu::UnicodeString current = toUnicode(text);
    bool changed = false;

    for (std::size_t i = 0; i < ruleTable.size(); ++i) {
        auto found = matcher(*compiled.rules[i], current);
        if (!found->find())
            continue;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString replaced = found->replaceAll(compiled.replacements[i], status);
        if (U_FAILURE(status))
            throw std::bad_alloc();
        if (replaced != current) {
            current = std::move(replaced);
            changed = true;
        }
    }

    struct Run {
        int32_t start;
        int32_t end;
    };
    std::vector<Run> runs;
    {
        auto found = matcher(*compiled.longRun, current);
        UErrorCode status = U_ZERO_ERROR;
        while (found->find()) {
            const int32_t start = found->start(status);
            const int32_t end = found->end(status);
            if (U_SUCCESS(status) && looksRandom(current, start, end))
                runs.push_back({start, end});
        }
    }
    // Last to first, so the earlier positions stay valid.
    const icu::UnicodeString mark = toUnicode(secretMark);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        current.replace(run->start, run->end - run->start, mark);
        changed = true;
    }

    // Untouched text is returned as given, so bytes that are not valid UTF-8 survive too.
    if (!changed)
        return std::string(text);
    std::string result;
    current.toUTF8String(result);
    return result;
}

bool showsSecretsFile(std::string_view windowTitle)
{
    const icu::UnicodeString title = toUnicode(windowTitle);
    return matcher(*patterns().environmentFile, title)->find();
}

} // namespace tessellon::core
