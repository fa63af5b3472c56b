// SPDX-License-Identifier: MIT
#include "IslandSpec/Lookup.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace tessellon::spec {

using core::JSONValue;

namespace {

std::optional<std::int64_t> position(std::string_view piece)
{
    // from_chars takes a minus but no plus; a plus is allowed only before digits.
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (piece.empty() || piece.front() == '-')
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

} // namespace

const JSONValue* lookup(std::string_view path, const JSONValue& data)
{
    static const JSONValue null;
    const JSONValue* current = &data;
    while (!path.empty()) {
        const auto dot = path.find('.');
        const std::string_view piece = path.substr(0, dot);
        path.remove_prefix(dot == std::string_view::npos ? path.size() : dot + 1);
        if (piece.empty())
            continue;

        if (const auto* elements = current->array()) {
            const auto at = position(piece);
            if (!at)
                return nullptr;
            current = *at >= 0 && static_cast<std::uint64_t>(*at) < elements->size()
                ? &(*elements)[static_cast<std::size_t>(*at)]
                : &null;
        } else if (const auto* members = current->object()) {
            auto it = members->find(piece);
            if (it == members->end())
                return nullptr;
            current = &it->second;
        } else {
            return nullptr;
        }
    }
    return current;
}

} // namespace tessellon::spec
