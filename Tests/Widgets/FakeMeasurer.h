// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Model/TextMeasurer.h"

#include <atomic>
#include <map>
#include <set>
#include <string>

namespace tessellon::app::test {

// Text is 6 points per byte unless a width is set for it; symbols exist when listed and are 14
// wide. Counts the measurements it makes so tests can see the cache answer.
class FakeMeasurer final : public TextMeasurer {
public:
    std::map<std::string, double, std::less<>> widths;
    std::set<std::string, std::less<>> symbols{"bolt", "xmark"};
    mutable std::atomic<int> textCalls{0};
    mutable std::atomic<int> symbolCalls{0};

    double textWidth(std::string_view text, const FontSpec&) const override
    {
        ++textCalls;
        if (auto it = widths.find(text); it != widths.end())
            return it->second;
        return 6.0 * static_cast<double>(text.size());
    }
    std::optional<double> symbolWidth(std::string_view name, double) const override
    {
        ++symbolCalls;
        if (symbols.contains(name))
            return 14.2;
        return std::nullopt;
    }
};

} // namespace tessellon::app::test
