// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Reader.h"
#include "IslandSpec/Regex.h"
#include "TessellonCore/JSONValue.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessellon::spec {

// Tests over paths of a widget's data, written in widget.json as an object from data path to
// either a value that must be equal or {"matches": pattern}. Used for "show_when", trigger
// conditions, a slider's "ticking_when" and an equalizer's "active_when".
class Conditions {
public:
    // The value at the path must equal this one (JSONValue equality: 3 equals 3.0, "1" is not 1).
    struct Equals {
        core::JSONValue value;
        friend bool operator==(const Equals&, const Equals&) = default;
    };
    // The value at the path must be a string in which the pattern is found.
    struct Matches {
        std::string pattern;
        friend bool operator==(const Matches&, const Matches&) = default;
    };
    using Condition = std::variant<Equals, Matches>;

    struct Field {
        std::string path;
        Condition condition;
        friend bool operator==(const Field&, const Field&) = default;
    };

    // Sorted by path after reading; callers may change it.
    std::vector<Field> fields;

    // Reads the object; every pattern is compiled now, and one that does not compile is refused
    // at <member>.matches with "invalid regex: " and the pattern.
    static Conditions read(const Reader& reader);

    // Whether every condition holds in the data; an empty set holds. Never fails: a missing path,
    // a value of the wrong kind or a pattern that does not compile makes a condition false.
    bool hold(const core::JSONValue& data) const;
    // The same over only the conditions whose path passes the predicate.
    bool hold(const core::JSONValue& data, const std::function<bool(std::string_view path)>& where) const;

    // Two sets are equal when they test the same; the compiled patterns follow from the fields.
    friend bool operator==(const Conditions& a, const Conditions& b) { return a.fields == b.fields; }

private:
    bool holds(const Field& field, const core::JSONValue& data) const;

    // Every pattern read, compiled once, by its text.
    std::map<std::string, Regex, std::less<>> m_regexes;
};

} // namespace tessellon::spec
