// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon::fuzz {

// Feeds the bytes as request lines to the tool server's line loop (a server with one echo tool)
// and checks what it wrote: every line a JSON-RPC reply, ids given back as they were written, no
// more replies than lines, and one for every well-formed request and every line of JSON it refuses.
// Says which rule broke, if any.
std::optional<std::string> checkToolServer(std::string_view bytes);

} // namespace tessellon::fuzz
