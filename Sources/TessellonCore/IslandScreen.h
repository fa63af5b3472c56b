// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::core {

// Which connected display the island shows on. Pure: the island describes the displays, this decides.
namespace IslandScreen {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// A display frame in global screen coordinates.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The user's choice. Make one with the factories; `id` is meaningful only for `display`.
struct Choice {
    enum class Kind { builtIn, main, cursor, display };

    Kind kind = Kind::builtIn;
    std::string id;

    static Choice builtIn() { return {Kind::builtIn, {}}; }
    static Choice main() { return {Kind::main, {}}; }
    static Choice cursor() { return {Kind::cursor, {}}; }
    static Choice display(std::string id) { return {Kind::display, std::move(id)}; }

    friend bool operator==(const Choice& a, const Choice& b);
};

struct Display {
    std::string id;
    Rect frame;
    bool hasNotch = false;
    bool isMain = false;

    friend bool operator==(const Display&, const Display&) = default;
};

// The display to use among the connected ones (in the order the system lists them), or none.
std::optional<Display> pick(const Choice& choice, const std::vector<Display>& displays, Point pointer);

} // namespace IslandScreen

} // namespace tessellon::core

template <>
struct std::hash<tessellon::core::IslandScreen::Choice> {
    std::size_t operator()(const tessellon::core::IslandScreen::Choice& choice) const noexcept;
};
