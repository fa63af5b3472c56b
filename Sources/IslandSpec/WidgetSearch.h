// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/AppEntry.h"
#include "IslandSpec/WidgetMatch.h"
#include "IslandSpec/WidgetSpec.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// Ranks the widgets, their commands and the applications for the words typed into the island's
// launcher, best first, at most `limit` of them. Every typed word must score against a
// candidate's texts (case and accents ignored); for a command with a phrase, words that score
// nowhere may instead fill its inputs (numbers its number inputs, the rest its first text input).
// Pure: nothing is kept between calls.
std::vector<WidgetMatch> searchWidgets(std::string_view text, const std::vector<WidgetSpec>& widgets,
    const std::vector<AppEntry>& apps, std::size_t limit);
// The same over widgets kept elsewhere, which are not copied.
std::vector<WidgetMatch> searchWidgets(std::string_view text, const std::vector<const WidgetSpec*>& widgets,
    const std::vector<AppEntry>& apps, std::size_t limit);

// A match with the score it is ranked by: per typed word, 3 where the word starts a word of a
// text, 2 where it occurs only inside words, 1 where it begins the initials of the title, times
// the text's weight (title 3, identifier 2, description 1), best text counted.
struct ScoredMatch {
    WidgetMatch match;
    int score = 0;
};

// Every match in the order searchWidgets ranks them, with its score.
std::vector<ScoredMatch> rankedMatches(std::string_view text, const std::vector<WidgetSpec>& widgets,
    const std::vector<AppEntry>& apps);

} // namespace tessellon::spec
