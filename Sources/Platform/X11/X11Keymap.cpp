// SPDX-License-Identifier: MIT
#include "Platform/X11/X11Keymap.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11KeySymbols.h"

namespace tessellon::platform::x11 {

namespace {

constexpr std::uint32_t shiftL = 0xffe1, shiftR = 0xffe2, controlL = 0xffe3, controlR = 0xffe4;
constexpr std::uint32_t metaL = 0xffe7, metaR = 0xffe8, altL = 0xffe9, altR = 0xffea;
constexpr std::uint32_t superL = 0xffeb, superR = 0xffec, numLock = 0xff7f;

} // namespace

void X11Keymap::load(X11Connection& x)
{
    const auto* setup = xcb_get_setup(x.get());
    const std::uint8_t min = setup->min_keycode;
    const std::uint8_t max = setup->max_keycode;
    auto mapping = adopt(xcb_get_keyboard_mapping_reply(x.get(), xcb_get_keyboard_mapping(x.get(), min, std::uint8_t(max - min + 1)), nullptr));
    auto modifiers = adopt(xcb_get_modifier_mapping_reply(x.get(), xcb_get_modifier_mapping(x.get()), nullptr));
    if (!mapping || !modifiers)
        return;
    std::vector<std::array<std::uint32_t, 2>> symbols(std::size_t(max - min + 1));
    std::vector<bool> occupied(symbols.size(), false);
    const auto* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int per = mapping->keysyms_per_keycode;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        symbols[i][0] = per > 0 ? keysyms[i * std::size_t(per)] : 0;
        symbols[i][1] = per > 1 ? keysyms[i * std::size_t(per) + 1] : 0;
        for (int level = 0; level < per; ++level)
            occupied[i] = occupied[i] || keysyms[i * std::size_t(per) + std::size_t(level)] != 0;
    }
    std::array<std::vector<std::uint8_t>, 8> modifierKeycodes;
    const auto* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    for (int bit = 0; bit < 8; ++bit) {
        for (int k = 0; k < modifiers->keycodes_per_modifier; ++k) {
            const auto code = codes[bit * modifiers->keycodes_per_modifier + k];
            if (code)
                modifierKeycodes[std::size_t(bit)].push_back(code);
        }
    }
    assign(min, symbols, modifierKeycodes);
    m_occupied = std::move(occupied);
}

void X11Keymap::assign(std::uint8_t minKeycode, const std::vector<std::array<std::uint32_t, 2>>& symbols,
    const std::array<std::vector<std::uint8_t>, 8>& modifierKeycodes)
{
    m_min = minKeycode;
    m_max = std::uint8_t(std::min<std::size_t>(255, minKeycode + symbols.size() - 1));
    m_symbols = symbols;
    m_occupied.assign(symbols.size(), false);
    for (std::size_t i = 0; i < symbols.size(); ++i)
        m_occupied[i] = symbols[i][0] != 0 || symbols[i][1] != 0;
    m_modifierKeycodes = modifierKeycodes;
    m_first.clear();
    m_latin.clear();
    index();
}

void X11Keymap::useSymbols(std::uint8_t minKeycode, const std::vector<std::array<std::uint32_t, 2>>& symbols)
{
    // Spare keycodes stay those without a symbol in any group, as the core mapping said.
    auto occupied = std::move(m_occupied);
    const auto oldMin = m_min;
    assign(minKeycode, symbols, m_modifierKeycodes);
    for (std::size_t i = 0; i < m_occupied.size(); ++i) {
        const std::size_t old = minKeycode + i - oldMin;
        if (minKeycode + i >= oldMin && old < occupied.size())
            m_occupied[i] = m_occupied[i] || occupied[old];
    }
}

void X11Keymap::useOtherGroups(std::vector<std::array<std::uint32_t, 2>> first, std::vector<std::array<std::uint32_t, 2>> latin)
{
    m_first = std::move(first);
    m_latin = std::move(latin);
}

std::uint32_t X11Keymap::firstGroupSymbol(std::uint8_t keycode) const
{
    if (m_first.empty())
        return symbol(keycode);
    if (keycode < m_min || std::size_t(keycode - m_min) >= m_first.size())
        return 0;
    const auto& levels = m_first[keycode - m_min];
    return levels[0] ? levels[0] : levels[1];
}

namespace {

// As a desktop has it: with these, a letter the group in use lacks is taken from a Latin group.
bool actsAnywhere(const std::set<X11Keymap::Modifier>& modifiers)
{
    using Modifier = X11Keymap::Modifier;
    return modifiers.count(Modifier::control) || modifiers.count(Modifier::option) || modifiers.count(Modifier::command);
}

} // namespace

std::optional<std::pair<std::uint8_t, int>> X11Keymap::shortcutKeycodeOf(std::uint32_t keysym, const std::set<Modifier>& modifiers) const
{
    if (const auto found = keycodeOf(keysym))
        return found;
    if (!actsAnywhere(modifiers))
        return std::nullopt;
    for (std::size_t i = 0; i < m_latin.size() && m_min + i < 256; ++i) {
        if (m_latin[i][0] != keysym)
            continue;
        const auto keycode = std::uint8_t(m_min + i);
        if (m_internal[keycode])
            return std::nullopt;
        return std::make_pair(keycode, 0);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> X11Keymap::shortcutCode(std::uint8_t keycode, const std::set<Modifier>& modifiers) const
{
    if (const auto own = m_internal[keycode]; own || !actsAnywhere(modifiers))
        return own;
    if (keycode < m_min || std::size_t(keycode - m_min) >= m_latin.size())
        return std::nullopt;
    const auto sym = m_latin[keycode - m_min][0];
    const auto code = sym ? internalCodeOf(sym) : std::nullopt;
    // Where the group in use has its own key for the symbol, that key is the shortcut's.
    if (!code || keycodeOf(sym))
        return std::nullopt;
    return code;
}

std::uint32_t X11Keymap::symbol(std::uint8_t keycode) const
{
    if (keycode < m_min || std::size_t(keycode - m_min) >= m_symbols.size())
        return 0;
    const auto& levels = m_symbols[keycode - m_min];
    return levels[0] ? levels[0] : levels[1];
}

void X11Keymap::index()
{
    m_internal.fill(std::nullopt);
    m_modifierKey.fill(std::nullopt);
    for (std::size_t i = 0; i < m_symbols.size() && m_min + i < 256; ++i) {
        const auto sym = m_symbols[i][0] ? m_symbols[i][0] : m_symbols[i][1];
        const auto code = std::uint8_t(m_min + i);
        m_internal[code] = internalCodeOf(sym);
        if (sym == shiftL || sym == shiftR)
            m_modifierKey[code] = Modifier::shift;
        else if (sym == controlL || sym == controlR)
            m_modifierKey[code] = Modifier::control;
        else if (sym == altL || sym == altR || sym == metaL || sym == metaR)
            m_modifierKey[code] = Modifier::option;
        else if (sym == superL || sym == superR)
            m_modifierKey[code] = Modifier::command;
    }
    // Alt, Super and Num Lock live on whichever Mod bit the layout put them.
    for (int bit = 3; bit < 8; ++bit) {
        for (const auto code : m_modifierKeycodes[std::size_t(bit)]) {
            if (code < m_min || std::size_t(code - m_min) >= m_symbols.size())
                continue;
            const auto sym = m_symbols[std::size_t(code - m_min)][0];
            if (sym == altL || sym == altR)
                m_altMask = std::uint16_t(1u << bit);
            else if (sym == superL || sym == superR)
                m_superMask = std::uint16_t(1u << bit);
            else if (sym == numLock)
                m_numLockMask = std::uint16_t(1u << bit);
        }
    }
}

std::uint16_t X11Keymap::maskOf(const std::set<Modifier>& modifiers) const
{
    std::uint16_t mask = 0;
    for (const auto modifier : modifiers) {
        switch (modifier) {
        case Modifier::shift:
            mask |= 0x01;
            break;
        case Modifier::control:
            mask |= 0x04;
            break;
        case Modifier::option:
            mask |= m_altMask;
            break;
        case Modifier::command:
            mask |= m_superMask;
            break;
        }
    }
    return mask;
}

std::set<X11Keymap::Modifier> X11Keymap::modifiersOf(std::uint16_t state) const
{
    std::set<Modifier> modifiers;
    if (state & 0x04)
        modifiers.insert(Modifier::control);
    if (state & m_altMask)
        modifiers.insert(Modifier::option);
    if (state & 0x01)
        modifiers.insert(Modifier::shift);
    if (state & m_superMask)
        modifiers.insert(Modifier::command);
    return modifiers;
}

std::optional<std::pair<std::uint8_t, int>> X11Keymap::keycodeOf(std::uint32_t keysym) const
{
    for (int level = 0; level < 2; ++level) {
        for (std::size_t i = 0; i < m_symbols.size(); ++i) {
            if (m_symbols[i][std::size_t(level)] == keysym)
                return std::make_pair(std::uint8_t(m_min + i), level);
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> X11Keymap::keycodeOfModifier(Modifier modifier) const
{
    for (std::size_t code = 0; code < m_modifierKey.size(); ++code) {
        if (m_modifierKey[code] == modifier)
            return std::uint8_t(code);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> X11Keymap::spareKeycodes() const
{
    std::vector<std::uint8_t> spare;
    for (std::size_t i = 0; i < m_symbols.size(); ++i) {
        if (!m_occupied[i])
            spare.push_back(std::uint8_t(m_min + i));
    }
    return spare;
}

} // namespace tessellon::platform::x11
