// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/TextLayout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace tessellon::app {

namespace {

// Every wrapped line of the text, explicit breaks kept.
QStringList wrap(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

QString joined(const QStringList& lines, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        if (!text.isEmpty() && !text.back().isSpace())
            text += QLatin1Char(' ');
        text += lines.at(i);
    }
    return text;
}

// The text cut to the width with an ellipsis that always shows, since lines were dropped.
QString cut(const QFontMetricsF& metrics, const QString& text, Qt::TextElideMode mode, double width)
{
    const QString elided = metrics.elidedText(text, mode, width);
    if (elided != text)
        return elided;
    const QString marked = mode == Qt::ElideLeft ? QStringLiteral("\u2026") + text : text + QStringLiteral("\u2026");
    return metrics.horizontalAdvance(marked) <= width ? marked : metrics.elidedText(marked, mode, width);
}

} // namespace

QString inlineMarkdown(const QString& text)
{
    static const QString blockMarks = QStringLiteral("#>-*+=`~|_");
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && (line.at(spaces) == QLatin1Char(' ') || line.at(spaces) == QLatin1Char('\t')))
            ++spaces;
        QString rest = line.mid(spaces);
        if (!rest.isEmpty() && blockMarks.contains(rest.front())) {
            rest.prepend(QLatin1Char('\\'));
        } else {
            // "1." or "1)" would start an ordered list.
            qsizetype digits = 0;
            while (digits < rest.size() && rest.at(digits).isDigit())
                ++digits;
            if (digits > 0 && digits < rest.size() && (rest.at(digits) == QLatin1Char('.') || rest.at(digits) == QLatin1Char(')')))
                rest.insert(digits, QLatin1Char('\\'));
        }
        // Leading white space would make a code block; no-break spaces keep the indent visible.
        line = QString(spaces, QChar(0x00A0)) + rest;
        if (line.isEmpty())
            line = QString(QChar(0x00A0));
    }
    // A backslash at the end of a line is a hard line break.
    return lines.join(QStringLiteral("\\\n"));
}

std::int64_t lineLimit(const std::optional<std::int64_t>& lines)
{
    return std::max<std::int64_t>(lines.value_or(8), 1);
}

QStringList layoutLines(const QString& text, const QFont& font, double width, std::int64_t maxLines,
    spec::Rendered::Truncation truncation)
{
    const QFontMetricsF metrics(font);
    width = std::max(width, 1.0);
    const qsizetype limit = static_cast<qsizetype>(std::clamp<std::int64_t>(maxLines, 1, 10'000));
    QStringList lines = wrap(text, font, width);
    if (lines.size() <= limit)
        return lines;

    using T = spec::Rendered::Truncation;
    QStringList shown;
    if (truncation == T::tail) {
        shown = lines.mid(0, limit - 1);
        shown.append(cut(metrics, joined(lines, limit - 1, lines.size()), Qt::ElideRight, width));
    } else if (truncation == T::head) {
        shown.append(cut(metrics, joined(lines, 0, lines.size() - (limit - 1)), Qt::ElideLeft, width));
        shown.append(lines.mid(lines.size() - (limit - 1)));
    } else {
        const qsizetype before = (limit - 1 + 1) / 2;
        const qsizetype after = (limit - 1) / 2;
        shown = lines.mid(0, before);
        shown.append(cut(metrics, joined(lines, before, lines.size() - after), Qt::ElideMiddle, width));
        shown.append(lines.mid(lines.size() - after));
    }
    for (QString& line : shown)
        while (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
    return shown;
}

} // namespace tessellon::app
