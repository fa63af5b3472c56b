// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessellon::core {

// The one way a number becomes text: a whole number within the signed 64-bit range as its integer
// digits (3 for 3.0, 0 for -0), any other as the shortest text that reads back as the same double
// in the style of %g (3.5, 1e+300); "inf", "-inf" and "nan" for the values that have no digits. Any thread may call it.
std::string numberText(double value);

} // namespace tessellon::core
