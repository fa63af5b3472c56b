// SPDX-License-Identifier: MIT
#pragma once
// An escaped line break, carriage return or tab inside a string (in JSON or C, a backslash before
// n, r or t that is not itself escaped, after a quote on its line) is a break or a blank to its
// reader: the rules read the character itself, and what they leave of it is written back as the
// escape. For the Secret*.cpp files only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core::secretescapes {

struct EscapesRead {
    // The text with every such escape as its character.
    std::string view;
    // Where in the view a character stands for an escape, in order.
    std::vector<std::size_t> escaped;
};

// The text as its reader sees it, or nothing when it holds no such escape. Linear in its length.
std::optional<EscapesRead> readEscapes(std::string_view text);

// The view's redaction with each character that stands for an escape written as the escape again.
// A character whose place the redaction moved is matched by its place from the text's start or
// end, or by its count; one that cannot be matched stays as it is (it never holds a secret either
// way). Linear in the lengths.
std::string writeEscapesBack(const EscapesRead& read, std::string_view redacted);

} // namespace tessellon::core::secretescapes
