// SPDX-License-Identifier: MIT
#pragma once
// The redaction's rules as data: each with its pattern, cues, decision and exceptions, why it is
// there, and the texts it takes and keeps. For the Secret*.cpp files only.

#include "SecretExceptions.h"
#include "SecretStarts.h"

#include <unicode/unistr.h>

#include <array>
#include <vector>

namespace tessellon::core::secretdetail {

// A text a rule takes and what the redaction makes of it.
struct Example {
    const char* text = nullptr;
    const char* redacted = nullptr;
};

struct Rule {
    // A short name, and why the rule is there.
    const char* name;
    const char* why;
    // Group 1, where the pattern has it, stays; the rest of the match is the secret the mark replaces.
    const char* pattern;
    // Texts of which a match holds at least one, one per line; a text holding none is skipped
    // without running the pattern. An empty list: shapes the check in mayHoldSecrets finds.
    const char* cues;
    // Whether the cues are compared without regard to case.
    bool foldedCues = false;
    // Whether a match is a secret; without it, every match is.
    Confirm confirms = nullptr;
    // For a rule without cues: whether the text can hold a match, found without the pattern.
    bool (*holdsShape)(const icu::UnicodeString&) = nullptr;
    // Where a match can begin, found by a scan without the pattern, which is then tried there
    // alone; without it, the pattern is tried at every position.
    Starts starts = nullptr;
    // Whether a bare value the pattern ends at a sign is judged, and taken, with the rest of its
    // run up to a blank or a quote when letters or digits follow the sign: a password holds any
    // sign ("TL(rW&Og3c*0nEuf"), code's calls and lists end their runs in signs alone.
    bool takesRun = false;
    // Whether a key found inside a longer run ("…-sk-…") takes the run's characters before it too:
    // what stays before it would be a generated run cut below the long-run rule's length.
    bool takesRunBefore = false;
    // Whether screen text's redaction gives the same for the examples below.
    bool screenToo = false;
    // Texts the rule takes, with what the redaction makes of them, and texts it keeps as they are.
    Example takes[6]{};
    const char* keeps[5]{};
    // The rule's exceptions, in the order its decision consults them.
    std::vector<secretrules::ExceptionRow> (*exceptions)() = nullptr;
};

// Applied in this order, each to the output of the one before.
extern const std::array<Rule, 72> ruleTable;
// The long-run rule, applied after the table by its own scan.
extern const Rule longRunRule;

} // namespace tessellon::core::secretdetail
