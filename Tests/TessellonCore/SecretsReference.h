// SPDX-License-Identifier: MIT
// The eight secret patterns and the long-run rule written out as plainly as they are defined, with
// std::regex: what the redaction must take whatever its other rules decide. For tests that tell
// the lines these patterns name apart from ordinary text the redaction must keep.
#pragma once

#include <regex>
#include <string>

namespace tessellon::test {

inline std::string referenceRedaction(std::string text)
{
    static const std::pair<std::regex, const char*> patterns[] = {
        {std::regex(R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|$))"), "[secret]"},
        {std::regex(R"(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})"), "[secret]"},
        {std::regex(R"(\b((?=[A-Z])[A-Z0-9_]*(?:KEY|SECRET|TOKEN|PASSWORD|PASSWD|PASS|DSN|CREDENTIALS?|AUTH|DATABASE_URL)[A-Z0-9_]*\s*[=:]\s*)(?:"[^"\n]*"|'[^'\n]*'|[^\s"']+))"),
            "$1[secret]"},
        {std::regex(R"(\b([a-z][a-z0-9+.\-]*://[^/\s:@]+:)[^/\s@]+@)"), "$1[secret]@"},
        {std::regex(R"(\bsk-[A-Za-z0-9_\-]{20,})"), "[secret]"},
        {std::regex(R"(\bgh[pousr]_[A-Za-z0-9]{30,})"), "[secret]"},
        {std::regex(R"(\bAKIA[0-9A-Z]{16}\b)"), "[secret]"},
        {std::regex(R"(\b[spr]k_(?:live|test)_[A-Za-z0-9]{16,})"), "[secret]"},
    };
    for (const auto& [pattern, replacement] : patterns)
        text = std::regex_replace(text, pattern, replacement);
    std::string result;
    const auto isRun = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
    for (std::size_t i = 0; i < text.size();) {
        if (!isRun(text[i])) {
            result += text[i++];
            continue;
        }
        std::size_t end = i;
        int upper = 0, lower = 0, digits = 0;
        for (; end < text.size() && isRun(text[end]); ++end) {
            upper += std::isupper(static_cast<unsigned char>(text[end])) != 0;
            lower += std::islower(static_cast<unsigned char>(text[end])) != 0;
            digits += std::isdigit(static_cast<unsigned char>(text[end])) != 0;
        }
        result += end - i >= 32 && upper >= 2 && lower >= 2 && digits >= 3 ? std::string("[secret]") : text.substr(i, end - i);
        i = end;
    }
    return result;
}

// Whether the patterns change the line, read after the line before it (a name's value may follow
// on the next line).
inline bool referenceChangesLine(const std::string& previous, const std::string& line)
{
    const std::string both = previous + "\n" + line;
    const std::string redacted = referenceRedaction(both);
    return redacted.substr(redacted.rfind('\n') + 1) != line;
}

} // namespace tessellon::test
