// SPDX-License-Identifier: MIT
#include "SecretEscapes.h"

#include <algorithm>

namespace tessellon::core::secretescapes {

namespace {

char escapedCharacter(char letter)
{
    switch (letter) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return '\0';
    }
}

// Where the escapes from the position on end: escapes alone up to a quote or the text's end
// ("rstrip('\r\n')", a line's last break) part nothing from the string, and reading them would
// cut the code around it.
std::size_t escapesEnd(std::string_view text, std::size_t at)
{
    while (at + 1 < text.size() && text[at] == '\\' && escapedCharacter(text[at + 1]) != '\0')
        at += 2;
    return at;
}

bool endsString(std::string_view text, std::size_t end) { return end >= text.size() || text[end] == '"' || text[end] == '\''; }

char escapeLetter(char c) { return c == '\n' ? 'n' : c == '\r' ? 'r' : 't'; }

} // namespace

std::optional<EscapesRead> readEscapes(std::string_view text)
{
    std::size_t at = text.find('\\');
    if (at == std::string_view::npos)
        return std::nullopt;
    EscapesRead read;
    std::size_t copied = 0;
    // The escapes looked at last, to their end: each run of them is looked at once.
    std::size_t runEnd = 0;
    bool runEndsString = false;
    // Whether a quote stands on the line before the place scanned to: an escape is a string's, and
    // outside one a backslash and a letter are what they are ("amqp://ann:!\t-pJ@db", a path).
    std::size_t scanned = 0;
    bool quoted = false;
    while (at != std::string_view::npos) {
        for (; scanned < at; ++scanned) {
            if (text[scanned] == '\n')
                quoted = false;
            else if (text[scanned] == '"' || text[scanned] == '\'')
                quoted = true;
        }
        std::size_t run = at;
        while (run < text.size() && text[run] == '\\')
            ++run;
        // A backslash escapes the letter after its run only when the run's length is odd.
        const char c = quoted && run < text.size() && (run - at) % 2 == 1 ? escapedCharacter(text[run]) : '\0';
        if (c != '\0' && run + 1 > runEnd) {
            runEnd = escapesEnd(text, run + 1);
            runEndsString = endsString(text, runEnd);
        }
        if (c != '\0' && !runEndsString) {
            read.view.append(text, copied, run - 1 - copied);
            read.escaped.push_back(read.view.size());
            read.view.push_back(c);
            copied = run + 1;
        }
        at = text.find('\\', run);
    }
    if (read.escaped.empty())
        return std::nullopt;
    read.view.append(text, copied, text.size() - copied);
    return read;
}

std::string writeEscapesBack(const EscapesRead& read, std::string_view redacted)
{
    const std::string_view view = read.view;
    std::size_t prefix = 0;
    while (prefix < view.size() && prefix < redacted.size() && view[prefix] == redacted[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < view.size() - prefix && suffix < redacted.size() - prefix
        && view[view.size() - 1 - suffix] == redacted[redacted.size() - 1 - suffix])
        ++suffix;
    const auto isEscaped = [&](std::size_t inView) { return std::binary_search(read.escaped.begin(), read.escaped.end(), inView); };
    std::vector<bool> escapedInRedacted(redacted.size(), false);
    for (const char kind : {'\n', '\r', '\t'}) {
        std::vector<std::size_t> inView, inRedacted;
        for (std::size_t i = 0; i < view.size(); ++i) {
            if (view[i] == kind)
                inView.push_back(i);
        }
        for (std::size_t i = 0; i < redacted.size(); ++i) {
            if (redacted[i] == kind)
                inRedacted.push_back(i);
        }
        const auto escapedCount = std::count_if(inView.begin(), inView.end(), isEscaped);
        if (escapedCount == 0 || inRedacted.empty())
            continue;
        // Every such character of the text was an escape: every one left is.
        if (escapedCount == std::ptrdiff_t(inView.size())) {
            for (const std::size_t i : inRedacted)
                escapedInRedacted[i] = true;
            continue;
        }
        if (inView.size() == inRedacted.size()) {
            for (std::size_t k = 0; k < inView.size(); ++k)
                escapedInRedacted[inRedacted[k]] = isEscaped(inView[k]);
            continue;
        }
        // Before the first change and after the last the places are the view's own; between them
        // the characters are matched in order when as many are left as were there.
        std::vector<std::size_t> middleView, middleRedacted;
        for (const std::size_t i : inView) {
            if (i >= prefix && i < view.size() - suffix)
                middleView.push_back(i);
        }
        for (const std::size_t i : inRedacted) {
            if (i < prefix)
                escapedInRedacted[i] = isEscaped(i);
            else if (i >= redacted.size() - suffix)
                escapedInRedacted[i] = isEscaped(i - redacted.size() + view.size());
            else
                middleRedacted.push_back(i);
        }
        if (middleView.size() == middleRedacted.size()) {
            for (std::size_t k = 0; k < middleView.size(); ++k)
                escapedInRedacted[middleRedacted[k]] = isEscaped(middleView[k]);
        }
    }
    std::string result;
    result.reserve(redacted.size() + read.escaped.size());
    for (std::size_t i = 0; i < redacted.size(); ++i) {
        if (escapedInRedacted[i])
            result.append(1, '\\').append(1, escapeLetter(redacted[i]));
        else
            result.push_back(redacted[i]);
    }
    return result;
}

} // namespace tessellon::core::secretescapes
