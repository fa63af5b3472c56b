// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetReview.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// One fact of a shared widget's review as the import page shows it: a tile, or a file's chip.
// Pure functions of the review; any thread.
struct Concern {
    enum class Level { fine = 0, info = 1, caution = 2, danger = 3 };

    std::string title; // also its identity in a list: each title once
    std::string detail;
    std::string symbol;
    Level level = Level::fine;

    // The level of a raw value 0…3; none for any other.
    static std::optional<Level> levelOf(int raw);
    // The kind a file's flag is counted under: every link is one kind, every file that was not
    // shown another, else the flag's label (the text before its first ":").
    static std::string kind(std::string_view flag);
    // The short text of a flag's chip: what matched, "Not text", "Too large", "Not read", or the
    // whole flag of a link.
    static std::string chip(std::string_view flag);
    // The concern of a kind, naming the files (each once, in order) in its detail.
    static Concern flag(std::string_view kind, const std::vector<std::string>& files);

    friend bool operator==(const Concern&, const Concern&) = default;
};

// The review's concerns, most serious first: what runs on its own, one per kind of flag found in
// its files, its agent prompts and links, or that nothing was flagged.
std::vector<Concern> concernsOf(const WidgetReview& review);

// The agent's recommendation in a summary.
enum class Verdict { looksFine, checkBeforeInstalling, dontInstall };

// Read from the summary's last line that is not blank, and only from it: text earlier in the
// summary may be a file's words repeated, aimed at the reader. None when that line names none.
std::optional<Verdict> verdictOf(std::string_view summary);

} // namespace tessellon::spec
