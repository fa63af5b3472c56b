// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Idea.h"
#include "IslandSpec/SuggestionRun.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// The widget-idea runs of the coding agent, kept as plain JSON files in one folder:
//
//   <folder>/<run>/run.json          the run record, written once when the run starts
//   <folder>/<run>/ideas/<idea>.json one file per idea, always replaced whole
//   <folder>/<run>/drafts/           draft widgets built for the run's ideas
//
// The store holds only the folder's location and caches nothing; the application and the tool
// server of a run use the same files at once, without locks. Any thread may call it.
//
// Run and idea identifiers become file names, so only run identifiers of the form
// yyyy-MM-dd-HHmmss (with an optional "-<count>") and idea identifiers made of lower-case
// letters and numbers joined by single hyphens are ever used as such: calls with any other
// identifier throw and write nothing, and entries with other names are not listed.
class Suggestions {
public:
    explicit Suggestions(std::filesystem::path folder);

    const std::filesystem::path& folder() const noexcept { return m_folder; }

    // Creates a run started at `at` (ms since 1970) for the prompt: its folder, named by the local
    // start time (with "-2", "-3" … when taken), its ideas folder and run.json. Returns the run's
    // identifier. Throws std::filesystem::filesystem_error.
    std::string startRun(const std::string& prompt, std::int64_t at) const;

    // Stores the idea in the run under a fresh identifier made from its name, added now, and
    // returns it as stored. The run's ideas folder must exist. Throws
    // std::filesystem::filesystem_error.
    Idea add(Idea idea, const std::string& run) const;

    // Writes the whole idea to its file in the run, whether or not it existed; never touches
    // run.json. Throws std::filesystem::filesystem_error.
    void update(const Idea& idea, const std::string& run) const;

    // Every readable run, newest first, each with its readable ideas, oldest first. A run's and
    // an idea's identifier are those of the folder and the file they were read from, so that
    // update() writes an idea back where it came from. Never fails: what cannot be read is left
    // out.
    std::vector<SuggestionRun> runs() const;

    // One line per stored idea with the user's decision, for the coding agent; empty without ideas.
    std::string pastIdeas() const;

    // Whether `run` is a run identifier whose folder exists; never fails.
    bool hasRun(std::string_view run) const;

    // Where the run's draft widgets are built; not created here. Throws
    // std::filesystem::filesystem_error for a text that is not a run identifier.
    std::filesystem::path drafts(const std::string& run) const;

    // The identifier an idea named `name` starts from: its lower-cased runs of letters and
    // numbers joined by "-", or "idea" when it has none.
    static std::string baseIdentifier(const std::string& name);

private:
    std::filesystem::path file(const std::string& idea, const std::string& run) const;

    std::filesystem::path m_folder;
};

} // namespace tessellon::spec
