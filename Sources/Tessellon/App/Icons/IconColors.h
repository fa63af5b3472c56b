// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace tessellon::app {

// An opaque sRGB colour, components from 0 to 1.
struct SRGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const SRGB&, const SRGB&) = default;
};

// A colour in the OKLab perceptual space: lightness and two opponent axes.
struct OKLab {
    double lightness = 0;
    double a = 0;
    double b = 0;
};

enum class Appearance { light, dark };

// The desktop's named colours, the same table the rest of the windows use.
enum class SystemColor { red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink };

SRGB systemColor(SystemColor color, Appearance appearance);

OKLab toOKLab(const SRGB& color);
// Back to sRGB, each component clamped into 0 to 1.
SRGB fromOKLab(const OKLab& color);
// `from` moved `fraction` (0 to 1) of the way to `to` in OKLab: a mix that keeps the hue and
// changes lightness evenly to the eye.
SRGB mixPerceptual(const SRGB& from, const SRGB& to, double fraction);

// One of the named two-colour gradients of a widget icon: `from` at the top-left corner, `to` at
// the bottom-right. The names are stored in icon file names, so they are part of the widget
// folder format.
struct IconGradient {
    std::string name;
    SRGB from;
    SRGB to;
};

// The sixteen gradients in their fixed order, "amber" first, with the system colours of the
// appearance. Built once; safe to read from any thread.
const std::vector<IconGradient>& iconGradients(Appearance appearance = Appearance::light);

// The gradient of that exact name (case-sensitive), else none.
const IconGradient* findIconGradient(const std::string& name, Appearance appearance = Appearance::light);

} // namespace tessellon::app
