// SPDX-License-Identifier: MIT
#pragma once
// Redaction's pieces that look past one line or one character: characters that show nothing, and a
// secret's value on the line after its name. For the Secret*.cpp files only.

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessellon::core::secretlines {

// Words as ICU's strings, in a list kept for the program's life: such words are compared with
// every candidate.
template <std::size_t count>
const std::vector<icu::UnicodeString>& asStrings(const char16_t* const (&words)[count])
{
    auto* list = new std::vector<icu::UnicodeString>;
    for (const char16_t* word : words)
        list->emplace_back(word);
    return *list;
}

// A character that shows nothing (every default-ignorable code point): inside a secret it hides
// the secret's shape from the patterns, so matching takes it out.
bool isIgnorable(UChar32 c);
// Whether the UTF-8 bytes at text[i] are such a character.
bool startsIgnorable(std::string_view text, std::size_t i);

// Whether the whole redaction, given prefix and value on one line, puts the mark where the value
// begins: how a value found elsewhere is judged by the rules that know values on a name's line.
// While it judges, the rules of this file and of the families are passed over.
bool markedAfter(const icu::UnicodeString& prefix, const icu::UnicodeString& value);
// Whether such a judgement is under way on this thread.
bool judging();
// Starts the judgements of one text: each judges a short text, and a text holds at most so many
// (beyond them every value counts as a secret), so a text of many names costs linear time.
void beginJudgements();
// How many texts' judgements this thread has begun: what is kept of one text's judgements holds
// while this stays.
std::uint64_t judgementsBegun();

// Whether a value that stands alone where a secret's value goes (the line after a label, a
// credential file's field) is one: placeholders, code and words of prose are not. Beside
// code (after a name and its sign) a shape of code is code whatever its names; alone, one whose
// names mix cases in no words ("otx(ueuHUbXA)") is a generator's.
bool isLoneValue(const icu::UnicodeString& value, bool besideCode = false);

// The value on the line after a secret's name, a label or a prompt ("DB_PASSWORD" then
// "Tg7kLm2pQx9", "- name: X_PASSWORD" then "value: …", "echo $X_TOKEN" then what it printed)
// replaced by the mark. Whether it changed the text.
bool takeValuesOnNextLines(icu::UnicodeString& text);

// Whether the line names the secret whose value the next line holds as the mark: such a line is
// no cue left in clear.
bool namesMarkedValue(const icu::UnicodeString& line, const icu::UnicodeString& next);

} // namespace tessellon::core::secretlines
