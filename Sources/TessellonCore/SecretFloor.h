// SPDX-License-Identifier: MIT
#pragma once
// The eight secret patterns and the long-run rule exactly as defined, applied after every other
// rule: whatever those rules and their exceptions decided, nothing the defined patterns name is
// left but the mark. Not part of the public API (Secrets.h).

#include <unicode/unistr.h>

namespace tessellon::core::secretfloor {

// Every match of each pattern in turn, then every long run with the mix, replaced as the
// definition replaces them; whether the text changed. Linear in the text's length.
bool apply(icu::UnicodeString& text);

// What the patterns above take from the given text that still stands in its redaction (another
// rule took the context a match began in and left the rest of it), taken from the redaction too;
// whether it changed.
bool takeWhatTheGivenTextLoses(const icu::UnicodeString& given, icu::UnicodeString& redacted);

// The first pattern alone: every private key block, to its end line or to the end of the text.
// The other rules read the text after it, as the definition orders them: a value or a line they
// take would otherwise take a block's first line and leave its body. Whether the text changed.
bool takeKeyBlocks(icu::UnicodeString& text);

// The third pattern alone, where a capital name and its value stand on different lines: for screen
// text, whose rules read a line at a time and may take a name's line without its value's.
bool takeAssignmentsAcrossLines(icu::UnicodeString& text);

} // namespace tessellon::core::secretfloor
