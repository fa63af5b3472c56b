#pragma once

// Byte-level helpers for text that is nearly always plain ASCII, so the common case skips ICU.

#include <algorithm>
#include <string>
#include <string_view>

namespace tessellon::core {

inline bool isASCIIByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

inline bool isASCII(std::string_view text) { return std::all_of(text.begin(), text.end(), isASCIIByte); }

inline char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A-Z change; every other byte, UTF-8 included, stays as it is.
inline std::string loweredASCII(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = lowerASCII(c);
    return result;
}

} // namespace tessellon::core
