// SPDX-License-Identifier: MIT
#include "Platform/X11/X11KeyDecoder.h"
#include "Platform/X11/X11KeySymbols.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace tessellon::platform;
using tessellon::spec::KeyCombo;

namespace {

TEST(X11KeySymbols, EveryNamedKeyHasOneKeysymAndBack)
{
    for (const auto& [name, code] : KeyCombo::codes()) {
        const auto keysym = x11::keysymOf(code);
        ASSERT_TRUE(keysym) << name;
        EXPECT_EQ(x11::internalCodeOf(*keysym), code) << name;
    }
    // Shifted letters are the same key; keys outside the table have no code.
    EXPECT_EQ(x11::internalCodeOf('K'), x11::internalCodeOf('k'));
    EXPECT_FALSE(x11::internalCodeOf(0xffe1)); // Shift_L
}

// A layout with Alt on Mod2 and Super on Mod3, as some keymaps put them, and Num Lock on Mod4.
x11::X11Keymap unusualKeymap()
{
    std::vector<std::array<std::uint32_t, 2>> symbols(100);
    symbols[45 - 8] = {'k', 'K'};
    symbols[50 - 8] = {0xffe1, 0}; // Shift_L
    symbols[37 - 8] = {0xffe3, 0}; // Control_L
    symbols[64 - 8] = {0xffe9, 0}; // Alt_L
    symbols[90 - 8] = {0xffeb, 0}; // Super_L
    symbols[77 - 8] = {0xff7f, 0}; // Num_Lock
    std::array<std::vector<std::uint8_t>, 8> modifiers;
    modifiers[0] = {50};
    modifiers[2] = {37};
    modifiers[4] = {64};
    modifiers[5] = {90};
    modifiers[6] = {77};
    x11::X11Keymap keymap;
    keymap.assign(8, symbols, modifiers);
    return keymap;
}

TEST(X11KeyDecoder, ModifiersFollowTheLayoutsModBits)
{
    x11::X11KeyDecoder decoder;
    decoder.keymap = unusualKeymap();
    struct Case {
        std::uint16_t state;
        const char* text;
    };
    const Case cases[] = {
        {0x00, "k"},
        {0x01, "shift+k"},
        {0x04, "ctrl+k"},
        {0x10, "opt+k"},           // Mod2 holds Alt here
        {0x20, "cmd+k"},           // Mod3 holds Super
        {0x40 | 0x02, "k"},        // Num Lock and Caps Lock never count
        {0x08, "k"},               // Mod1 holds nothing of ours
        {0x35, "ctrl+opt+shift+cmd+k"},
    };
    bool repeat = false;
    for (const auto& c : cases) {
        decoder.rawPress(45, 3, 0);
        const auto press = decoder.grabbedPress(45, c.state, 0, &repeat);
        EXPECT_TRUE(press.isKnown);
        EXPECT_FALSE(repeat) << c.text;
        EXPECT_EQ(press.combo.text(), c.text);
        decoder.rawRelease(45);
    }
    EXPECT_EQ(decoder.keymap.maskOf({KeyCombo::Modifier::option, KeyCombo::Modifier::command}), 0x30);
    EXPECT_EQ(decoder.keymap.numLockMask(), 0x40);
}

TEST(X11KeyDecoder, HeldKeysAndDevicesAreTracked)
{
    x11::X11KeyDecoder decoder;
    decoder.keymap = unusualKeymap();
    decoder.xtestDevices = {9};
    // Raw events carry no modifier state: held modifier keys are remembered.
    decoder.rawPress(37, 3, 0);
    decoder.rawPress(90, 3, 0);
    EXPECT_EQ(decoder.rawPress(45, 9, 0).combo.text(), "ctrl+cmd+k");
    EXPECT_TRUE(decoder.rawPress(45, 9, 0).isSynthetic);
    decoder.rawRelease(90);
    EXPECT_EQ(decoder.rawPress(45, 3, 0).combo.text(), "ctrl+k");
    EXPECT_FALSE(decoder.rawPress(45, 3, 0).isSynthetic);

    // A grabbed press with no raw press since the last one is the server repeating a held key.
    bool repeat = false;
    decoder.grabbedPress(45, 0, 0, &repeat);
    EXPECT_FALSE(repeat);
    decoder.grabbedPress(45, 0, 0, &repeat);
    EXPECT_TRUE(repeat);
    decoder.rawPress(45, 3, 0);
    decoder.grabbedPress(45, 0, 0, &repeat);
    EXPECT_FALSE(repeat);
}

// Releases that don't match a press must neither free a modifier another key still holds nor
// leave one held.
TEST(X11KeyDecoder, AModifierIsHeldWhileAnyOfItsKeysIsDown)
{
    auto keymap = unusualKeymap();
    std::vector<std::array<std::uint32_t, 2>> symbols(100);
    symbols[45 - 8] = {'k', 'K'};
    symbols[37 - 8] = {0xffe3, 0}; // Control_L
    symbols[105 - 8] = {0xffe4, 0}; // Control_R
    std::array<std::vector<std::uint8_t>, 8> modifiers;
    modifiers[2] = {37, 105};
    keymap.assign(8, symbols, modifiers);
    x11::X11KeyDecoder decoder;
    decoder.keymap = keymap;
    const std::uint8_t left = 37;
    const std::uint8_t right = 105;
    struct Step {
        std::vector<std::uint8_t> presses;
        std::vector<std::uint8_t> releases;
        const char* then;
    };
    const Step steps[] = {
        {{left, right}, {right}, "ctrl+k"}, // the left one still holds it
        {{}, {right}, "ctrl+k"},            // a second release of the same key frees nothing
        {{}, {left}, "k"},
        {{}, {left, right}, "k"},           // releases of keys that are up hold nothing back
        {{left, left}, {left}, "k"},        // a press reported twice is still one key
    };
    for (const auto& step : steps) {
        for (const auto key : step.presses)
            decoder.rawPress(key, 3, 0);
        for (const auto key : step.releases)
            decoder.rawRelease(key);
        EXPECT_EQ(decoder.rawPress(45, 3, 0).combo.text(), step.then);
    }
}

// Two groups as "us,ru" has them, the Russian one in use, and a key of its own: the letters of
// a shortcut that the group in use has no key for are taken from the Latin group, with Control,
// Alt or Super only, and never onto a key that types something a shortcut names in the group in
// use. The text of a key is the group in use's, else the first group's.
TEST(X11Keymap, AShortcutsLetterTheGroupInUseLacksIsTheLatinGroupsKey)
{
    constexpr std::uint8_t nKey = 57, vKey = 55, commaKey = 59, oneKey = 10, bareKey = 94, sevenKey = 16;
    std::vector<std::array<std::uint32_t, 2>> latin(100), russian(100);
    latin[nKey - 8] = {'n', 'N'};
    russian[nKey - 8] = {0x6d4, 0x6f4}; // Cyrillic_te
    latin[vKey - 8] = {'v', 'V'};
    russian[vKey - 8] = {0x6cd, 0x6ed}; // Cyrillic_em
    latin[commaKey - 8] = {',', '<'};
    russian[commaKey - 8] = {0x6c2, 0x6e2}; // Cyrillic_be
    latin[oneKey - 8] = {'1', '!'};
    russian[oneKey - 8] = {'1', '!'};
    latin[bareKey - 8] = {'<', '>'};       // the group in use gives this key nothing
    latin[sevenKey - 8] = {'m', 'M'};      // a key that types a named key in both groups
    russian[sevenKey - 8] = {'7', '&'};
    russian[61 - 8] = {'.', ','};          // the group in use has a comma of its own
    std::array<std::vector<std::uint8_t>, 8> modifiers;
    x11::X11Keymap keymap;
    keymap.assign(8, latin, modifiers);
    keymap.useSymbols(8, russian);
    keymap.useOtherGroups(latin, latin);

    using Modifier = KeyCombo::Modifier;
    const std::set<Modifier> controlAlt{Modifier::control, Modifier::option};
    struct Case {
        const char* what;
        std::uint32_t keysym;
        std::set<Modifier> modifiers;
        std::optional<std::uint8_t> key;
    };
    const Case cases[] = {
        {"Control and Alt", 'n', controlAlt, nKey},
        {"Super", 'v', {Modifier::command}, vKey},
        {"a plain letter is typing", 'n', {}, std::nullopt},
        {"Shift alone is typing", 'n', {Modifier::shift}, std::nullopt},
        {"the group in use has its own comma", ',', controlAlt, std::uint8_t(61)},
        {"a digit both groups have", '1', controlAlt, oneKey},
        {"the Latin key types a named key here", 'm', controlAlt, std::nullopt},
        {"no group has it", 'q', controlAlt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = keymap.shortcutKeycodeOf(c.keysym, c.modifiers);
        EXPECT_EQ(found ? std::optional(found->first) : std::nullopt, c.key);
        // A press of the key it is on stands for the same key.
        if (c.key && c.keysym != ',') {
            EXPECT_EQ(keymap.shortcutCode(*c.key, c.modifiers), x11::internalCodeOf(c.keysym));
        }
    }
    EXPECT_FALSE(keymap.shortcutCode(nKey, {}));
    EXPECT_FALSE(keymap.shortcutCode(commaKey, controlAlt)) << "the group in use's comma is elsewhere";

    // Grabbed presses decide as the grabs were placed; heard presses write what the key types.
    x11::X11KeyDecoder decoder;
    decoder.keymap = keymap;
    bool repeat = false;
    decoder.rawPress(nKey, 3, 0);
    const auto grabbed = decoder.grabbedPress(nKey, 0x04 | 0x08, 0, &repeat);
    EXPECT_TRUE(grabbed.isKnown);
    EXPECT_EQ(grabbed.combo.text(), "ctrl+opt+n");
    const auto heard = decoder.rawPress(nKey, 3, 0);
    EXPECT_FALSE(heard.isKnown);
    EXPECT_EQ(heard.keyText, QString::fromUtf16(u"\u0442"));
    EXPECT_EQ(decoder.rawPress(bareKey, 3, 0).keyText, QStringLiteral("<")) << "the first group's";
    EXPECT_EQ(decoder.rawPress(sevenKey, 3, 0).keyText, QStringLiteral("7"));
}

} // namespace
