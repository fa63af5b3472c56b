// SPDX-License-Identifier: MIT
#include "Platform/X11/X11KeySymbols.h"

#include <utility>

namespace tessellon::platform::x11 {

namespace {

constexpr std::pair<std::uint32_t, std::uint16_t> table[] = {
    {'a', 0}, {'s', 1}, {'d', 2}, {'f', 3}, {'h', 4}, {'g', 5}, {'z', 6}, {'x', 7}, {'c', 8}, {'v', 9},
    {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18}, {'2', 19},
    {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23}, {'=', 24}, {'9', 25}, {'7', 26}, {'-', 27}, {'8', 28},
    {'0', 29}, {']', 30}, {'o', 31}, {'u', 32}, {'[', 33}, {'i', 34}, {'p', 35}, {'l', 37}, {'j', 38},
    {'\'', 39}, {'k', 40}, {';', 41}, {'\\', 42}, {',', 43}, {'/', 44}, {'n', 45}, {'m', 46}, {'.', 47},
    {'`', 50}, {' ', 49},
    {0xff0d, 36},                                                         // Return
    {0xff09, 48},                                                         // Tab
    {0xff08, 51},                                                         // BackSpace is the "delete" key
    {0xff1b, 53},                                                         // Escape
    {0xff8d, 76},                                                         // KP_Enter
    {0xffbe, 122}, {0xffbf, 120}, {0xffc0, 99}, {0xffc1, 118}, {0xffc2, 96}, {0xffc3, 97},
    {0xffc4, 98}, {0xffc5, 100}, {0xffc6, 101}, {0xffc7, 109}, {0xffc8, 103}, {0xffc9, 111}, // F1…F12
    {0xff50, 115},                                                        // Home
    {0xff55, 116},                                                        // Prior (page up)
    {0xffff, 117},                                                        // Delete (forward)
    {0xff57, 119},                                                        // End
    {0xff56, 121},                                                        // Next (page down)
    {0xff51, 123}, {0xff53, 124}, {0xff54, 125}, {0xff52, 126},           // Left Right Down Up
};

} // namespace

std::optional<std::uint16_t> internalCodeOf(std::uint32_t keysym)
{
    // Upper-case letters name the same key.
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    for (const auto& [sym, code] : table) {
        if (sym == keysym)
            return code;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> keysymOf(std::uint16_t internalCode)
{
    for (const auto& [sym, code] : table) {
        if (code == internalCode)
            return sym;
    }
    return std::nullopt;
}

} // namespace tessellon::platform::x11
