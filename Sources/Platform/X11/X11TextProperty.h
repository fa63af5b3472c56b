// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string_view>

namespace tessellon::platform::x11 {

// How a text property's bytes are encoded, from its type.
enum class TextEncoding {
    utf8,         // UTF8_STRING
    compoundText, // COMPOUND_TEXT: ISO 2022 designations of Latin, Cyrillic, CJK… sets, and UTF-8
                  // segments for the rest (xterm writes its non-Latin-1 titles so)
    // STRING and any other type: UTF-8 when it is valid, else Latin-1. STRING is Latin-1 by the
    // rules, but clients (xdotool among them) write UTF-8 there too.
    other,
};

// The text as a window manager shows it: decoded, never with the encoding's escape sequences.
// Bytes no set can stand for become U+FFFD; a trailing NUL is dropped. Pure, any thread.
QString decodeTextProperty(std::string_view bytes, TextEncoding encoding);

} // namespace tessellon::platform::x11
