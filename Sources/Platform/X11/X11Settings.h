// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessellon::platform::x11 {

class X11Connection;

// The integer settings of an XSETTINGS blob (the desktop's shared settings, such as
// "Net/DoubleClickTime"); strings and colours are skipped. A malformed blob yields what was read
// before the fault.
std::map<std::string, std::int32_t> parseXSettingsIntegers(const std::vector<std::uint8_t>& blob);

// The blob the settings manager of the connection's screen publishes; empty without one.
std::vector<std::uint8_t> readXSettings(X11Connection& x);

} // namespace tessellon::platform::x11
