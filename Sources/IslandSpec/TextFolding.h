// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// The form in which texts are compared when case and accents must not matter: case-folded, with
// combining marks removed, without a locale. ASCII texts take a fast path, since search folds
// every field of every widget on each keystroke.
std::string folded(std::string_view text);

// Lower-cased without a locale (full Unicode mapping).
std::string lowerCased(std::string_view text);

// Whether a code point is a Unicode letter or number (general categories L and N).
bool isLetterOrNumber(char32_t c);

// The runs of letters and numbers of a UTF-8 text, as views into it; every other character
// separates runs. A combining mark stays with the character it follows, so "e" with a combining
// accent counts as one letter.
std::vector<std::string_view> letterNumberRuns(std::string_view text);

// The first character of each run of letters and numbers, joined: "nm" for "next meeting".
std::string initials(std::string_view text);

// Whether every character is a letter, a number or one of `extra` (ASCII only); marks follow
// their base as above. The empty text passes.
bool onlyLettersNumbersOr(std::string_view text, std::string_view extra);

// The first character of a text: its first code point with the marks that follow it.
std::string_view firstCharacter(std::string_view text);

// Whether the character that ends just before byte `position` is a letter or a number.
bool followsLetterOrNumber(std::string_view text, std::size_t position);

} // namespace tessellon::spec
