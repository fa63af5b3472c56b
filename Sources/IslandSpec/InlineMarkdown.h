// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// Text written by someone else (an agent's reply, a summary) read as inline Markdown, the only
// formatting such text gets: strong and emphasis with * and _, code spans, inline links
// [text](address) and autolinks <address>, backslash escapes. Block syntax is not read: a line
// starting "# ", lists, quotes and blank lines stay as written, and so does every line break.
//
// Threat model: the text comes from a program we do not control. HTML in it is text, never
// markup; a link becomes a link only when its address is http, https or mailto (any other
// scheme, a relative address and every image stay as written, so nothing can open a file, run
// a script or reach this application's own scheme); the time taken grows with the length only
// (a link address longer than maxAddress is not a link). Invalid UTF-8 passes through as bytes.
struct InlineRun {
    std::string text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    std::optional<std::string> link; // an address that may be opened

    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

inline constexpr std::size_t maxAddress = 2048;

// The text as runs of equal formatting, in order; concatenated, their texts are what is shown.
std::vector<InlineRun> parseInlineMarkdown(std::string_view text);

// The runs as rich text for a Qt label: each run's text escaped first, then wrapped in <a href>,
// <b>, <i> and <code>; line breaks as <br>, spaces kept by a pre-wrap block around it all.
std::string inlineMarkdownHTML(std::string_view text);

// Whether an address may be opened from outside text: http and https with a host, or mailto.
bool isOpenableAddress(std::string_view address);

// The text escaped for HTML: & < > " and ' as entities, NUL dropped.
std::string escapeHTML(std::string_view text);

} // namespace tessellon::spec
