// SPDX-License-Identifier: MIT
#include "Platform/X11/X11KeyDecoder.h"

#include <utility>

namespace tessellon::platform::x11 {

namespace {

// Shift, Control, Caps Lock … Hyper (0xffe1 to 0xffee), the ISO level and group keys, Num Lock.
bool isModifierSymbol(std::uint32_t sym)
{
    return (sym >= 0xffe1 && sym <= 0xffee) || (sym >= 0xfe01 && sym <= 0xfe0f) || sym == 0xff7f || sym == 0xff7e;
}

// The character a keysym stands for: Latin-1 directly, Unicode keysyms by their code point.
QString textOf(std::uint32_t sym)
{
    // Latin-1 letters lower-case one to one: the character's own mapping, no string to rewrite.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        return QString(QChar(char16_t(sym)).toLower());
    if (sym >= 0x01000100 && sym <= 0x0110ffff) {
        const char32_t code = sym - 0x01000000;
        return QString::fromUcs4(&code, 1).toLower();
    }
    return {};
}

} // namespace

KeyPress X11KeyDecoder::rawPress(std::uint8_t keycode, std::uint16_t source, qint64 now)
{
    ++m_presses[keycode];
    m_synthetic[keycode] = xtestDevices.count(source) > 0;
    if (const auto modifier = keymap.modifierKey(keycode); modifier && m_holds[keycode] < 0) {
        m_holds[keycode] = std::int8_t(*modifier);
        ++m_held[std::size_t(*modifier)];
    }
    return describe(keycode, now);
}

KeyPress X11KeyDecoder::repeatPress(std::uint8_t keycode, qint64 now) const
{
    KeyPress press = describe(keycode, now);
    press.isRepeat = true;
    return press;
}

KeyPress X11KeyDecoder::describe(std::uint8_t keycode, qint64 now) const
{
    KeyPress press;
    press.time = now;
    press.isSynthetic = m_synthetic[keycode];
    press.nativeCode = keycode;
    const auto sym = keymap.symbol(keycode);
    press.isModifierKey = isModifierSymbol(sym);
    press.keyText = textOf(sym);
    const auto code = keymap.internalCode(keycode);
    press.isKnown = code.has_value();
    press.combo.keyCode = code.value_or(0);
    for (unsigned modifier = 0; modifier < m_held.size(); ++modifier) {
        if (m_held[modifier] > 0)
            press.combo.modifiers.insert(spec::KeyCombo::Modifier(modifier));
    }
    return press;
}

void X11KeyDecoder::rawRelease(std::uint8_t keycode)
{
    // What the key held when it went down: the keymap may have changed since. A release of a key
    // that is not down (a tool that releases what it never pressed) changes nothing.
    if (const auto modifier = std::exchange(m_holds[keycode], std::int8_t(-1)); modifier >= 0)
        --m_held[std::size_t(modifier)];
}

KeyPress X11KeyDecoder::grabbedPress(std::uint8_t keycode, std::uint16_t state, qint64 now, bool* isRepeat)
{
    *isRepeat = m_decided[keycode] == m_presses[keycode];
    m_decided[keycode] = m_presses[keycode];
    KeyPress press;
    press.time = now;
    // The raw event of the same press came just before; it knows the device.
    press.isSynthetic = m_synthetic[keycode];
    const auto code = keymap.internalCode(keycode);
    press.isKnown = code.has_value();
    press.combo.keyCode = code.value_or(0);
    press.combo.modifiers = keymap.modifiersOf(state);
    return press;
}

} // namespace tessellon::platform::x11
