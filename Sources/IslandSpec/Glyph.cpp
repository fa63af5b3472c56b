// SPDX-License-Identifier: MIT
#include "IslandSpec/Glyph.h"

#include "IslandSpec/Hashing.h"

#include <type_traits>

namespace tessellon::spec {

std::string Glyph::identity() const
{
    switch (kind()) {
    case Kind::symbol:
        return "symbol." + std::get<Symbol>(payload).name.str();
    case Kind::keycap:
        return "keycap." + std::get<Keycap>(payload).text.str();
    case Kind::text:
        return "text";
    case Kind::spinner:
        return "spinner";
    case Kind::tessellons:
        return "tessellons";
    case Kind::ring:
        return "ring";
    case Kind::sparkline:
        return "sparkline";
    case Kind::group: {
        std::string identity = "group[";
        const auto& members = std::get<Group>(payload).members;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                identity += ',';
            identity += members[i].identity();
        }
        return identity + "]";
    }
    case Kind::image:
        return "image." + std::get<Image>(payload).reference.str();
    case Kind::button:
        return "button." + std::get<Button>(payload).symbol.str();
    case Kind::equalizer:
        return "equalizer";
    }
    return {};
}

} // namespace tessellon::spec

namespace {

using tessellon::spec::Glyph;
using tessellon::spec::hashCombine;
using tessellon::spec::hashOf;
using tessellon::spec::UnicodeText;

void feed(std::size_t& seed, const UnicodeText& text)
{
    hashCombine(seed, text.hash());
}

void feed(std::size_t& seed, double value)
{
    // 0 and -0 are equal, so they must hash alike.
    hashCombine(seed, hashOf(value == 0 ? 0.0 : value));
}

void feed(std::size_t& seed, bool value)
{
    hashCombine(seed, value ? 1 : 0);
}

void feed(std::size_t& seed, const tessellon::spec::Action& action)
{
    hashCombine(seed, hashOf(action));
}

void feed(std::size_t& seed, const Glyph& glyph)
{
    hashCombine(seed, hashOf(glyph));
}

template <typename T>
void feed(std::size_t& seed, const std::optional<T>& value)
{
    hashCombine(seed, value ? 1 : 0);
    if (value)
        feed(seed, *value);
}

template <typename T>
void feed(std::size_t& seed, const std::vector<T>& values)
{
    hashCombine(seed, values.size());
    for (const T& value : values)
        feed(seed, value);
}

} // namespace

std::size_t std::hash<Glyph>::operator()(const Glyph& glyph) const
{
    std::size_t seed = static_cast<std::size_t>(glyph.kind());
    std::visit(
        [&seed](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Glyph::Symbol>) {
                feed(seed, payload.name);
                feed(seed, payload.tint);
            } else if constexpr (std::is_same_v<T, Glyph::Keycap> || std::is_same_v<T, Glyph::Text>) {
                feed(seed, payload.text);
            } else if constexpr (std::is_same_v<T, Glyph::Tessellons>) {
                feed(seed, payload.tint);
            } else if constexpr (std::is_same_v<T, Glyph::Ring>) {
                feed(seed, payload.fraction);
                feed(seed, payload.tint);
            } else if constexpr (std::is_same_v<T, Glyph::Sparkline>) {
                feed(seed, payload.values);
                feed(seed, payload.tint);
            } else if constexpr (std::is_same_v<T, Glyph::Group>) {
                feed(seed, payload.members);
            } else if constexpr (std::is_same_v<T, Glyph::Image>) {
                feed(seed, payload.reference);
                feed(seed, payload.tint);
            } else if constexpr (std::is_same_v<T, Glyph::Button>) {
                feed(seed, payload.symbol);
                feed(seed, payload.actions);
            } else if constexpr (std::is_same_v<T, Glyph::Equalizer>) {
                feed(seed, payload.active);
                feed(seed, payload.tintFromImage);
            } else {
                static_assert(std::is_same_v<T, Glyph::Spinner>);
            }
        },
        glyph.payload);
    return seed;
}
