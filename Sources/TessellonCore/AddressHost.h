// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// The address of the page a browser shows through another: "view-source:" taken off, the origin
// inside a "blob:" or "filesystem:" address (what a site builds in its page is the site's), and
// Firefox's reader view ("about:reader?url=…") replaced by its "url" member, decoded. Other
// addresses as they stand. Never fails; safe to call from any thread.
std::string shownAddress(std::string_view address);

// Whether the address hides which site the page came from: "about:blank" and "about:srcdoc" (a
// window or frame a page wrote itself), "data:", and a "blob:" or "filesystem:" address whose
// origin has no host (an opaque "null", a malformed one); also behind "view-source:", in any case.
// Never fails; safe to call from any thread.
bool originUnknown(std::string_view address);

// The host of an address (RFC 3986) as written, percent-escapes kept, lower-cased; absent when the
// text is no address or has no authority or an empty host. Bytes beyond ASCII are taken as already
// encoded, as browsers show addresses with them. User information ends at the last "@", where a
// browser ends it. A bracketed literal comes without its brackets. The host is that of the shown
// address: a page's source and its reader view are that page's site. Statistics and private sites
// both read hosts here, so an address never counts as one site and is private as another.
// Never fails; safe to call from any thread.
std::optional<std::string> addressHost(std::string_view address);

// What a browser's address field shows, as an address: the scheme the field hides is put back
// (https, and file for a path), also behind "view-source:"; text that is no address (a search
// being typed) gives none.
std::optional<std::string> addressFromField(std::string_view text);

} // namespace tessellon::core
