// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/CodingPath.h"
#include "IslandSpec/ReadFailure.h"
#include "TessellonCore/JSONValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessellon::spec {

// Reads typed values out of a parsed widget document while it keeps track of where it is, so
// that every problem is raised as a ReadFailure at the exact coding path. Every reader of
// widget.json goes through it; that is what keeps paths and messages alike everywhere.
//
// A Reader is a small view: it refers to the document and to the reader it was reached from.
// Keep it only while both live (a local in the scope that made it). Readers are reached only
// from named readers, never from temporaries, so a chain cannot point at a reader that is gone.
//
// Conventions: members a reader does not ask for are ignored; an optional member holding null
// counts as absent; a required member holding null is a `nullValue` failure at that member.
class Reader {
public:
    // A reader of the whole document, at the empty path.
    explicit Reader(const core::JSONValue& document) noexcept;

    const core::JSONValue& value() const noexcept { return *m_value; }
    bool isNull() const noexcept { return m_value->isNull(); }
    // Built on demand: only failures and the body check need it.
    CodingPath codingPath() const;

    // This value as one JSON type, else a typeMismatch (nullValue for null) at this path.
    const std::string& string() const;
    double number() const;
    // A whole number within the range of a signed 64-bit integer.
    std::int64_t integer() const;
    bool boolean() const;
    const core::JSONValue::Object& object() const;
    const core::JSONValue::Array& array() const;

    // Members of this value, which must be an object (else a typeMismatch here).
    // Whether the member exists, null included.
    bool has(std::string_view key) const;
    // The member when present and not null.
    std::optional<Reader> member(std::string_view key) const&;
    std::optional<Reader> member(std::string_view key) const&& = delete;
    // The member, null included; absent is a missingKey failure.
    Reader required(std::string_view key) const&;
    Reader required(std::string_view key) const&& = delete;

    std::string requiredString(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;

    // The element at a position of this array; the caller keeps the position in range.
    Reader element(std::size_t position) const&;
    Reader element(std::size_t position) const&& = delete;
    // The member named by a key of this object's own member map, as met while iterating object().
    Reader child(const std::string& key, const core::JSONValue& value) const&;
    Reader child(const std::string& key, const core::JSONValue& value) const&& = delete;

    // Every element of this array (else a typeMismatch here), read in order.
    template <typename Read>
    auto list(Read&& read) const -> std::vector<std::decay_t<decltype(read(std::declval<const Reader&>()))>>
    {
        const auto& elements = array();
        std::vector<std::decay_t<decltype(read(std::declval<const Reader&>()))>> result;
        result.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
            result.push_back(read(element(i)));
        return result;
    }

    // Refuses this value: a notAcceptable failure at this path with the given message.
    [[noreturn]] void refuse(std::string message) const;
    // A typeMismatch (or nullValue) at this path; `expected` names the type, as "a string".
    [[noreturn]] void mismatch(std::string_view expected) const;

private:
    enum class Step { document, member, element };
    Reader(const core::JSONValue& value, const Reader& parent, std::string_view name) noexcept;
    Reader(const core::JSONValue& value, const Reader& parent, std::size_t position) noexcept;

    const core::JSONValue* m_value;
    const Reader* m_parent = nullptr;
    Step m_step = Step::document;
    std::string_view m_name;
    std::size_t m_position = 0;
};

} // namespace tessellon::spec
