// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/Tooltip.h"

#include "Tessellon/Stats/SeriesColor.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tessellon::stats {

Tooltip::Tooltip(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

QFont Tooltip::captionFont(QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(10);
    font.setWeight(weight);
    return font;
}

void Tooltip::setLines(const QStringList& lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    setAccessibleName(lines.join(QStringLiteral(", ")));
    resize(sizeHint());
    update();
}

QSize Tooltip::cardSize() const
{
    double width = 0;
    int height = 0;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QFont font = captionFont(i == 0 ? QFont::DemiBold : QFont::Normal);
        width = std::max(width, QFontMetricsF(font).horizontalAdvance(m_lines[i]));
        height += QFontMetrics(font).height() + (i > 0 ? lineSpacing : 0);
    }
    return {std::min(int(std::ceil(width)) + 2 * padding, maxCardWidth), height + 2 * padding};
}

QRect Tooltip::cardRect() const
{
    return QRect(QPoint(shadowMargin, shadowMargin), cardSize());
}

QSize Tooltip::sizeHint() const
{
    return cardSize() + QSize(2 * shadowMargin, 2 * shadowMargin);
}

void Tooltip::centreCardAt(QPointF point)
{
    const QSize card = cardSize();
    move(QPoint(int(std::lround(point.x() - card.width() / 2.0)), int(std::lround(point.y() - card.height() / 2.0)))
        - QPoint(shadowMargin, shadowMargin));
}

void Tooltip::placeCardTopAt(QPointF point)
{
    const QSize card = cardSize();
    move(QPoint(int(std::lround(point.x() - card.width() / 2.0)), int(std::lround(point.y()))) - QPoint(shadowMargin, shadowMargin));
}

void Tooltip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

void Tooltip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();

    // The shadow: black at 0.33 spread over 4 pixels, one pixel down, built from rings that fade.
    painter.setPen(Qt::NoPen);
    for (int ring = 4; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, int(0.33 * 255 / 4.0 * (5 - ring) / 2.5)));
        painter.drawRoundedRect(card.translated(0, 1).adjusted(-ring, -ring, ring, ring), radius + ring, radius + ring);
    }

    // An opaque card one shade off the window: the system's material has no equal here.
    const QPalette& colours = palette();
    const QColor window = colours.color(QPalette::Window);
    painter.setBrush(isDark(colours) ? window.lighter(125) : window.lighter(104));
    painter.drawRoundedRect(card, radius, radius);
    painter.setPen(primaryColor(colours, 0.1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    double y = card.top() + padding;
    const int textWidth = int(card.width()) - 2 * padding;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QFont font = captionFont(i == 0 ? QFont::DemiBold : QFont::Normal);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.setPen(i == 0 ? primaryColor(colours) : secondaryColor(colours));
        // A line that fits is drawn whole; only one wider than the card is cut.
        const bool fits = QFontMetricsF(font).horizontalAdvance(m_lines[i]) <= textWidth;
        const QString text = fits ? m_lines[i] : metrics.elidedText(m_lines[i], Qt::ElideRight, textWidth);
        painter.drawText(QRectF(card.left() + padding, y, textWidth + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += metrics.height() + lineSpacing;
    }
}

} // namespace tessellon::stats

#include "moc_Tooltip.cpp"
