// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"
#include "TessellonCore/RGB.h"

#include <QString>

namespace tessellon::app {

// The values that interactive blocks send with their actions.
namespace values {

using Values = core::JSONValue::Object;

// A list row: an object item's members as they are, any other item under "value".
Values listRow(const core::JSONValue& item);
// A slider: the reported value rounded to a whole number, halves away from zero, as "value".
Values slider(double reported);
// A swatch: its colour as "#RRGGBB" under "hex".
Values swatch(const core::RGB& color);
// An input: the submitted text under "text".
Values input(const QString& text);

} // namespace values
} // namespace tessellon::app
