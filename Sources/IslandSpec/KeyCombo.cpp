// SPDX-License-Identifier: MIT
#include "IslandSpec/KeyCombo.h"

#include "IslandSpec/Hashing.h"
#include "IslandSpec/TextFolding.h"

#include <algorithm>
#include <cctype>

namespace tessellon::spec {

namespace {

struct ModifierWords {
    KeyCombo::Modifier modifier;
    std::string_view word;
    std::string_view shown; // the key's name on a Linux keyboard
};

constexpr ModifierWords modifierWords[] = {
    {KeyCombo::Modifier::control, "ctrl", "Ctrl"},
    {KeyCombo::Modifier::option, "opt", "Alt"},
    {KeyCombo::Modifier::shift, "shift", "Shift"},
    {KeyCombo::Modifier::command, "cmd", "Super"},
};

std::optional<KeyCombo::Modifier> modifierNamed(std::string_view word)
{
    if (word == "alt")
        return KeyCombo::Modifier::option;
    for (const auto& entry : modifierWords) {
        if (entry.word == word)
            return entry.modifier;
    }
    return std::nullopt;
}

std::string_view keyName(std::uint16_t code)
{
    for (const auto& [name, named] : KeyCombo::codes()) {
        if (named == code)
            return name;
    }
    return "?";
}

} // namespace

const std::vector<std::pair<std::string_view, std::uint16_t>>& KeyCombo::codes()
{
    static const std::vector<std::pair<std::string_view, std::uint16_t>> table = {
        {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8}, {"v", 9},
        {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17}, {"1", 18}, {"2", 19},
        {"3", 20}, {"4", 21}, {"6", 22}, {"5", 23}, {"9", 25}, {"7", 26}, {"8", 28}, {"0", 29}, {"o", 31},
        {"u", 32}, {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45}, {"m", 46}, {",", 43},
        {"return", 36}, {"tab", 48}, {"space", 49}, {"delete", 51}, {"esc", 53}, {"left", 123},
        {"right", 124}, {"down", 125}, {"up", 126},
    };
    return table;
}

std::optional<KeyCombo> KeyCombo::parse(std::string_view text)
{
    const std::string lowered = lowerCased(text);

    std::vector<std::string_view> pieces;
    std::string_view rest(lowered);
    while (!rest.empty()) {
        const auto plus = rest.find('+');
        const auto piece = rest.substr(0, plus);
        if (!piece.empty())
            pieces.push_back(piece);
        if (plus == std::string_view::npos)
            break;
        rest.remove_prefix(plus + 1);
    }
    if (pieces.empty())
        return std::nullopt;

    const auto& table = codes();
    auto key = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == pieces.back(); });
    if (key == table.end())
        return std::nullopt;

    KeyCombo combo;
    combo.keyCode = key->second;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        auto modifier = modifierNamed(pieces[i]);
        if (!modifier)
            return std::nullopt;
        combo.modifiers.insert(*modifier);
    }
    return combo;
}

std::string KeyCombo::text() const
{
    std::string written;
    for (const auto& entry : modifierWords) {
        if (modifiers.count(entry.modifier)) {
            written += entry.word;
            written += '+';
        }
    }
    written += keyName(keyCode);
    return written;
}

std::vector<std::string> KeyCombo::caps() const
{
    std::vector<std::string> names;
    for (const auto& entry : modifierWords) {
        if (modifiers.count(entry.modifier))
            names.emplace_back(entry.shown);
    }
    // "delete" names the key left of the equals sign, which Linux keyboards call Backspace.
    std::string name(keyCode == 51 ? std::string_view("backspace") : keyName(keyCode));
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    names.push_back(std::move(name));
    return names;
}

std::string KeyCombo::symbol() const
{
    std::string written;
    for (const std::string& name : caps())
        written += written.empty() ? name : "+" + name;
    return written;
}

bool KeyCombo::isNamed() const
{
    return keyName(keyCode) != "?";
}

} // namespace tessellon::spec

std::size_t std::hash<tessellon::spec::KeyCombo>::operator()(const tessellon::spec::KeyCombo& combo) const noexcept
{
    std::size_t seed = tessellon::spec::hashOf(combo.keyCode);
    tessellon::spec::hashCombine(seed, combo.modifiers.size());
    for (auto modifier : combo.modifiers)
        tessellon::spec::hashCombine(seed, static_cast<std::size_t>(modifier));
    return seed;
}
