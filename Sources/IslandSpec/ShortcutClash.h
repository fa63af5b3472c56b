// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// Whether the launcher widget's shortcut already belongs to someone else: to one of the desktop's
// own keyboard shortcuts, or to the hotkey of the Ulauncher launcher. Pure: the caller reads the
// accelerators from the desktop's settings and from Ulauncher's, and names the desktop.
namespace ShortcutClash {

// The owner name shown for Ulauncher's hotkey.
inline constexpr std::string_view ulauncher = "Ulauncher";

// The owner of `combo`, or nothing: the desktop's name when one of `desktopShortcuts` (GTK
// accelerator texts of its enabled shortcuts) is the same combo, else "Ulauncher" when its hotkey
// text is. Only exact equality counts. `currentDesktop` is the value of XDG_CURRENT_DESKTOP.
std::optional<std::string> owner(const KeyCombo& combo, const std::vector<std::string>& desktopShortcuts,
    const std::optional<std::string>& ulauncherHotkey, const std::optional<std::string>& currentDesktop);

// Reads a GTK accelerator text such as "<Super>space" or "<Primary><Shift>k": modifier names in
// angle brackets (any case), then an X key name. Absent for a key without a name of our own, or a
// modifier that has no counterpart here (Meta, Hyper); Caps Lock, Num Lock and <Release> are
// ignored.
std::optional<KeyCombo> gtkCombo(std::string_view accelerator);

// The desktop's name for messages: the first entry of XDG_CURRENT_DESKTOP without a vendor "X-"
// prefix, or "the desktop" when it names none.
std::string desktopName(const std::optional<std::string>& currentDesktop);

// One of Tessellon's own shortcuts in force: its name (a widget id, "ai" for the launcher,
// "switch.previous"/"switch.next") and its combination.
struct Own {
    std::string name;
    KeyCombo combo;
};

// Another of Tessellon's own shortcuts with the same combination: which one, and whether a press
// acts for it rather than for the shortcut asked about.
struct OwnClash {
    std::string other;
    bool otherActs = false;
    friend bool operator==(const OwnClash&, const OwnClash&) = default;
};

// The clash of `name`'s combination with the other shortcuts of `acting`: those a press tries, in
// the order it tries them (the first holder of a combination acts). `name` may be missing from it
// (a widget switched off): then it never acts. Nothing when no other holds the same combination;
// of several others, the one the press tries first.
std::optional<OwnClash> ownClash(std::string_view name, const KeyCombo& combo, const std::vector<Own>& acting);

} // namespace ShortcutClash

} // namespace tessellon::spec
