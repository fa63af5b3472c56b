// SPDX-License-Identifier: MIT
#pragma once
// The shapes of values, names and their surroundings that the redaction's rules and exceptions
// share: variables, placeholders, words, generated runs, paths, code and prose. For the
// Secret*.cpp files only.

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace tessellon::core::secretdetail {

inline bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
inline bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
inline bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool isRunCharacter(char16_t c) { return isUpper(c) || isLower(c) || isDigit(c) || c == u'_' || c == u'-'; }
inline bool isAlphanumeric(char16_t c) { return isUpper(c) || isLower(c) || isDigit(c); }
inline char16_t foldCase(char16_t c) { return isUpper(c) ? char16_t(c + (u'a' - u'A')) : c; }
inline bool contains(const icu::UnicodeString& text, const char16_t* piece) { return text.indexOf(piece) >= 0; }

inline bool isIdentifierStart(char16_t c) { return isUpper(c) || isLower(c) || c == u'_'; }
// A hyphen a manual's typesetting puts where it breaks a word at the line's end.
inline bool isHyphenation(char16_t c) { return c == u'\u2010' || c == u'\u00ad'; }
inline bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
inline bool isVowel(char16_t c) { return icu::UnicodeString(u"aeiouyAEIOUY").indexOf(c) >= 0; }

template <std::size_t N>
bool isOneOf(const icu::UnicodeString& text, const char16_t* const (&words)[N])
{
    return std::any_of(std::begin(words), std::end(words), [&](const char16_t* word) { return text == word; });
}

// The words that make a name, in any case, one of a secret; the last one in the name decides.
inline constexpr const char16_t* secretWords[] = {u"password", u"passphrase", u"passwd", u"pwd", u"secret", u"token", u"api_key",
    u"api-key", u"apikey", u"access_key", u"access-key", u"accesskey", u"private_key", u"private-key", u"privatekey"};
// What follows that word in the name of something about a secret rather than the secret itself.
inline constexpr const char16_t* aboutSecretEndings[] = {u"count", u"counts", u"type", u"types", u"file", u"path", u"url", u"uri",
    u"name", u"hint", u"len", u"length", u"limit", u"size", u"ttl", u"expiry", u"expires", u"expires_in", u"env", u"endpoint",
    u"header", u"field", u"prompt", u"label", u"policy", u"command", u"cmd", u"helper", u"store", u"manager", u"reset",
    u"version", u"kind", u"format", u"encoding", u"max", u"min", u"usage", u"id", u"state", u"status", u"mode", u"flag",
    u"flags", u"enabled", u"required", u"dir", u"support", u"algorithm", u"algo", u"bits", u"duration", u"expiration",
    u"timeout", u"interval", u"lifetime", u"age", u"history", u"retries", u"attempts", u"encryption"};
// Extensions of the files a name may be ("fix-token-noise.patch: …" in a changelog).
inline constexpr const char16_t* fileExtensions[] = {u"patch", u"diff", u"dpatch", u"c", u"h", u"cc", u"cpp", u"hpp", u"py", u"rs",
    u"go", u"js", u"ts", u"java", u"rb", u"pl", u"sh", u"txt", u"md", u"rst", u"html", u"xml", u"json", u"yaml", u"yml",
    u"toml", u"cfg", u"conf", u"ini", u"in", u"am", u"mk", u"1", u"3", u"5", u"8"};

// Values, variables, placeholders and words.
icu::UnicodeString toUnicode(std::string_view text);
const icu::UnicodeString& mark();
bool isPatternWordCharacter(UChar32 c);
icu::UnicodeString simplyFolded(const icu::UnicodeString& text);
icu::UnicodeString folded(const icu::UnicodeString& text);
bool isVariableName(const icu::UnicodeString& value, int32_t from, int32_t to);
bool isNamePath(const icu::UnicodeString& value, int32_t from, int32_t to);
bool isVariable(const icu::UnicodeString& value, int32_t from, int32_t to);
bool isPlaceholderShape(const icu::UnicodeString& value);
bool isFormatDirectives(const icu::UnicodeString& value);
bool isPlaceholder(const icu::UnicodeString& value, bool strict = false);
icu::UnicodeString unquoted(icu::UnicodeString value);
icu::UnicodeString bareValue(const icu::UnicodeString& secret);
bool isDimensions(const icu::UnicodeString& text, int32_t start, int32_t end);
bool pieceReadsAsWords(const icu::UnicodeString& text, int32_t start, int32_t end);
bool readsAsWords(const icu::UnicodeString& text, int32_t start, int32_t end);
bool isWordLetterPair(char16_t first, char16_t second);
bool looksGenerated(const icu::UnicodeString& value);
bool looksLikeEncodedKey(const icu::UnicodeString& value);
bool isPort(const icu::UnicodeString& value);
bool isPathOrAddress(const icu::UnicodeString& value);

// Code, prose and names.
bool startsProse(const icu::UnicodeString& value, const icu::UnicodeString& after);
icu::UnicodeString firstWord(const icu::UnicodeString& value);
icu::UnicodeString restAfterFirstWord(const icu::UnicodeString& value);
bool isNamePosition(const icu::UnicodeString& before);
bool isIdentifierPath(const icu::UnicodeString& value);
bool isTypeWithArguments(const icu::UnicodeString& value);
bool isAboutSecret(const icu::UnicodeString& lowerName, int32_t wordEnd);
bool isNumberSecret(const icu::UnicodeString& value, const icu::UnicodeString& lowerName, char16_t next);
bool isDigitsOnly(const icu::UnicodeString& value);
bool isQuoteOperator(const icu::UnicodeString& value, char16_t next);
bool isNoWord(const icu::UnicodeString& value);
bool lettersReadAsAWord(const icu::UnicodeString& value, int32_t start, int32_t end);
bool holdsCapitalsOfNoWord(const icu::UnicodeString& value);
bool holdsCapitalsAndDigitsOfNoName(const icu::UnicodeString& value);
bool isShortenedWord(const icu::UnicodeString& lower);
bool readsAsWordAndAbbreviation(const icu::UnicodeString& letters);
bool startsShellOperator(const icu::UnicodeString& after);
bool isPlainlyCode(const icu::UnicodeString& value, char16_t next, bool memberName);
bool isNameOfCode(const icu::UnicodeString& value, const icu::UnicodeString& assignment, const icu::UnicodeString& before, char16_t next);
bool isProsePhrase(const icu::UnicodeString& value);
bool isPackageVersion(const icu::UnicodeString& value);
bool namesItsKind(const icu::UnicodeString& value, const icu::UnicodeString& lowerName, int32_t wordEnd);
bool isColour(const icu::UnicodeString& value);
bool isTagStart(const icu::UnicodeString& value);
bool readsAsCodeRun(const icu::UnicodeString& run, const icu::UnicodeString& rest, bool restEndsLine = true);

} // namespace tessellon::core::secretdetail
