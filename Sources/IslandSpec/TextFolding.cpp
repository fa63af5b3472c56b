// SPDX-License-Identifier: MIT
#include "IslandSpec/TextFolding.h"
#include "TessellonCore/ASCIIText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tessellon::spec {

namespace {


icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

constexpr char32_t zeroWidthJoiner = 0x200D;

// Code points that belong to the character before them rather than starting one: combining
// marks, emoji skin-tone modifiers, and a joiner with what it joins.
bool extendsCharacter(UChar32 c)
{
    if (c < 0x300)
        return false;
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 || c == static_cast<UChar32>(zeroWidthJoiner)
        || (c >= 0x1F3FB && c <= 0x1F3FF);
}

// Calls `visit(begin, end, base)` once per character of the text, with its byte range and the
// code point that starts it (negative for a malformed byte).
template <typename Visit>
void forEachCharacter(std::string_view text, Visit&& visit)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t begin = i;
        UChar32 base;
        U8_NEXT(bytes, i, length, base);
        bool joined = base == static_cast<UChar32>(zeroWidthJoiner);
        while (i < length) {
            int32_t next = i;
            UChar32 c;
            U8_NEXT(bytes, next, length, c);
            if (!joined && !extendsCharacter(c))
                break;
            joined = c == static_cast<UChar32>(zeroWidthJoiner);
            i = next;
        }
        visit(static_cast<std::size_t>(begin), static_cast<std::size_t>(i), base);
    }
}

} // namespace

std::string folded(std::string_view text)
{
    if (core::isASCII(text))
        return core::loweredASCII(text);
    std::string result;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return lowerCased(text);
    icu::UnicodeString decomposed = decompose->normalize(unicode(text).foldCase(), status);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        i += U16_LENGTH(c);
    }
    compose->normalize(bare, status).toUTF8String(result);
    return result;
}

std::string lowerCased(std::string_view text)
{
    if (core::isASCII(text))
        return core::loweredASCII(text);
    std::string result;
    unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

bool isLetterOrNumber(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::vector<std::string_view> letterNumberRuns(std::string_view text)
{
    std::vector<std::string_view> runs;
    std::size_t start = 0;
    bool inRun = false;
    forEachCharacter(text, [&](std::size_t begin, std::size_t end, UChar32 base) {
        const bool letter = base >= 0 && isLetterOrNumber(static_cast<char32_t>(base));
        if (letter && !inRun) {
            start = begin;
            inRun = true;
        } else if (!letter && inRun) {
            runs.push_back(text.substr(start, begin - start));
            inRun = false;
        }
        if (letter && end == text.size())
            runs.push_back(text.substr(start, end - start));
    });
    return runs;
}

std::string initials(std::string_view text)
{
    std::string result;
    bool inRun = false;
    forEachCharacter(text, [&](std::size_t begin, std::size_t end, UChar32 base) {
        const bool letter = base >= 0 && isLetterOrNumber(static_cast<char32_t>(base));
        if (letter && !inRun)
            result.append(text.substr(begin, end - begin));
        inRun = letter;
    });
    return result;
}

bool onlyLettersNumbersOr(std::string_view text, std::string_view extra)
{
    bool ok = true;
    forEachCharacter(text, [&](std::size_t begin, std::size_t end, UChar32 base) {
        if (base >= 0 && isLetterOrNumber(static_cast<char32_t>(base)))
            return;
        if (end - begin == 1 && extra.find(text[begin]) != std::string_view::npos)
            return;
        ok = false;
    });
    return ok;
}

std::string_view firstCharacter(std::string_view text)
{
    std::size_t length = 0;
    bool first = true;
    forEachCharacter(text, [&](std::size_t, std::size_t end, UChar32) {
        if (first)
            length = end;
        first = false;
    });
    return text.substr(0, length);
}

bool followsLetterOrNumber(std::string_view text, std::size_t position)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<int32_t>(std::min(position, text.size()));
    while (i > 0) {
        UChar32 c;
        // ICU's macro casts the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
        U8_PREV(bytes, 0, i, c);
#pragma GCC diagnostic pop
        if (!extendsCharacter(c))
            return c >= 0 && isLetterOrNumber(static_cast<char32_t>(c));
    }
    return false;
}

} // namespace tessellon::spec
