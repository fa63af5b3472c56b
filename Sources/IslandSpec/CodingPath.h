// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace tessellon::spec {

// A member name on the way down a widget document. It never stands for a list position.
struct Key {
    std::string name;

    friend bool operator==(const Key&, const Key&) = default;
};

// A zero-based list position on the way down a widget document. It is never made from a text.
struct Index {
    std::size_t position = 0;

    friend bool operator==(const Index&, const Index&) = default;
};

using CodingKey = std::variant<Key, Index>;

// The keys from the top of a document down to one value.
using CodingPath = std::vector<CodingKey>;

// The path as users read it: names joined by ".", positions as "[n]", as in
// states.main.compact.leading[1]. Empty for the document itself.
std::string pathText(const CodingPath& path);

} // namespace tessellon::spec
