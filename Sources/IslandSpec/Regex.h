// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// A compiled ICU regular expression over UTF-8 text. Copies share the compiled pattern, which is
// read-only and safe to use from several threads at once.
//
// Patterns written in widget files run under limits, since anyone may write them: a search gives
// up (as no match) after `timeLimit` steps of the engine, and looks at no more than the first
// `maxSubjectBytes` of a text. The program's own patterns run without limits.
class Regex {
public:
    static constexpr int timeLimit = 50;                       // ICU match steps, about milliseconds
    static constexpr std::size_t maxSubjectBytes = 256 * 1024; // cut at a character boundary

    // A pattern from a widget file, with ICU's default options; absent when it does not compile.
    static std::optional<Regex> compile(std::string_view pattern);
    // One of the program's own patterns; it must compile (a pattern that does not is a bug and
    // ends the program). Meant to be kept in a function-local static.
    static Regex program(std::string_view pattern);

    const std::string& pattern() const noexcept;

    // Whether the pattern is found anywhere in the text.
    bool search(std::string_view text) const;

    // One match: byte ranges of the whole match and of each group (absent when a group took
    // no part), as offsets into the searched text.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    struct Match {
        Range whole;
        std::vector<std::optional<Range>> groups; // groups[0] is group 1
    };
    // Every match, left to right, without overlap.
    std::vector<Match> matches(std::string_view text) const;

private:
    struct Compiled;
    static std::shared_ptr<const Compiled> build(std::string_view pattern, bool limited);
    explicit Regex(std::shared_ptr<const Compiled> compiled) noexcept;

    std::shared_ptr<const Compiled> m_compiled;
};

} // namespace tessellon::spec
