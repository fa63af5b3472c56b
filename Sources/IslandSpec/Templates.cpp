// SPDX-License-Identifier: MIT
#include "IslandSpec/Templates.h"

#include "IslandSpec/Lookup.h"
#include "IslandSpec/Regex.h"
#include "TessellonCore/NumberText.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace tessellon::spec {

using core::JSONValue;

namespace {

std::optional<std::string> textOf(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    if (auto flag = value->boolean())
        return std::string(*flag ? "true" : "false");
    if (auto number = value->number()) {
        // Whole numbers below 1e15 must come out in integer digits; beyond that the notation is
        // free, so the system's one rule serves.
        return core::numberText(*number);
    }
    if (const std::string* text = value->string())
        return *text;
    return std::nullopt;
}

} // namespace

std::string fill(std::string_view text, const JSONValue& data)
{
    if (text.find("{{") == std::string_view::npos)
        return std::string(text);
    static const Regex pattern = Regex::program(R"(\{\{\s*([^{}|]+?)\s*(?:\|\s*([^}]*?)\s*)?\}\})");

    std::string filled;
    filled.reserve(text.size());
    std::size_t copied = 0;
    for (const auto& match : pattern.matches(text)) {
        filled.append(text.substr(copied, match.whole.begin - copied));
        copied = match.whole.end;

        const auto& path = *match.groups[0];
        auto value = textOf(lookup(text.substr(path.begin, path.end - path.begin), data));
        if (value && !value->empty())
            filled += *value;
        else if (const auto& fallback = match.groups[1])
            filled.append(text.substr(fallback->begin, fallback->end - fallback->begin));
    }
    filled.append(text.substr(copied));
    return filled;
}

} // namespace tessellon::spec
