// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Rendered.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tessellon::app {

// Plain text broken into at most `maxLines` lines of at most `width` points, cut with "…" at
// the tail, in the middle or at the head when it does not fit. Explicit line breaks are kept.
// A line limit of 0 or less shows one line.
QStringList layoutLines(const QString& text, const QFont& font, double width, std::int64_t maxLines,
    spec::Rendered::Truncation truncation = spec::Rendered::Truncation::tail);

// Markdown reduced to its inline syntax (emphasis, code, links): block syntax at the start of a
// line (headings, quotes, lists, fences, tables, rules) shows as written, every line break is
// kept and leading spaces stay.
QString inlineMarkdown(const QString& text);

// The line limit of a text or markdown block: 8 when absent, at least 1.
std::int64_t lineLimit(const std::optional<std::int64_t>& lines);

} // namespace tessellon::app
