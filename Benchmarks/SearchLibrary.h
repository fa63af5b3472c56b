// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/AppEntry.h"

#include <string>
#include <vector>

namespace tessellon::benchmarks {

// The library the search benchmarks look through: widgets "widget-0" … "widget-299" with 5
// commands each (two with a phrase, two without inputs, one that needs an input), and 200
// applications, their names drawn from the same ten nouns.
constexpr int libraryWidgetCount = 300;
std::string libraryWidgetJSON(int i);
std::vector<spec::AppEntry> libraryApplications();

} // namespace tessellon::benchmarks
