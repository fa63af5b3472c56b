// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace tessellon::spec {

// Plain decimal notation only: optional sign, digits with an optional fraction, optional
// exponent, nothing around it. Words such as "nan" or "inf", hexadecimal and numbers beyond the
// range of a double are refused.
std::optional<double> decimalNumber(std::string_view text);

} // namespace tessellon::spec
