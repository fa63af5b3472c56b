// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <string_view>

namespace tessellon::spec {

// Parses the bytes of a widget document. Bytes that are not JSON raise a notAcceptable
// ReadFailure with the parser's own description (where and what); a document nested deeper
// than JSONValue::maxDepth is refused at the path of the value that goes too deep.
core::JSONValue parseDocument(std::string_view bytes);

} // namespace tessellon::spec
