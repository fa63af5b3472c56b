// SPDX-License-Identifier: MIT
#include "Platform/X11/X11KeyDecoder.h"

#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace tessellon::platform::x11 {

namespace {

// Shift, Control, Caps Lock … Hyper (0xffe1 to 0xffee), the ISO level and group keys, Num Lock.
bool isModifierSymbol(std::uint32_t sym)
{
    return (sym >= 0xffe1 && sym <= 0xffee) || (sym >= 0xfe01 && sym <= 0xfe0f) || sym == 0xff7f || sym == 0xff7e;
}

// The spacing accent a dead key puts on the next letter: what its key cap shows.
constexpr std::pair<std::uint32_t, char16_t> deadKeys[] = {
    {0xfe50, u'`'}, {0xfe51, u'\u00b4'}, {0xfe52, u'^'}, {0xfe53, u'~'}, {0xfe54, u'\u00af'}, {0xfe55, u'\u02d8'},
    {0xfe56, u'\u02d9'}, {0xfe57, u'\u00a8'}, {0xfe58, u'\u02da'}, {0xfe59, u'\u02dd'}, {0xfe5a, u'\u02c7'},
    {0xfe5b, u'\u00b8'}, {0xfe5c, u'\u02db'},
};

// The character a keysym stands for, in any script; none for keys that type no character.
QString textOf(std::uint32_t sym)
{
    for (const auto& [dead, accent] : deadKeys) {
        if (dead == sym)
            return QString(QChar(accent));
    }
    const char32_t code = xkb_keysym_to_utf32(sym);
    // Control characters (Return, Tab, Escape, Delete) are keys with names, not text.
    if (code < 0x20 || (code >= 0x7f && code < 0xa0))
        return {};
    return QString::fromUcs4(&code, 1).toLower();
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
    // A key the group in use leaves without a character (some keys of a second layout) is
    // written as the first group has it.
    if (press.keyText.isEmpty())
        press.keyText = textOf(keymap.firstGroupSymbol(keycode));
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
    press.combo.modifiers = keymap.modifiersOf(state);
    // A shortcut's letter that the group in use lacks acts from the Latin group's key: that key
    // is the shortcut's here.
    const auto code = keymap.shortcutCode(keycode, press.combo.modifiers);
    press.isKnown = code.has_value();
    press.combo.keyCode = code.value_or(0);
    return press;
}

} // namespace tessellon::platform::x11
