// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessellon::app {

namespace {

// Code points in a UTF-8 text.
std::size_t length(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The whole text as a signed hexadecimal integer, as a number reader that accepts one leading
// sign and nothing else would read it.
std::optional<long> signedHex(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

} // namespace

QColor colorFromTint(std::optional<std::string_view> tint)
{
    if (!tint)
        return Qt::white;
    const std::string_view text = *tint;
    if (text == "red")
        return QColor::fromRgbF(1.0f, 0.42f, 0.45f);
    // The standard colours of the dark appearance the island draws in.
    static constexpr std::array<std::pair<std::string_view, QRgb>, 8> named{{
        {"green", 0x30D158},
        {"yellow", 0xFFD60A},
        {"orange", 0xFF9F0A},
        {"cyan", 0x64D2FF},
        {"blue", 0x0A84FF},
        {"purple", 0xBF5AF2},
        {"pink", 0xFF375F},
        {"gray", 0x98989D},
    }};
    for (const auto& [name, rgb] : named)
        if (text == name)
            return QColor(rgb);
    if (text.starts_with('#') && length(text) == 7) {
        const long value = signedHex(text.substr(1)).value_or(0xFFFFFF);
        const auto bits = static_cast<unsigned long>(value);
        return QColor(static_cast<int>((bits >> 16) & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
            static_cast<int>(bits & 0xFF));
    }
    return Qt::white;
}

QColor colorFromTint(const std::optional<spec::UnicodeText>& tint)
{
    if (!tint)
        return colorFromTint(std::optional<std::string_view>());
    return colorFromTint(std::optional<std::string_view>(tint->str()));
}

double vividness(const core::RGB& color)
{
    const double r = color.r / 255.0;
    const double g = color.g / 255.0;
    const double b = color.b / 255.0;
    const double hi = std::max({r, g, b});
    const double lo = std::min({r, g, b});
    return (hi - lo) * hi;
}

QColor vividColor(const std::vector<core::RGB>& palette)
{
    QColor fallback = Qt::white;
    fallback.setAlphaF(0.85f);
    if (palette.empty())
        return fallback;
    core::RGB best = palette.front();
    for (const core::RGB& color : palette)
        if (vividness(color) > vividness(best))
            best = color;
    if (vividness(best) <= 0.2)
        return fallback;
    double components[3] = {best.r / 255.0, best.g / 255.0, best.b / 255.0};
    const double lift = std::max(0.75 - std::max({components[0], components[1], components[2]}), 0.0);
    for (double& c : components)
        c += (1 - c) * lift;
    return QColor::fromRgbF(static_cast<float>(components[0]), static_cast<float>(components[1]),
        static_cast<float>(components[2]));
}

std::vector<QString> keycaps(const spec::KeyCombo& combo)
{
    std::vector<QString> caps;
    for (const std::string& name : combo.caps()) {
        const QString cap = QString::fromStdString(name);
        if (cap == QLatin1String("Left"))
            caps.push_back(QStringLiteral("←"));
        else if (cap == QLatin1String("Right"))
            caps.push_back(QStringLiteral("→"));
        else if (cap == QLatin1String("Up"))
            caps.push_back(QStringLiteral("↑"));
        else if (cap == QLatin1String("Down"))
            caps.push_back(QStringLiteral("↓"));
        else
            caps.push_back(cap);
    }
    return caps;
}

} // namespace tessellon::app
