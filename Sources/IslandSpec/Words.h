// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tessellon::spec {

// The words by which widget.json writes the values of an enumeration, in the enumeration's
// declared order. Specialised next to each enumeration that is written as words.
template <typename Enum>
struct Words;

// The word of a value.
template <typename Enum>
constexpr std::string_view word(Enum value)
{
    return Words<Enum>::list[static_cast<std::size_t>(value)];
}

// The value a word names: exact and case-sensitive; absent for any other text.
template <typename Enum>
constexpr std::optional<Enum> fromWord(std::string_view text)
{
    for (std::size_t i = 0; i < Words<Enum>::list.size(); ++i) {
        if (Words<Enum>::list[i] == text)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

} // namespace tessellon::spec
