// SPDX-License-Identifier: MIT
#pragma once
// How a value after a secret's name reads on screen: what recognised text shows, judged token by
// token, and which capital names are a secret's. For SecretRecognized.cpp only.

#include <unicode/unistr.h>

namespace tessellon::core::secretdetail {

// What a token after a secret's name shows: signs alone (a sign recognition may have misread, a
// bracket, a comment's sign), the mark, ordinary text (a word, a number or a name of code, an
// option, a placeholder, markup, a path, a short piece), or a value: one that looks generated,
// letters that are no word, letters mixed with digits or with signs, digits under a password's name.
enum class Shown { Signs, Mark, Ordinary, Value };

// Words joined in camel case, each with a vowel and the letter pairs words have, an acronym of up
// to four capitals among them ("matchingKey", "XMLParser"): a name, not a value.
bool isCamelWords(const icu::UnicodeString& value);
// Letters of both cases that are no word ("hunterXkqvTe").
bool isNoName(const icu::UnicodeString& value);
// Whether the pieces of letters and digits between a value's signs are those of words and names
// ("sha256", "PKCS12"), not a generator's ("6qUJ").
bool piecesAreWords(const icu::UnicodeString& value, int32_t from, int32_t to);
// What one token shows.
Shown shownBy(const icu::UnicodeString& token, bool forPassword);
// What the first token from `from` on that is not signs alone shows; after an operator of code a
// value shows only when it looks generated.
Shown firstShown(const icu::UnicodeString& line, int32_t from, bool forPassword, bool afterOperator = false);
// The first word after `from` is a short piece of letters and digits, and read with the word after
// it makes a value.
bool splitValueFollows(const icu::UnicodeString& line, int32_t from, bool forPassword);

// A capital name's parts, split at underscores and digits, that make it a secret's: a cue word
// whole ("DB_PASSWORD", "API_KEY"), or one that ends a part joined to another word
// ("PGPASSWORD", "APIKEY"). "KEYWORD", "MONKEY", "BYPASS" and "ASKPASS" hold none.
struct CueName {
    bool whole = false;
    bool password = false;
};
CueName cueName(const icu::UnicodeString& run);

} // namespace tessellon::core::secretdetail
