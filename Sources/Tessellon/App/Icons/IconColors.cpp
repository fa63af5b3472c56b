// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/IconColors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace tessellon::app {

namespace {

constexpr SRGB bytes(int red, int green, int blue)
{
    return {red / 255.0, green / 255.0, blue / 255.0};
}

struct SystemPair {
    SRGB light;
    SRGB dark;
};

// The published sRGB values of the named colours, in the order of `SystemColor`.
constexpr std::array<SystemPair, 11> systemTable{{
    {bytes(255, 59, 48), bytes(255, 69, 58)},    // red
    {bytes(255, 149, 0), bytes(255, 159, 10)},   // orange
    {bytes(255, 204, 0), bytes(255, 214, 10)},   // yellow
    {bytes(52, 199, 89), bytes(48, 209, 88)},    // green
    {bytes(0, 199, 190), bytes(99, 230, 226)},   // mint
    {bytes(48, 176, 199), bytes(64, 200, 224)},  // teal
    {bytes(50, 173, 230), bytes(100, 210, 255)}, // cyan
    {bytes(0, 122, 255), bytes(10, 132, 255)},   // blue
    {bytes(88, 86, 214), bytes(94, 92, 230)},    // indigo
    {bytes(175, 82, 222), bytes(191, 90, 242)},  // purple
    {bytes(255, 45, 85), bytes(255, 55, 95)},    // pink
}};

double linear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double encoded(double linear)
{
    const double value = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return std::clamp(value, 0.0, 1.0);
}

using Stop = std::variant<SystemColor, SRGB>;

struct GradientSpec {
    const char* name;
    Stop from;
    Stop to;
};

constexpr SRGB grey(double white)
{
    return {white, white, white};
}

using S = SystemColor;
const std::array<GradientSpec, 16> gradientSpecs{{
    {"amber", SRGB{1.0, 0.62, 0.0}, SRGB{1.0, 0.35, 0.2}},
    {"sunset", S::orange, S::pink},
    {"gold", S::yellow, S::orange},
    {"red", SRGB{1.0, 0.0, 0.0}, SRGB{0.75, 0.0, 0.15}},
    {"coral", S::red, S::pink},
    {"rose", S::pink, S::orange},
    {"clay", SRGB{0.85, 0.47, 0.34}, SRGB{0.7, 0.3, 0.25}},
    {"green", S::green, S::mint},
    {"mint", S::mint, S::green},
    {"sky", S::cyan, S::blue},
    {"ocean", S::teal, S::indigo},
    {"blue", S::blue, S::indigo},
    {"indigo", S::indigo, S::purple},
    {"violet", S::purple, S::indigo},
    {"orchid", S::purple, S::pink},
    {"graphite", grey(0.3), grey(0.12)},
}};

SRGB resolve(const Stop& stop, Appearance appearance)
{
    if (const auto* named = std::get_if<SystemColor>(&stop))
        return systemColor(*named, appearance);
    return std::get<SRGB>(stop);
}

std::vector<IconGradient> makeGradients(Appearance appearance)
{
    std::vector<IconGradient> list;
    for (const auto& spec : gradientSpecs)
        list.push_back({spec.name, resolve(spec.from, appearance), resolve(spec.to, appearance)});
    return list;
}

} // namespace

SRGB systemColor(SystemColor color, Appearance appearance)
{
    const SystemPair& pair = systemTable.at(static_cast<std::size_t>(color));
    return appearance == Appearance::dark ? pair.dark : pair.light;
}

OKLab toOKLab(const SRGB& color)
{
    const double r = linear(color.red);
    const double g = linear(color.green);
    const double b = linear(color.blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
        0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

SRGB fromOKLab(const OKLab& color)
{
    const double l = std::pow(color.lightness + 0.3963377774 * color.a + 0.2158037573 * color.b, 3);
    const double m = std::pow(color.lightness - 0.1055613458 * color.a - 0.0638541728 * color.b, 3);
    const double s = std::pow(color.lightness - 0.0894841775 * color.a - 1.2914855480 * color.b, 3);
    return {encoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
        encoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
        encoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

SRGB mixPerceptual(const SRGB& from, const SRGB& to, double fraction)
{
    const double t = std::clamp(fraction, 0.0, 1.0);
    const OKLab a = toOKLab(from);
    const OKLab b = toOKLab(to);
    return fromOKLab({a.lightness + (b.lightness - a.lightness) * t, a.a + (b.a - a.a) * t, a.b + (b.b - a.b) * t});
}

const std::vector<IconGradient>& iconGradients(Appearance appearance)
{
    static const std::vector<IconGradient> light = makeGradients(Appearance::light);
    static const std::vector<IconGradient> dark = makeGradients(Appearance::dark);
    return appearance == Appearance::dark ? dark : light;
}

const IconGradient* findIconGradient(const std::string& name, Appearance appearance)
{
    const auto& list = iconGradients(appearance);
    const auto found = std::find_if(list.begin(), list.end(), [&](const IconGradient& g) { return g.name == name; });
    return found == list.end() ? nullptr : &*found;
}

} // namespace tessellon::app
