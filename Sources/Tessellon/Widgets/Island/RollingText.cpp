// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/RollingText.h"

#include "Tessellon/Widgets/Island/ViewItem.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <vector>

namespace tessellon::app {

namespace {

// The text as the user sees its characters: grapheme clusters, each with its offset from the
// text's start.
struct Cluster {
    QString text;
    double x = 0;
};

std::vector<Cluster> clustersOf(const QString& text, const QFontMetricsF& metrics)
{
    std::vector<Cluster> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        clusters.push_back({text.mid(start, end - start), metrics.horizontalAdvance(text.left(start))});
        start = end;
    }
    return clusters;
}

double startOf(const QRectF& rect, double width, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return rect.center().x() - width / 2;
    if (alignment & Qt::AlignRight)
        return rect.right() - width;
    return rect.left();
}

} // namespace

void RollingText::set(const QString& text, bool countsDown, bool animate, double slowdown)
{
    if (text == m_text)
        return;
    m_old = m_text;
    m_text = text;
    m_down = countsDown;
    if (animate && !m_old.isEmpty()) {
        m_progress.set(0);
        m_progress.animateTo(1, rollSeconds * slowdown);
    } else {
        m_progress.set(1);
    }
}

void RollingText::paint(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color,
    Qt::Alignment alignment) const
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (!m_progress.isMoving()) {
        paint::text(painter, rect, m_text, font, color, horizontal | Qt::AlignVCenter);
        return;
    }
    const QFontMetricsF metrics(font);
    const QString now = metrics.elidedText(m_text, Qt::ElideRight, rect.width());
    const QString before = metrics.elidedText(m_old, Qt::ElideRight, rect.width());
    const std::vector<Cluster> newClusters = clustersOf(now, metrics);
    const std::vector<Cluster> oldClusters = clustersOf(before, metrics);
    // Of the same length, each character that differs rolls; otherwise what follows the
    // common beginning rolls ("Found 9 ideas" to "Found 10 ideas" rolls from the number on).
    const bool sameLength = newClusters.size() == oldClusters.size();
    std::size_t common = 0;
    while (common < newClusters.size() && common < oldClusters.size() && newClusters[common].text == oldClusters[common].text)
        ++common;
    auto changed = [&](std::size_t i) {
        return sameLength ? newClusters[i].text != oldClusters[i].text : i >= common;
    };

    const double progress = m_progress.value();
    const double travel = metrics.height() * 0.7 * (m_down ? 1 : -1);
    const double baseline = rect.center().y() - metrics.height() / 2 + metrics.ascent();
    const double newStart = startOf(rect, metrics.horizontalAdvance(now), horizontal);
    const double oldStart = startOf(rect, metrics.horizontalAdvance(before), horizontal);
    painter.save();
    painter.setFont(font);
    auto draw = [&](const Cluster& cluster, double start, double dy, double alpha) {
        if (alpha <= 0.001)
            return;
        painter.setPen(paint::withAlpha(color, color.alphaF() * alpha));
        painter.drawText(QPointF(start + cluster.x, baseline + dy), cluster.text);
    };
    for (std::size_t i = 0; i < newClusters.size(); ++i)
        draw(newClusters[i], newStart, changed(i) ? -travel * (1 - progress) : 0, changed(i) ? progress : 1);
    for (std::size_t i = 0; i < oldClusters.size(); ++i)
        if (sameLength ? oldClusters[i].text != newClusters[i].text : i >= common)
            draw(oldClusters[i], oldStart, travel * progress, 1 - progress);
    painter.restore();
}

} // namespace tessellon::app
