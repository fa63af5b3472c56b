// SPDX-License-Identifier: MIT
#include "IslandSpec/Rendered.h"

#include <algorithm>
#include <cmath>

namespace tessellon::spec {

using core::JSONValue;

namespace {

bool sameValue(const JSONValue& a, const JSONValue& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::Number: {
        const double x = *a.number();
        const double y = *b.number();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case JSONValue::Kind::Array: {
        const auto& left = *a.array();
        const auto& right = *b.array();
        return std::equal(left.begin(), left.end(), right.begin(), right.end(), sameValue);
    }
    case JSONValue::Kind::Object: {
        const auto& left = *a.object();
        const auto& right = *b.object();
        return std::equal(left.begin(), left.end(), right.begin(), right.end(),
            [](const auto& x, const auto& y) { return x.first == y.first && sameValue(x.second, y.second); });
    }
    default:
        return a == b;
    }
}

} // namespace

bool operator==(const Rendered::ListRow& a, const Rendered::ListRow& b)
{
    return a.title == b.title && a.subtitle == b.subtitle && a.image == b.image && a.symbol == b.symbol
        && a.actions == b.actions && sameValue(a.item, b.item);
}

std::string Rendered::Block::kindWord() const
{
    std::string word(spec::word(kind()));
    if (const auto* image = std::get_if<Image>(&payload))
        return word + ":" + image->reference.str();
    if (const auto* swatches = std::get_if<Swatches>(&payload))
        return word + ":" + swatches->fromImage.str();
    return word;
}

} // namespace tessellon::spec
