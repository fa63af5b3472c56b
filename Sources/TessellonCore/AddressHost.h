// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// The host of an address (RFC 3986) as written, percent-escapes kept, lower-cased; absent when the
// text is no address or has no authority or an empty host. Bytes beyond ASCII are taken as already
// encoded, as browsers show addresses with them. User information ends at the last "@", where a
// browser ends it. A bracketed literal comes without its brackets. Statistics and private sites both
// read hosts here, so an address never counts as one site and is private as another.
// Never fails; safe to call from any thread.
std::optional<std::string> addressHost(std::string_view address);

} // namespace tessellon::core
