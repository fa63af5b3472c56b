// SPDX-License-Identifier: MIT
#include "IslandSpec/ShortcutClash.h"

#include <gtest/gtest.h>

using tessellon::spec::KeyCombo;
namespace ShortcutClash = tessellon::spec::ShortcutClash;
using Modifier = KeyCombo::Modifier;

namespace {

struct AcceleratorCase {
    const char* accelerator;
    std::optional<KeyCombo> expected;
};

class GtkAccelerator : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(GtkAccelerator, ReadsAsKeyCombo)
{
    EXPECT_EQ(ShortcutClash::gtkCombo(GetParam().accelerator), GetParam().expected) << GetParam().accelerator;
}

INSTANTIATE_TEST_SUITE_P(ShortcutClash, GtkAccelerator,
    ::testing::Values(AcceleratorCase{"<Super>space", KeyCombo{49, {Modifier::command}}},
        AcceleratorCase{"<Primary><Shift>k", KeyCombo{40, {Modifier::control, Modifier::shift}}},
        AcceleratorCase{"<Shift><Primary>K", KeyCombo{40, {Modifier::control, Modifier::shift}}},
        AcceleratorCase{"<control><ALT>Return", KeyCombo{36, {Modifier::control, Modifier::option}}},
        AcceleratorCase{"<Ctrl><Mod1>Tab", KeyCombo{48, {Modifier::control, Modifier::option}}},
        AcceleratorCase{"<Mod4>BackSpace", KeyCombo{51, {Modifier::command}}},
        AcceleratorCase{"<Alt>Escape", KeyCombo{53, {Modifier::option}}},
        AcceleratorCase{"<Super>Left", KeyCombo{123, {Modifier::command}}},
        AcceleratorCase{"<Super>comma", KeyCombo{43, {Modifier::command}}},
        AcceleratorCase{"<Super>1", KeyCombo{18, {Modifier::command}}},
        AcceleratorCase{"<Super><Super>a", KeyCombo{0, {Modifier::command}}},
        AcceleratorCase{"space", KeyCombo{49, {}}},
        // Lock keys and the release flag do not make another shortcut.
        AcceleratorCase{"<Mod2><Super>space", KeyCombo{49, {Modifier::command}}},
        AcceleratorCase{"<Release><Super>space", KeyCombo{49, {Modifier::command}}},
        // Modifiers and keys without a counterpart here.
        AcceleratorCase{"<Hyper>space", std::nullopt}, AcceleratorCase{"<Meta>k", std::nullopt},
        AcceleratorCase{"<Super>F1", std::nullopt}, AcceleratorCase{"<Super>period", std::nullopt},
        AcceleratorCase{"<Super>Above_Tab", std::nullopt}, AcceleratorCase{"XF86Keyboard", std::nullopt},
        AcceleratorCase{"<Super>", std::nullopt}, AcceleratorCase{"<Super space", std::nullopt},
        AcceleratorCase{"", std::nullopt}, AcceleratorCase{"disabled", std::nullopt}));

struct OwnerCase {
    const char* name;
    KeyCombo combo;
    std::vector<std::string> desktop;
    std::optional<std::string> ulauncher;
    std::optional<std::string> currentDesktop;
    std::optional<std::string> expected;
};

class ShortcutOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ShortcutOwner, NamesWhoHoldsTheCombo)
{
    const auto& c = GetParam();
    EXPECT_EQ(ShortcutClash::owner(c.combo, c.desktop, c.ulauncher, c.currentDesktop), c.expected);
}

const KeyCombo superSpace{49, {Modifier::command}};
const KeyCombo altSpace{49, {Modifier::option}};

INSTANTIATE_TEST_SUITE_P(ShortcutClash, ShortcutOwner,
    ::testing::Values(OwnerCase{"DesktopBeforeUlauncher", superSpace, {"<Alt>F2", "<Super>space"}, "<Super>space", "GNOME", "GNOME"},
        OwnerCase{"Ulauncher", altSpace, {"<Super>space"}, "<Alt>space", "GNOME", "Ulauncher"},
        OwnerCase{"UlauncherWordsInAnyCase", altSpace, {}, "<ALT>SPACE", std::nullopt, "Ulauncher"},
        OwnerCase{"OneModifierMoreIsNoClash", superSpace, {"<Super><Shift>space"}, "<Super><Alt>space", "KDE", std::nullopt},
        OwnerCase{"NoModifiersOnlyMatchesNoModifiers", KeyCombo{49, {}}, {"space"}, std::nullopt, "KDE", "KDE"},
        OwnerCase{"UnreadableUlauncherHotkey", altSpace, {}, "<Opt>space", "KDE", std::nullopt},
        OwnerCase{"NothingGiven", superSpace, {}, std::nullopt, "KDE", std::nullopt},
        OwnerCase{"UnnamedDesktop", superSpace, {"<Super>space"}, std::nullopt, std::nullopt, "the desktop"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ShortcutClash, NamesTheDesktopByItsFirstEntry)
{
    EXPECT_EQ(ShortcutClash::desktopName("ubuntu:GNOME"), "ubuntu");
    EXPECT_EQ(ShortcutClash::desktopName("X-Cinnamon"), "Cinnamon");
    EXPECT_EQ(ShortcutClash::desktopName("XFCE"), "XFCE");
    EXPECT_EQ(ShortcutClash::desktopName(""), "the desktop");
    EXPECT_EQ(ShortcutClash::desktopName(":GNOME"), "the desktop");
    EXPECT_EQ(ShortcutClash::desktopName(std::nullopt), "the desktop");
}

const KeyCombo ctrlAltV{9, {Modifier::control, Modifier::option}};
const KeyCombo ctrlAltN{45, {Modifier::control, Modifier::option}};
const KeyCombo ctrlShiftV{9, {Modifier::control, Modifier::shift}};

// Tessellon's own shortcuts, in the order a press tries them.
struct OwnCase {
    const char* name;
    std::string asked;
    std::vector<ShortcutClash::Own> acting;
    std::optional<ShortcutClash::OwnClash> expected;
};

class OwnShortcutClash : public ::testing::TestWithParam<OwnCase> {};

TEST_P(OwnShortcutClash, NamesTheOtherHolderAndWhichOneActs)
{
    const auto& c = GetParam();
    EXPECT_EQ(ShortcutClash::ownClash(c.asked, ctrlAltV, c.acting), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ShortcutClash, OwnShortcutClash,
    ::testing::Values(
        OwnCase{"TheLauncherTakesTheClipboardsKey", "ai", {{"ai", ctrlAltV}, {"clipboard", ctrlAltV}}, ShortcutClash::OwnClash{"clipboard", false}},
        OwnCase{"AWidgetLaterInOrderNeverActs", "timer", {{"clipboard", ctrlAltV}, {"timer", ctrlAltV}}, ShortcutClash::OwnClash{"clipboard", true}},
        OwnCase{"ASwitchedOffWidgetNeverActs", "battery", {{"clipboard", ctrlAltV}}, ShortcutClash::OwnClash{"clipboard", true}},
        OwnCase{"TheFirstOfSeveralOthers", "switch.next", {{"app-notes", ctrlAltV}, {"clipboard", ctrlAltV}, {"switch.next", ctrlAltV}},
                ShortcutClash::OwnClash{"app-notes", true}},
        OwnCase{"TheOnlyHolder", "clipboard", {{"app-notes", ctrlAltN}, {"clipboard", ctrlAltV}, {"other", ctrlShiftV}}, std::nullopt},
        OwnCase{"NoOtherWhenSwitchedOffAlone", "battery", {{"app-notes", ctrlAltN}}, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
