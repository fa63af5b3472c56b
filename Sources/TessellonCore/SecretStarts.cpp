// SPDX-License-Identifier: MIT
#include "SecretStarts.h"

#include "SecretShapes.h"
#include "TessellonCore/SecretRules.h"

#include <unicode/uchar.h>

#include <string_view>

namespace tessellon::core::secretdetail {

namespace {

thread_local bool everywhere = false;

// A character beyond ASCII that no name, word or run of the patterns can hold, in any case: a sign,
// a dash, a space or a symbol that is not a letter and has no case ("—", "·", "…", an emoji).
// Connector signs are word characters to the patterns, so not among them.
bool isPlainSign(UChar32 c)
{
    constexpr uint32_t signs = (U_GC_P_MASK & ~U_GC_PC_MASK) | U_GC_S_MASK | U_GC_Z_MASK;
    return (U_GET_GC_MASK(c) & signs) != 0 && !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)
        && u_foldCase(c, U_FOLD_CASE_DEFAULT) == c;
}

// Whether every character beyond ASCII is a plain sign: then ASCII alone decides where a name or a
// word is, and no other letter can stand for one of a name's letters under case folding ("ſ", "K").
bool readsAsAscii(const icu::UnicodeString& text)
{
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (c >= 0x80 && !isPlainSign(c))
            return false;
        i += U16_LENGTH(c);
    }
    return true;
}

// Whether `word` (small letters) is written at `at`, before `end`, in any case.
bool readsAt(const icu::UnicodeString& text, int32_t at, int32_t end, std::u16string_view word)
{
    if (end - at < static_cast<int32_t>(word.size()))
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (foldCase(text.charAt(at + static_cast<int32_t>(k))) != word[k])
            return false;
    }
    return true;
}

template <std::size_t N>
bool holdsAny(const icu::UnicodeString& text, int32_t from, int32_t to, const std::u16string_view (&words)[N])
{
    for (int32_t at = from; at < to; ++at) {
        for (const auto word : words) {
            if (readsAt(text, at, to, word))
                return true;
        }
    }
    return false;
}

// Every maximal run of `inRun` characters for which `keep` holds, by its bounds.
template <typename InRun, typename Keep>
void eachRun(const icu::UnicodeString& text, InRun inRun, Keep keep)
{
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
        if (!inRun(text.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < length && inRun(text.charAt(i)))
            ++i;
        keep(start, i);
    }
}

bool isEncodedCharacter(char16_t c) { return isRunCharacter(c) || c == u'+' || c == u'/'; }

} // namespace

namespace {

// The runs of word characters, dots and hyphens that hold a name of a secret and end where `follows`
// holds: their first character, and the quote before it.
template <typename Follows>
bool startsOfSecretNamesBefore(const icu::UnicodeString& text, std::vector<int32_t>& starts, Follows follows)
{
    // The secret's words of every rule that looks for a name this way, "pass" for all its forms.
    static constexpr std::u16string_view words[] = {u"pass", u"pwd", u"secret", u"token", u"apikey", u"api_key", u"api-key",
        u"accesskey", u"access_key", u"access-key", u"privatekey", u"private_key", u"private-key"};
    if (!readsAsAscii(text))
        return false;
    const auto inName = [](char16_t c) { return isAlphanumeric(c) || c == u'_' || c == u'.' || c == u'-'; };
    eachRun(text, inName, [&](int32_t start, int32_t end) {
        if (!follows(end) || !holdsAny(text, start, end, words))
            return;
        if (start > 0 && (text.charAt(start - 1) == u'"' || text.charAt(start - 1) == u'\''))
            starts.push_back(start - 1);
        starts.push_back(start);
    });
    return true;
}

// Past a quote that may close the name, and past blanks.
int32_t pastQuote(const icu::UnicodeString& text, int32_t at)
{
    return at < text.length() && (text.charAt(at) == u'"' || text.charAt(at) == u'\'') ? at + 1 : at;
}

int32_t pastBlanks(const icu::UnicodeString& text, int32_t at)
{
    while (at < text.length() && isBlank(text.charAt(at)))
        ++at;
    return at;
}

bool isAt(const icu::UnicodeString& text, int32_t at, char16_t c) { return at < text.length() && text.charAt(at) == c; }

} // namespace

bool startsOfSecretNames(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    return startsOfSecretNamesBefore(text, starts, [&](int32_t end) {
        const int32_t at = pastQuote(text, end);
        return isAt(text, at, u' ') || isAt(text, at, u'\t') || isAt(text, at, u':') || isAt(text, at, u'=');
    });
}

bool startsOfAssignedSecretNames(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    return startsOfSecretNamesBefore(text, starts, [&](int32_t end) {
        const int32_t at = pastBlanks(text, pastQuote(text, end));
        return isAt(text, at, u':') || isAt(text, at, u'=');
    });
}

bool startsOfBlockValueNames(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    return startsOfSecretNamesBefore(text, starts, [&](int32_t end) {
        const int32_t colon = pastBlanks(text, pastQuote(text, end));
        if (!isAt(text, colon, u':'))
            return false;
        const int32_t at = pastBlanks(text, colon + 1);
        return isAt(text, at, u'|') || isAt(text, at, u'>');
    });
}

bool startsOfMultilineValueNames(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    return startsOfSecretNamesBefore(text, starts, [&](int32_t end) {
        const int32_t sign = pastBlanks(text, end);
        if (!isAt(text, sign, u'='))
            return false;
        const int32_t at = pastBlanks(text, sign + 1);
        return (isAt(text, at, u'"') && isAt(text, at + 1, u'"') && isAt(text, at + 2, u'"'))
            || (isAt(text, at, u'\'') && isAt(text, at + 1, u'\'') && isAt(text, at + 2, u'\''));
    });
}

bool startsOfCapitalNames(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    static constexpr std::u16string_view words[]
        = {u"KEY", u"SECRET", u"TOKEN", u"PASS", u"DSN", u"CREDENTIAL", u"AUTH", u"DATABASE_URL"};
    const auto inName = [](char16_t c) { return isUpper(c) || isDigit(c) || c == u'_'; };
    eachRun(text, inName, [&](int32_t start, int32_t end) {
        for (int32_t at = start; at < end; ++at) {
            for (const auto word : words) {
                if (end - at >= static_cast<int32_t>(word.size()) && text.compare(at, static_cast<int32_t>(word.size()), word.data(), 0, static_cast<int32_t>(word.size())) == 0) {
                    starts.push_back(start);
                    return;
                }
            }
        }
    });
    return true;
}

bool startsOfLabels(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    // The first word of every label the rule knows in Latin letters; labels in other scripts make
    // the text one the scan cannot judge.
    static constexpr std::u16string_view words[] = {u"pass", u"kennwort", u"mot", u"contrase", u"api", u"app", u"client",
        u"private", u"secret", u"access", u"auth", u"master", u"account", u"encryption", u"signing", u"refresh", u"session",
        u"bearer"};
    if (!readsAsAscii(text))
        return false;
    const auto isLetter = [](char16_t c) { return isUpper(c) || isLower(c); };
    eachRun(text, isLetter, [&](int32_t start, int32_t end) {
        for (const auto word : words) {
            if (readsAt(text, start, end, word)) {
                starts.push_back(start);
                return;
            }
        }
    });
    return true;
}

bool startsOfAssignedRuns(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    constexpr int32_t shortest = 20;
    const int32_t length = text.length();
    static const icu::UnicodeString exportWord(u"export");
    for (int32_t sign = text.indexOf(u'='); sign >= 0; sign = text.indexOf(u'=', sign + 1)) {
        if (length - sign - 1 < shortest)
            break;
        bool run = true;
        for (int32_t k = sign + 1; k <= sign + shortest && run; ++k)
            run = isEncodedCharacter(text.charAt(k));
        int32_t name = sign;
        while (name > 0 && (isAlphanumeric(text.charAt(name - 1)) || text.charAt(name - 1) == u'_'))
            --name;
        if (!run || name == sign)
            continue;
        int32_t blank = name;
        while (blank > 0 && isBlank(text.charAt(blank - 1)))
            --blank;
        if (blank < name && blank >= exportWord.length() && text.compare(blank - exportWord.length(), exportWord.length(), exportWord) == 0)
            starts.push_back(blank - exportWord.length());
        starts.push_back(name);
    }
    return true;
}

bool startsOfLongRuns(const icu::UnicodeString& text, std::vector<int32_t>& starts)
{
    constexpr int32_t shortest = 32;
    eachRun(text, isEncodedCharacter, [&](int32_t start, int32_t end) {
        if (end - start >= shortest)
            starts.push_back(start);
    });
    return true;
}

bool everyPositionTried() { return everywhere; }

} // namespace tessellon::core::secretdetail

namespace tessellon::core::secretrules {

EveryPositionTried::EveryPositionTried()
    : m_previous(secretdetail::everywhere)
{
    secretdetail::everywhere = true;
}

EveryPositionTried::~EveryPositionTried() { secretdetail::everywhere = m_previous; }

} // namespace tessellon::core::secretrules
