// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Words.h"

#include <array>
#include <optional>
#include <string_view>

namespace tessellon::spec {

// What the island draws for one state of a widget. For now it holds the word enumerations that
// widget.json components choose from; each is written as the words of its Words specialisation.
struct Rendered {
    enum class Size { compact, regular, wide };        // the expanded card's width class
    enum class TextStyle { title, body, caption, mono };
    enum class Truncation { tail, middle, head };      // where a long line is cut
    enum class ImageSize { small, medium, large, banner };
    enum class ButtonStyle { filled, plain };
    enum class ButtonSize { regular, large };
    enum class ChartSize { small, medium, large };

    // How a row or stack arranges its children.
    struct Layout {
        enum class Align { top, center, bottom, leading, trailing };
        enum class Spacing { tight, normal, loose };

        Align align = Align::top;
        Spacing spacing = Spacing::normal;

        friend bool operator==(const Layout&, const Layout&) = default;
    };
};

template <>
struct Words<Rendered::Size> {
    static constexpr std::array<std::string_view, 3> list{"compact", "regular", "wide"};
};
template <>
struct Words<Rendered::TextStyle> {
    static constexpr std::array<std::string_view, 4> list{"title", "body", "caption", "mono"};
};
template <>
struct Words<Rendered::Truncation> {
    static constexpr std::array<std::string_view, 3> list{"tail", "middle", "head"};
};
template <>
struct Words<Rendered::ImageSize> {
    static constexpr std::array<std::string_view, 4> list{"small", "medium", "large", "banner"};
};
template <>
struct Words<Rendered::ButtonStyle> {
    static constexpr std::array<std::string_view, 2> list{"filled", "plain"};
};
template <>
struct Words<Rendered::ButtonSize> {
    static constexpr std::array<std::string_view, 2> list{"regular", "large"};
};
template <>
struct Words<Rendered::ChartSize> {
    static constexpr std::array<std::string_view, 3> list{"small", "medium", "large"};
};
template <>
struct Words<Rendered::Layout::Align> {
    static constexpr std::array<std::string_view, 5> list{"top", "center", "bottom", "leading", "trailing"};
};
template <>
struct Words<Rendered::Layout::Spacing> {
    static constexpr std::array<std::string_view, 3> list{"tight", "normal", "loose"};
};

} // namespace tessellon::spec
