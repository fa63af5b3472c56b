// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core {

// Lengths and cuts of UTF-8 text in user-perceived characters (grapheme clusters), never bytes.
namespace Graphemes {

// Byte offsets of every character boundary, 0 and text.size() included.
std::vector<std::size_t> boundaries(std::string_view text);

// The first `count` characters of the text (all of it when it is shorter).
std::string_view prefix(std::string_view text, std::size_t count);

// The first `count` characters followed by `mark` when the text has more; otherwise the text.
std::string cut(std::string_view text, std::size_t count, std::string_view mark);

} // namespace Graphemes

} // namespace tessellon::core
