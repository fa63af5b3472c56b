// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <string_view>

namespace tessellon::spec {

// The one way widget data is read by a dotted path such as items.0.title: split at ".", empty
// pieces dropped (no pieces gives the data itself); on an object a piece names a member, on an
// array it is a decimal position (a sign allowed). A position outside the array gives JSON null,
// so only a further piece then finds nothing. Anything else finds nothing (nullptr).
//
// The result points into `data`, or to a shared null for a position outside an array; it stays
// valid while `data` does. Never fails.
const core::JSONValue* lookup(std::string_view path, const core::JSONValue& data);

} // namespace tessellon::spec
