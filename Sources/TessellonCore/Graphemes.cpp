// SPDX-License-Identifier: MIT
#include "TessellonCore/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace tessellon::core::Graphemes {

namespace {

// Every byte is one character when the text is ASCII without a CR (CR LF is one character).
bool isSimple(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

// Making a break iterator loads its rules; each thread keeps one.
icu::BreakIterator* iterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> cached = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return cached.get();
}

// Calls `visit` with each boundary after 0 until it returns false.
template <typename Visit>
void walk(std::string_view text, Visit visit)
{
    icu::BreakIterator* breaks = iterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (!breaks || U_FAILURE(status)) {
        utext_close(utext);
        // Without the iterator, code points are the next best thing.
        for (std::size_t i = 1; i <= text.size(); ++i) {
            if ((i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) && !visit(i))
                return;
        }
        return;
    }
    breaks->setText(utext, status);
    breaks->first();
    for (std::int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
        if (!visit(static_cast<std::size_t>(at)))
            break;
    }
    // Detach the text before it is closed.
    breaks->setText(icu::UnicodeString());
    utext_close(utext);
}

} // namespace

std::vector<std::size_t> boundaries(std::string_view text)
{
    std::vector<std::size_t> result{0};
    if (isSimple(text)) {
        result.resize(text.size() + 1);
        for (std::size_t i = 0; i <= text.size(); ++i)
            result[i] = i;
        return result;
    }
    walk(text, [&](std::size_t at) {
        result.push_back(at);
        return true;
    });
    return result;
}

std::string_view prefix(std::string_view text, std::size_t count)
{
    // The character after the cut decides whether the cut is a boundary, so look one byte further.
    if (count < text.size() && isSimple(text.substr(0, count + 1)))
        return text.substr(0, count);
    if (count >= text.size() || count == 0)
        return text.substr(0, count == 0 ? 0 : text.size());
    std::size_t end = text.size();
    std::size_t seen = 0;
    walk(text, [&](std::size_t at) {
        if (++seen < count)
            return true;
        end = at;
        return false;
    });
    return text.substr(0, end);
}

std::string cut(std::string_view text, std::size_t count, std::string_view mark)
{
    const std::string_view kept = prefix(text, count);
    std::string result(kept);
    if (kept.size() < text.size())
        result.append(mark);
    return result;
}

} // namespace tessellon::core::Graphemes
