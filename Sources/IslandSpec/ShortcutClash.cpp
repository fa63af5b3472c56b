// SPDX-License-Identifier: MIT
#include "IslandSpec/ShortcutClash.h"

#include "IslandSpec/TextFolding.h"

#include <algorithm>
#include <utility>

namespace tessellon::spec::ShortcutClash {

namespace {

using Modifier = KeyCombo::Modifier;

// What a GTK modifier name means here: a modifier, nothing (a lock key or the release flag,
// which do not change which shortcut it is), or unreadable.
enum class Reading { modifier, ignored, unknown };

std::pair<Reading, Modifier> gtkModifier(const std::string& name)
{
    if (name == "shift")
        return {Reading::modifier, Modifier::shift};
    if (name == "control" || name == "ctrl" || name == "ctl" || name == "primary")
        return {Reading::modifier, Modifier::control};
    if (name == "alt" || name == "mod1")
        return {Reading::modifier, Modifier::option};
    if (name == "super" || name == "mod4")
        return {Reading::modifier, Modifier::command};
    if (name == "lock" || name == "mod2" || name == "release")
        return {Reading::ignored, Modifier::shift};
    return {Reading::unknown, Modifier::shift};
}

// Our key name for an X key name; empty when the key has none.
std::string keyName(std::string_view xName)
{
    if (xName.size() == 1) {
        const char c = xName.front();
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            return std::string(1, c);
        if (c >= 'A' && c <= 'Z')
            return std::string(1, static_cast<char>(c - 'A' + 'a'));
        return {};
    }
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"comma", ","}, {"space", "space"}, {"return", "return"}, {"tab", "tab"}, {"backspace", "delete"},
        {"escape", "esc"}, {"left", "left"}, {"right", "right"}, {"up", "up"}, {"down", "down"},
    };
    const std::string lower = lowerCased(xName);
    for (const auto& [x, ours] : names) {
        if (x == lower)
            return std::string(ours);
    }
    return {};
}

} // namespace

std::optional<KeyCombo> gtkCombo(std::string_view accelerator)
{
    KeyCombo combo;
    while (!accelerator.empty() && accelerator.front() == '<') {
        const auto close = accelerator.find('>');
        if (close == std::string_view::npos)
            return std::nullopt;
        const auto [reading, modifier] = gtkModifier(lowerCased(accelerator.substr(1, close - 1)));
        if (reading == Reading::unknown)
            return std::nullopt;
        if (reading == Reading::modifier)
            combo.modifiers.insert(modifier);
        accelerator.remove_prefix(close + 1);
    }
    const std::string name = keyName(accelerator);
    if (name.empty())
        return std::nullopt;
    const auto& codes = KeyCombo::codes();
    const auto entry = std::find_if(codes.begin(), codes.end(), [&](const auto& code) { return code.first == name; });
    if (entry == codes.end())
        return std::nullopt;
    combo.keyCode = entry->second;
    return combo;
}

std::string desktopName(const std::optional<std::string>& currentDesktop)
{
    if (!currentDesktop)
        return "the desktop";
    std::string_view first(*currentDesktop);
    first = first.substr(0, first.find(':'));
    if (first.substr(0, 2) == "X-")
        first.remove_prefix(2);
    return first.empty() ? "the desktop" : std::string(first);
}

std::optional<std::string> owner(const KeyCombo& combo, const std::vector<std::string>& desktopShortcuts,
    const std::optional<std::string>& ulauncherHotkey, const std::optional<std::string>& currentDesktop)
{
    // The desktop is asked first: a combo that both hold is reported as the desktop's.
    for (const std::string& accelerator : desktopShortcuts) {
        if (gtkCombo(accelerator) == combo)
            return desktopName(currentDesktop);
    }
    if (ulauncherHotkey && gtkCombo(*ulauncherHotkey) == combo)
        return std::string(ulauncher);
    return std::nullopt;
}

std::optional<OwnClash> ownClash(std::string_view name, const KeyCombo& combo, const std::vector<Own>& acting)
{
    bool nameFirst = false;
    for (const auto& own : acting) {
        if (!(own.combo == combo))
            continue;
        if (own.name == name) {
            nameFirst = true;
            continue;
        }
        return OwnClash{own.name, !nameFirst};
    }
    return std::nullopt;
}

} // namespace tessellon::spec::ShortcutClash
