// SPDX-License-Identifier: MIT
#pragma once
// What a reader plainly calls a password beyond the named shapes of the rule table: names that say
// pass, pw or authtok anywhere, the password options of common commands, credential files' lines,
// SQL that sets a password, and a password told in a sentence. For Secrets.cpp only.

#include <unicode/unistr.h>

#include <string_view>
#include <vector>

namespace tessellon::core::secretfamilies {

// Folded texts of which a text these families take holds one.
const std::vector<std::string_view>& cues();
// Whether the text has a credential file's line shape that holds no cue ("ann" "…", a host and
// user:password), read on its UTF-8 bytes.
bool holdsLineShape(std::string_view text);

// Every value of the families replaced by the mark; whether the text changed.
bool takeFamilies(icu::UnicodeString& text);

} // namespace tessellon::core::secretfamilies
