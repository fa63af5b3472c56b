// SPDX-License-Identifier: MIT
#include "IslandSpec/KeyCombo.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

using tessellon::spec::KeyCombo;
using Modifier = KeyCombo::Modifier;

namespace {

struct ParseCase {
    const char* input;
    std::optional<KeyCombo> expected;
    const char* text = "";   // written back as text
    const char* symbol = ""; // written back as shown to people
};

class KeyComboParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyComboParse, ReadsAndWritesBack)
{
    const auto& c = GetParam();
    const auto combo = KeyCombo::parse(c.input);
    ASSERT_EQ(combo, c.expected) << c.input;
    if (combo) {
        EXPECT_EQ(combo->text(), c.text);
        EXPECT_EQ(combo->symbol(), c.symbol);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyCombo, KeyComboParse,
    ::testing::Values(ParseCase{"Cmd+Shift+K", KeyCombo{40, {Modifier::command, Modifier::shift}}, "shift+cmd+k", "Shift+Super+K"},
        ParseCase{"shift+cmd+k", KeyCombo{40, {Modifier::command, Modifier::shift}}, "shift+cmd+k", "Shift+Super+K"},
        ParseCase{"CMD+SHIFT+K", KeyCombo{40, {Modifier::command, Modifier::shift}}, "shift+cmd+k", "Shift+Super+K"},
        ParseCase{"k", KeyCombo{40, {}}, "k", "K"},
        ParseCase{"alt+k", KeyCombo{40, {Modifier::option}}, "opt+k", "Alt+K"},
        ParseCase{"ctrl+opt+space", KeyCombo{49, {Modifier::control, Modifier::option}}, "ctrl+opt+space", "Ctrl+Alt+Space"},
        ParseCase{"cmd+opt+1", KeyCombo{18, {Modifier::option, Modifier::command}}, "opt+cmd+1", "Alt+Super+1"},
        ParseCase{"cmd+cmd+k", KeyCombo{40, {Modifier::command}}, "cmd+k", "Super+K"},
        ParseCase{"cmd++k", KeyCombo{40, {Modifier::command}}, "cmd+k", "Super+K"},
        ParseCase{"+cmd+k+", KeyCombo{40, {Modifier::command}}, "cmd+k", "Super+K"},
        ParseCase{"cmd+,", KeyCombo{43, {Modifier::command}}, "cmd+,", "Super+,"},
        ParseCase{"ctrl+return", KeyCombo{36, {Modifier::control}}, "ctrl+return", "Ctrl+Return"},
        // The Kelvin sign lower-cases into k.
        ParseCase{"cmd+\u212A", KeyCombo{40, {Modifier::command}}, "cmd+k", "Super+K"},
        ParseCase{"cmd+shift+alt+ctrl+k", KeyCombo{40, {Modifier::control, Modifier::option, Modifier::shift, Modifier::command}},
            "ctrl+opt+shift+cmd+k", "Ctrl+Alt+Shift+Super+K"},
        ParseCase{"shift+delete", KeyCombo{51, {Modifier::shift}}, "shift+delete", "Shift+Backspace"},
        ParseCase{"esc", KeyCombo{53, {}}, "esc", "Esc"},
        ParseCase{"ctrl+left", KeyCombo{123, {Modifier::control}}, "ctrl+left", "Ctrl+Left"},
        ParseCase{"cmd", std::nullopt},
        ParseCase{"", std::nullopt},
        ParseCase{"+", std::nullopt},
        ParseCase{"command+k", std::nullopt},
        ParseCase{"option+k", std::nullopt},
        ParseCase{"control+k", std::nullopt},
        ParseCase{" cmd+k", std::nullopt},
        ParseCase{"cmd+ k", std::nullopt},
        ParseCase{"cmd+.", std::nullopt},
        ParseCase{"cmd+/", std::nullopt},
        ParseCase{"cmd+f1", std::nullopt},
        ParseCase{"k+k", std::nullopt},
        ParseCase{"hyper+k", std::nullopt}));

TEST(KeyCombo, CapsAreTheShownNamesOneByOne)
{
    EXPECT_EQ(KeyCombo::parse("cmd+ctrl+space")->caps(), (std::vector<std::string>{"Ctrl", "Super", "Space"}));
    EXPECT_EQ(KeyCombo::parse("cmd+,")->caps(), (std::vector<std::string>{"Super", ","}));
}

TEST(KeyCombo, WritesAnUnnamedKeyAsQuestionMark)
{
    const KeyCombo combo{50, {Modifier::command}};
    EXPECT_EQ(combo.text(), "cmd+?");
    EXPECT_EQ(combo.symbol(), "Super+?");
    EXPECT_FALSE(combo.isNamed());
    EXPECT_FALSE(KeyCombo::parse(combo.text()));
}

TEST(KeyCombo, EveryNamedKeyRoundTripsWithEveryModifierSet)
{
    const auto& codes = KeyCombo::codes();
    ASSERT_EQ(codes.size(), 46u);
    std::set<std::uint16_t> seen;
    for (const auto& [name, code] : codes) {
        EXPECT_TRUE(seen.insert(code).second) << "code used twice: " << code;
        for (unsigned mask = 0; mask < 16; ++mask) {
            KeyCombo combo{code, {}};
            for (unsigned bit = 0; bit < 4; ++bit) {
                if (mask & (1u << bit))
                    combo.modifiers.insert(static_cast<Modifier>(bit));
            }
            EXPECT_TRUE(combo.isNamed());
            EXPECT_EQ(KeyCombo::parse(combo.text()), combo) << combo.text();
        }
    }
}

TEST(KeyCombo, EqualCombosHashAlike)
{
    std::unordered_set<KeyCombo> combos;
    combos.insert(*KeyCombo::parse("cmd+shift+k"));
    combos.insert(*KeyCombo::parse("shift+cmd+k"));
    combos.insert(*KeyCombo::parse("cmd+k"));
    EXPECT_EQ(combos.size(), 2u);
}

} // namespace
