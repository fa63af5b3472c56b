// SPDX-License-Identifier: MIT
#include "IslandSpec/UnicodeText.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessellon::spec {

namespace {

bool isAscii(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The composed form, or the bytes themselves when ICU cannot normalise them (it copies
// ill-formed sequences through, so that is only a failure to load its data).
std::string composed(const std::string& text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
    if (nfc->isNormalizedUTF8(piece, status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<std::int32_t>(text.size()));
    nfc->normalizeUTF8(0, piece, sink, nullptr, status);
    return U_SUCCESS(status) ? result : text;
}

} // namespace

std::size_t UnicodeText::hash() const
{
    // ASCII is its own composed form, and nearly every rendered text is ASCII.
    if (isAscii(m_text))
        return std::hash<std::string_view>{}(m_text);
    return std::hash<std::string>{}(composed(m_text));
}

bool operator==(const UnicodeText& a, const UnicodeText& b)
{
    if (a.m_text == b.m_text)
        return true;
    // Some non-ASCII characters decompose to ASCII (the Kelvin sign is "K"), so only two ASCII
    // texts are known to differ by their bytes alone.
    if (isAscii(a.m_text) && isAscii(b.m_text))
        return false;
    return composed(a.m_text) == composed(b.m_text);
}

} // namespace tessellon::spec
