// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/RankedList.h"

#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/ShortcutSymbols.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <utility>
#include <vector>

namespace tessellon::stats {

namespace {

constexpr double rowGap = 6;

QFont labelFont(bool monospaced)
{
    if (!monospaced)
        return pageFont(13);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    return font;
}

// A fixed-width label whose key glyphs come from the page's font: fixed-width fonts draw some of
// them (⇥ ⇧ ⎋) small and low beside ⌃ and capitals; the page's stand at the capitals' height.
// On the label's baseline, vertically centred in `box`; false when it does not fit.
bool drawKeyLabel(QPainter& painter, const QRectF& box, const QString& text, const QFont& label)
{
    const QFont keys = pageFont(13);
    const QFontMetricsF labelMetrics(label);
    const QFontMetricsF keyMetrics(keys);
    std::vector<std::pair<QString, bool>> runs;
    double width = 0;
    for (const QChar character : text) {
        const bool key = isKeyGlyph(character);
        if (runs.empty() || runs.back().second != key)
            runs.emplace_back(QString(), key);
        runs.back().first += character;
    }
    for (const auto& [run, key] : runs)
        width += (key ? keyMetrics : labelMetrics).horizontalAdvance(run);
    if (width > box.width())
        return false;
    const double baseline = box.center().y() + (labelMetrics.ascent() - labelMetrics.descent()) / 2;
    double x = box.left();
    for (const auto& [run, key] : runs) {
        painter.setFont(key ? keys : label);
        painter.drawText(QPointF(x, baseline), run);
        x += (key ? keyMetrics : labelMetrics).horizontalAdvance(run);
    }
    return true;
}

} // namespace

std::vector<RankedRow> websiteList(const core::Stats::Counts& timePerDomain)
{
    std::vector<RankedRow> rows;
    for (const auto& [domain, ms] : rankedWebsites(timePerDomain))
        rows.push_back({QString::fromStdString(domain), durationText(ms)});
    return rows;
}

std::vector<RankedRow> pairList(const core::Stats::PairCounts& pairs, const AppName& name)
{
    std::vector<RankedRow> rows;
    for (const auto& [pair, count] : rankedPairs(pairs))
        rows.push_back({name(pair.from) + QStringLiteral(" \u2192 ") + name(pair.to), countText(count)});
    return rows;
}

std::vector<RankedRow> shortcutList(const core::Stats::Counts& shortcuts)
{
    std::vector<RankedRow> rows;
    for (const auto& [keys, count] : rankedByValue(shortcuts, shortcutRows))
        rows.push_back({shortcutSymbols(keys), countText(count)});
    return rows;
}

RankedList::RankedList(QString empty, bool monospaced, QWidget* parent)
    : QWidget(parent)
    , m_empty(std::move(empty))
    , m_monospaced(monospaced)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(m_empty);
}

void RankedList::setRows(std::vector<RankedRow> rows)
{
    m_rows = std::move(rows);
    QStringList spoken;
    for (const RankedRow& row : m_rows)
        spoken << row.label + QStringLiteral(", ") + row.figure;
    setAccessibleDescription(spoken.isEmpty() ? m_empty : spoken.join(QStringLiteral("; ")));
    updateGeometry();
    update();
}

double RankedList::rowHeight() const
{
    return std::ceil(std::max(QFontMetricsF(labelFont(m_monospaced)).height(), QFontMetricsF(figureFont(13)).height()));
}

QSize RankedList::sizeHint() const
{
    const double rows = double(std::max<std::size_t>(m_rows.size(), 1));
    return {160, int(std::ceil(rows * rowHeight() + (rows - 1) * rowGap))};
}

QSize RankedList::minimumSizeHint() const
{
    return {80, sizeHint().height()};
}

void RankedList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double tall = rowHeight();
    if (m_rows.empty()) {
        painter.setFont(pageFont(13));
        painter.setPen(secondaryColor(palette()));
        painter.drawText(QRectF(0, 0, width(), tall), Qt::AlignLeft | Qt::AlignVCenter, m_empty);
        return;
    }
    const QFont label = labelFont(m_monospaced);
    const QFont figure = figureFont(13);
    const QFontMetricsF labelMetrics(label);
    const QFontMetricsF figureMetrics(figure);
    double top = 0;
    // A long list in a short window: only the rows on screen are drawn.
    const QRect shown = event->rect();
    for (const RankedRow& row : m_rows) {
        if (top + tall <= shown.top() || top >= shown.bottom() + 1) {
            top += tall + rowGap;
            continue;
        }
        const double figureWidth = figureMetrics.horizontalAdvance(row.figure) + 1;
        painter.setFont(figure);
        painter.setPen(secondaryColor(palette()));
        painter.drawText(QRectF(width() - figureWidth, top, figureWidth, tall), Qt::AlignRight | Qt::AlignVCenter, row.figure);
        const double room = std::max(0.0, width() - figureWidth - 8);
        painter.setPen(primaryColor(palette()));
        if (!m_monospaced || !drawKeyLabel(painter, QRectF(0, top, room, tall), row.label, label)) {
            painter.setFont(label);
            painter.drawText(QRectF(0, top, room, tall), Qt::AlignLeft | Qt::AlignVCenter,
                labelMetrics.elidedText(row.label, Qt::ElideRight, room));
        }
        top += tall + rowGap;
    }
}

} // namespace tessellon::stats

#include "moc_RankedList.cpp"
