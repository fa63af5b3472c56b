// SPDX-License-Identifier: MIT
#include "IslandSpec/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdlib>

namespace tessellon::spec {

struct Regex::Compiled {
    std::string pattern;
    std::unique_ptr<icu::RegexPattern> regex;
    bool limited = true;
};

namespace {

// Closes a UText on every path out of a scope.
struct TextHandle {
    UText* text = nullptr;
    ~TextHandle() { utext_close(text); }
};

std::string_view capped(std::string_view text, bool limited)
{
    if (!limited || text.size() <= Regex::maxSubjectBytes)
        return text;
    std::size_t end = Regex::maxSubjectBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A matcher over the text, limited in time; null when ICU cannot make one.
std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& regex, bool limited, TextHandle& handle,
    std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    handle.text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher(regex.matcher(status));
    if (U_FAILURE(status) || !matcher)
        return nullptr;
    matcher->reset(handle.text);
    if (limited)
        matcher->setTimeLimit(Regex::timeLimit, status);
    if (U_FAILURE(status))
        return nullptr;
    return matcher;
}

} // namespace

Regex::Regex(std::shared_ptr<const Compiled> compiled) noexcept
    : m_compiled(std::move(compiled))
{
}

std::shared_ptr<const Regex::Compiled> Regex::build(std::string_view pattern, bool limited)
{
    UErrorCode status = U_ZERO_ERROR;
    TextHandle source;
    source.text = utext_openUTF8(nullptr, pattern.data(), static_cast<int64_t>(pattern.size()), &status);
    if (U_FAILURE(status))
        return nullptr;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(source.text, 0, where, status));
    if (U_FAILURE(status) || !regex)
        return nullptr;
    return std::make_shared<const Compiled>(Compiled{std::string(pattern), std::move(regex), limited});
}

std::optional<Regex> Regex::compile(std::string_view pattern)
{
    auto compiled = build(pattern, true);
    if (!compiled)
        return std::nullopt;
    return Regex(std::move(compiled));
}

Regex Regex::program(std::string_view pattern)
{
    auto compiled = build(pattern, false);
    if (!compiled)
        std::abort();
    return Regex(std::move(compiled));
}

const std::string& Regex::pattern() const noexcept
{
    return m_compiled->pattern;
}

bool Regex::search(std::string_view text) const
{
    TextHandle handle;
    auto matcher = matcherFor(*m_compiled->regex, m_compiled->limited, handle, capped(text, m_compiled->limited));
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    return found && U_SUCCESS(status);
}

std::vector<Regex::Match> Regex::matches(std::string_view text) const
{
    std::vector<Match> result;
    TextHandle handle;
    auto matcher = matcherFor(*m_compiled->regex, m_compiled->limited, handle, capped(text, m_compiled->limited));
    if (!matcher)
        return result;
    const int32_t groupCount = matcher->groupCount();
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.whole = {static_cast<std::size_t>(matcher->start64(status)), static_cast<std::size_t>(matcher->end64(status))};
        for (int32_t group = 1; group <= groupCount; ++group) {
            const int64_t begin = matcher->start64(group, status);
            if (begin < 0)
                match.groups.emplace_back(std::nullopt);
            else
                match.groups.emplace_back(Range{static_cast<std::size_t>(begin), static_cast<std::size_t>(matcher->end64(group, status))});
        }
        if (U_FAILURE(status))
            break;
        result.push_back(std::move(match));
    }
    return result;
}

} // namespace tessellon::spec
