// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace tessellon::core {

// The browsers' own words for their private windows, in every language they ship: Firefox's
// "Private Browsing" and "Private Window", Chromium's "Incognito", Edge's "InPrivate", and their
// translations. Compared in any script and case, and in compatibility forms (full-width letters).

// Whether a part of a window title, brackets and spaces around it aside, is such a wording and
// nothing else.
bool isPrivateWindowWording(std::string_view part);

// Whether the browser's own part of a title (after the page's) holds one of the markers a browser
// adds to it: a "Private Browsing" wording, or Chromium's bracketed "(Incognito)" in any language.
bool holdsPrivateWindowMarker(std::string_view ownPart);

// The text in the form these are compared in: NFKC with case folded; as given when it cannot be.
std::string foldedForMatching(std::string_view text);

} // namespace tessellon::core
