// SPDX-License-Identifier: MIT
#include "IslandSpec/Numbers.h"

#include "IslandSpec/Lookup.h"
#include "IslandSpec/Templates.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace tessellon::spec {

using core::JSONValue;

namespace {

bool startsWithSpace(std::string_view text)
{
    switch (text.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

// The process's locale may write decimals with a comma; widget data never does.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

std::optional<double> numberOf(std::string_view text)
{
    // strtod would skip leading white space itself.
    if (text.empty() || startsWithSpace(text))
        return std::nullopt;
    const std::string terminated(text);
    char* end = nullptr;
    const double value = strtod_l(terminated.c_str(), &end, cLocale());
    // A NUL inside the text stops strtod early, so it is left over like any other character.
    if (end != terminated.c_str() + terminated.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double fraction(std::string_view value, std::string_view max, const JSONValue& data)
{
    const double numerator = numberOf(fill(value, data)).value_or(0);
    const double denominator = numberOf(fill(max, data)).value_or(0);
    if (!(denominator > 0))
        return 0;
    const double share = numerator / denominator;
    if (!(share >= 0))
        return 0;
    return share >= 1 ? 1 : share;
}

std::vector<double> numbers(std::string_view path, const JSONValue& data)
{
    std::vector<double> values;
    const JSONValue* found = lookup(path, data);
    const JSONValue::Array* elements = found ? found->array() : nullptr;
    if (!elements)
        return values;
    values.reserve(elements->size());
    for (const JSONValue& element : *elements) {
        if (auto number = element.number()) {
            if (std::isfinite(*number))
                values.push_back(*number);
        } else if (const std::string* text = element.string()) {
            if (auto parsed = numberOf(*text))
                values.push_back(*parsed);
        }
    }
    return values;
}

} // namespace tessellon::spec
