// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// The number a filled text stands for: the whole text must be read by strtod in the C locale
// (sign, fraction, exponent and hexadecimal forms), with no white space before or after. The
// empty text is no number, and neither is a result that is not finite ("inf", "nan", 1e999):
// the island would draw it as broken geometry, and a rendering holding NaN never equals itself.
std::optional<double> numberOf(std::string_view text);

// The share a ring or progress bar shows: the value template's number over the max template's,
// both filled from the data, as 0 to 1. No number, a max not above 0 or a negative share give 0;
// a share above 1 gives 1.
double fraction(std::string_view value, std::string_view max, const core::JSONValue& data);

// The points of a sparkline: the elements of the array at the path, in order, taking numbers and
// strings that are numbers and skipping everything else. No array there gives none.
std::vector<double> numbers(std::string_view path, const core::JSONValue& data);

} // namespace tessellon::spec
