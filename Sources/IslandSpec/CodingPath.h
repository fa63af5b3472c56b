// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <utility>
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

// One step of a coding path: a Key or an Index.
class CodingKey {
public:
    CodingKey(Key key) noexcept : m_name(std::move(key.name)) {}
    CodingKey(Index index) noexcept : m_position(index.position), m_isIndex(true) {}

    bool isIndex() const noexcept { return m_isIndex; }
    // The member name; empty for an Index.
    const std::string& name() const noexcept { return m_name; }
    // The list position; 0 for a Key.
    std::size_t position() const noexcept { return m_position; }

    friend bool operator==(const CodingKey&, const CodingKey&) = default;

private:
    std::string m_name;
    std::size_t m_position = 0;
    bool m_isIndex = false;
};

// The keys from the top of a document down to one value.
using CodingPath = std::vector<CodingKey>;

// The path as users read it: names joined by ".", positions as "[n]", as in
// states.main.compact.leading[1]. Empty for the document itself.
std::string pathText(const CodingPath& path);

} // namespace tessellon::spec
