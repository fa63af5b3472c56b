// SPDX-License-Identifier: MIT
#include "TessellonCore/Changelog.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace tessellon::core::Changelog {

namespace {

// Lines split at LF, a CR before the LF dropped so that CR LF files read like LF files, then
// trimmed of spaces and tabs only.
std::vector<std::string_view> trimmedLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const auto first = line.find_first_not_of(" \t");
        const auto last = line.find_last_not_of(" \t");
        lines.push_back(first == std::string_view::npos ? std::string_view() : line.substr(first, last - first + 1));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string_view> note(std::string_view line)
{
    if (line.starts_with("- "))
        return line.substr(2);
    return std::nullopt;
}

const icu::RegexPattern* headingPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("## (\\S+)(?:\\s+[\u2013\u2014-]\\s+(.+))?"), 0, where, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    return pattern.get();
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}

} // namespace

std::vector<Release> parse(std::string_view text)
{
    std::vector<Release> releases;
    std::unique_ptr<icu::RegexMatcher> matcher;
    if (const auto* pattern = headingPattern()) {
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(pattern->matcher(status));
        if (U_FAILURE(status))
            matcher.reset();
    }

    for (const auto line : trimmedLines(text)) {
        if (matcher && line.starts_with("## ")) {
            UErrorCode status = U_ZERO_ERROR;
            // The matcher reads this string in place, so it must live while the groups are taken.
            const auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
            matcher->reset(input);
            if (matcher->matches(status) && U_SUCCESS(status)) {
                Release release;
                release.version = utf8(matcher->group(1, status));
                if (matcher->start(2, status) >= 0)
                    release.date = utf8(matcher->group(2, status));
                releases.push_back(std::move(release));
                continue;
            }
        }
        if (const auto noteText = note(line); noteText && !releases.empty())
            releases.back().notes.emplace_back(*noteText);
    }
    return releases;
}

std::vector<std::string> notes(std::string_view text)
{
    std::vector<std::string> result;
    for (const auto line : trimmedLines(text)) {
        if (result.size() == maxFeedNotes)
            break;
        auto noteText = note(line);
        if (!noteText)
            continue;
        if (noteText->size() <= maxFeedNoteBytes) {
            result.emplace_back(*noteText);
            continue;
        }
        // Back to the start of the character the limit falls in.
        std::size_t cut = maxFeedNoteBytes;
        while (cut > 0 && (static_cast<unsigned char>((*noteText)[cut]) & 0xC0) == 0x80)
            --cut;
        result.push_back(std::string(noteText->substr(0, cut)) + "\u2026");
    }
    return result;
}

} // namespace tessellon::core::Changelog
