// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <ostream>

namespace tessellon::core {

// Lets GoogleTest show JSON values as text in failure messages.
inline void PrintTo(const JSONValue& value, std::ostream* out)
{
    *out << value.write().value_or("<not finite>");
}

} // namespace tessellon::core
