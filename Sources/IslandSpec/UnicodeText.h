// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessellon::spec {

// A UTF-8 text that compares as Unicode text: canonically equivalent texts (a precomposed "é"
// and "e" followed by a combining acute) are equal and hash alike. The bytes are kept as given;
// only comparing and hashing look at the normalised form. Texts of rendered widgets use it, so
// that the island does not take up a rendering that differs only in how a text is composed.
class UnicodeText {
public:
    UnicodeText() = default;
    UnicodeText(std::string text) noexcept : m_text(std::move(text)) {}
    UnicodeText(std::string_view text) : m_text(text) {}
    UnicodeText(const char* text) : m_text(text) {}

    const std::string& str() const noexcept { return m_text; }
    bool empty() const noexcept { return m_text.empty(); }

    // Consistent with equality: the hash of the composed (NFC) form.
    std::size_t hash() const;

    friend bool operator==(const UnicodeText& a, const UnicodeText& b);

private:
    std::string m_text;
};

} // namespace tessellon::spec

template <>
struct std::hash<tessellon::spec::UnicodeText> {
    std::size_t operator()(const tessellon::spec::UnicodeText& text) const { return text.hash(); }
};
