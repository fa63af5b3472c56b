// SPDX-License-Identifier: MIT
#include "IslandSpec/Conditions.h"

#include "IslandSpec/Lookup.h"

namespace tessellon::spec {

using core::JSONValue;

Conditions Conditions::read(const Reader& reader)
{
    Conditions conditions;
    // Members come in ascending order of name, which is the order the fields keep.
    for (const auto& [path, value] : reader.object()) {
        const JSONValue* pattern = value["matches"];
        if (!pattern || !pattern->isString()) {
            conditions.fields.push_back({path, Equals{value}});
            continue;
        }
        const std::string& text = *pattern->string();
        auto regex = Regex::compile(text);
        if (!regex) {
            const Reader member = reader.child(path, value);
            member.required("matches").refuse("invalid regex: " + text);
        }
        conditions.m_regexes.insert_or_assign(text, std::move(*regex));
        conditions.fields.push_back({path, Matches{text}});
    }
    return conditions;
}

bool Conditions::holds(const Field& field, const JSONValue& data) const
{
    const JSONValue* found = lookup(field.path, data);
    if (!found)
        return false;
    if (const auto* equals = std::get_if<Equals>(&field.condition))
        return *found == equals->value;

    const std::string* text = found->string();
    if (!text)
        return false;
    const std::string& pattern = std::get<Matches>(field.condition).pattern;
    if (auto compiled = m_regexes.find(pattern); compiled != m_regexes.end())
        return compiled->second.search(*text);
    // A condition added after reading: compiled now, each time.
    auto regex = Regex::compile(pattern);
    return regex && regex->search(*text);
}

bool Conditions::hold(const JSONValue& data) const
{
    for (const Field& field : fields) {
        if (!holds(field, data))
            return false;
    }
    return true;
}

bool Conditions::hold(const JSONValue& data, const std::function<bool(std::string_view path)>& where) const
{
    for (const Field& field : fields) {
        if (where(field.path) && !holds(field, data))
            return false;
    }
    return true;
}

} // namespace tessellon::spec
