// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::core {

// Reads the Markdown change log that ships with the application and the release-notes text of an
// update. Lines may end in LF or CR LF.
namespace Changelog {

struct Release {
    std::string version;
    std::optional<std::string> date; // the text after the heading's dash
    std::vector<std::string> notes;  // without their leading "- "

    friend bool operator==(const Release&, const Release&) = default;
};

// "## <version>" or "## <version> - <date>" (hyphen, en or em dash) starts a release; "- " lines
// below it are its notes; everything else is skipped.
std::vector<Release> parse(std::string_view text);

// An update feed's notes are outside text that the application turns into formatted text, whose
// cost grows faster than the length: a feed gives at most this many notes, each at most this many
// bytes (a longer one is cut at a character and ends in "…").
inline constexpr std::size_t maxFeedNotes = 100;
inline constexpr std::size_t maxFeedNoteBytes = 1000;

// Every "- " line, headings or not, within the limits above.
std::vector<std::string> notes(std::string_view text);

} // namespace Changelog

} // namespace tessellon::core
