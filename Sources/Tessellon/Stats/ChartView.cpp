// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/ChartView.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Stats/Tooltip.h"
#include "TessellonCore/CalendarDays.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessellon::stats {

namespace {

class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(ChartView* chart)
        : QAccessibleWidget(chart, QAccessible::Chart)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description) {
            const auto* chart = static_cast<ChartView*>(widget());
            const auto placeholder = chart->model() ? chart->model()->placeholder() : std::nullopt;
            return placeholder ? *placeholder : chart->accessibleSummary();
        }
        return QAccessibleWidget::text(kind);
    }
};

class TooltipAccessible : public QAccessibleWidget {
public:
    explicit TooltipAccessible(QWidget* tooltip)
        : QAccessibleWidget(tooltip, QAccessible::ToolTip)
    {
    }
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object)
{
    if (auto* chart = qobject_cast<ChartView*>(object))
        return new ChartAccessible(chart);
    if (auto* tooltip = qobject_cast<Tooltip*>(object))
        return new TooltipAccessible(tooltip);
    return nullptr;
}

} // namespace

ChartView::ChartView(StatsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_tooltip(new Tooltip(this))
    , m_text(std::make_unique<DateText>())
    , m_calendar(std::make_unique<core::CalendarDays>())
{
    static const bool accessible = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(accessible);
    m_tooltip->hide();
    setMouseTracking(true);
    connect(&model, &StatsModel::figuresChanged, this, &ChartView::modelChanged);
    connect(&model, &StatsModel::dayChanged, this, &ChartView::modelChanged);
    connect(&model, &StatsModel::errorChanged, this, qOverload<>(&QWidget::update));
    // The description is computed when asked: a screen reader that read it must hear it changed.
    for (const auto signal : {&StatsModel::figuresChanged, &StatsModel::dayChanged, &StatsModel::errorChanged})
        connect(&model, signal, this, [this] { announceChange(*this, QAccessible::DescriptionChanged); });
}

ChartView::~ChartView()
{
    // The card may live in the parent: it goes with the chart.
    delete m_tooltip.data();
}

QRectF ChartView::tooltipCard() const
{
    if (!m_tooltip || !m_tooltip->isVisible())
        return {};
    const QRect card = m_tooltip->cardRect().translated(m_tooltip->pos());
    QWidget* host = m_tooltip->parentWidget();
    return host == this ? QRectF(card) : QRectF(card.translated(mapFrom(host, QPoint(0, 0))));
}

QFont ChartView::axisFont()
{
    return Tooltip::captionFont();
}

void ChartView::modelChanged()
{
    update();
}

int ChartView::valueAxisWidth(const ValueAxis& axis) const
{
    DateText& text = *m_text;
    const QFontMetrics metrics(axisFont());
    int width = 0;
    for (const double mark : axis.marks)
        width = std::max(width, metrics.horizontalAdvance(text.number(mark, axis.fractionDigits)));
    return width;
}

void ChartView::paintValueAxis(QPainter& painter, const QRectF& plot, const ValueAxis& axis) const
{
    DateText& text = *m_text;
    const QFontMetrics metrics(axisFont());
    painter.setFont(axisFont());
    for (const double mark : axis.marks) {
        const double y = plot.bottom() - (axis.top > 0 ? mark / axis.top : 0) * plot.height();
        painter.setPen(QPen(quaternaryColor(palette()), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(secondaryColor(palette()));
        const QRectF label(plot.right() + labelGap, y - metrics.height() / 2.0, width() - plot.right() - labelGap,
            metrics.height());
        drawShaped(painter, label, Qt::AlignLeft | Qt::AlignVCenter, text.number(mark, axis.fractionDigits));
    }
}

void ChartView::paintTimeLabel(QPainter& painter, double x, double top, const QString& label, bool centred) const
{
    const QFontMetrics metrics(axisFont());
    painter.setFont(axisFont());
    painter.setPen(secondaryColor(palette()));
    const double width = metrics.horizontalAdvance(label);
    const double left = centred ? x - width / 2 : x;
    drawShaped(painter, QRectF(left, top, width + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, label);
}

void ChartView::placeTooltip(const QStringList& lines, QPointF cardTopLeft)
{
    if (!m_tooltip)
        return;
    QWidget* host = parentWidget() ? parentWidget() : this;
    if (m_tooltip->parentWidget() != host) {
        m_tooltip->setParent(host);
        m_tooltip->setPalette(palette());
    }
    m_tooltip->setLines(lines);
    const QPoint topLeft = host == this ? cardTopLeft.toPoint() : mapTo(host, cardTopLeft.toPoint());
    m_tooltip->move(topLeft - QPoint(Tooltip::shadowMargin, Tooltip::shadowMargin));
    m_tooltip->show();
    m_tooltip->raise();
}

void ChartView::showTooltipAbove(const QStringList& lines, double x, double bottom)
{
    if (!m_tooltip)
        return;
    m_tooltip->setLines(lines);
    const QSize card = m_tooltip->cardSize();
    const double left = std::max(0.0, std::min(x - card.width() / 2.0, double(width() - card.width())));
    placeTooltip(lines, QPointF(std::round(left), std::round(bottom - card.height())));
}

void ChartView::showTooltipCentred(const QStringList& lines, QPointF centre)
{
    if (!m_tooltip)
        return;
    m_tooltip->setLines(lines);
    const QSize card = m_tooltip->cardSize();
    placeTooltip(lines, QPointF(std::round(centre.x() - card.width() / 2.0), std::round(centre.y() - card.height() / 2.0)));
}

void ChartView::hideTooltip()
{
    if (m_tooltip)
        m_tooltip->hide();
}

void ChartView::moveEvent(QMoveEvent* event)
{
    syncTooltip();
    QWidget::moveEvent(event);
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    syncTooltip();
    QWidget::resizeEvent(event);
}

void ChartView::hideEvent(QHideEvent* event)
{
    hideTooltip();
    QWidget::hideEvent(event);
}

void ChartView::changeEvent(QEvent* event)
{
    // Qt 6.4 tells of a light or dark switch only through the palette: take the colours again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        update();
        if (m_tooltip)
            m_tooltip->setPalette(palette());
    }
    // A card left in the old parent would float over a page the chart has left.
    if (event->type() == QEvent::ParentChange && m_tooltip && m_tooltip->parentWidget() != this) {
        m_tooltip->hide();
        m_tooltip->setParent(this);
    }
    QWidget::changeEvent(event);
}

} // namespace tessellon::stats

#include "moc_ChartView.cpp"
