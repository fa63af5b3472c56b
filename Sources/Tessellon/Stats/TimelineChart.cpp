// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/TimelineChart.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "TessellonCore/CalendarDays.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessellon::stats {

namespace {

constexpr double labelGap = 10;
constexpr double barTop = 5;
constexpr double timelineBarHeight = 20;
constexpr double barRadius = 3;
constexpr double timelineIconSide = 16;

} // namespace

TimelineChart::TimelineChart(StatsModel& model, AppIcons* icons, QWidget* parent)
    : ChartView(model, parent)
    , m_icons(icons)
{
    setAccessibleName(QStringLiteral("Timeline"));
    setMinimumWidth(labelWidth + 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_hover, &ChartStateSignals::changed, this, [this] {
        update();
        syncTooltip();
    });
    if (icons)
        connect(icons, &AppIcons::changed, this, qOverload<>(&QWidget::update));
    modelChanged();
}

const SessionLayout& TimelineChart::layout() const
{
    static const SessionLayout none;
    const StatsModel* source = model();
    return source && source->sessions() ? *source->sessions() : none;
}

QString TimelineChart::name(const std::string& lane) const
{
    StatsModel* source = model();
    return laneName(lane, [source](std::string_view app) { return source ? source->name(app) : QString::fromUtf8(app.data(), qsizetype(app.size())); });
}

void TimelineChart::modelChanged()
{
    m_pointerLane.reset();
    m_hover.setValue(std::nullopt);
    m_lanesPicture.current = false;
    const SessionLayout& shown = layout();
    const int lanes = int(shown.lanes.size());
    setFixedHeight(shown.window ? lanes * (laneHeight + laneGap) + axisHeight : int(std::ceil(QFontMetricsF(pageFont(13)).height())));
    update();
}

QRectF TimelineChart::trackRect(std::size_t lane) const
{
    const double left = labelWidth + labelGap;
    return {left, double(lane) * (laneHeight + laneGap), std::max(0.0, width() - left), double(laneHeight)};
}

void TimelineChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = pageFont(13);
    const QFontMetricsF metrics(font);
    const QColor secondary = secondaryColor(palette());
    const SessionLayout& shown = layout();
    if (!shown.window) {
        painter.setFont(font);
        painter.setPen(secondary);
        const auto placeholder = model() ? model()->placeholder() : std::nullopt;
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, placeholder.value_or(QStringLiteral("No activity recorded on this day")));
        return;
    }
    for (std::size_t lane = 0; lane < shown.lanes.size(); ++lane) {
        const QRectF track = trackRect(lane);
        const double middle = track.center().y();
        const QRectF icon(0, middle - timelineIconSide / 2, timelineIconSide, timelineIconSide);
        if (shown.lanes[lane] == otherLane)
            paintSymbol(painter, icon, QStringLiteral("ellipsis.circle"), secondary);
        else
            paintAppIcon(painter, icon, shown.lanes[lane], m_icons, palette());
        painter.setFont(font);
        painter.setPen(primaryColor(palette()));
        const double textLeft = timelineIconSide + 8;
        drawShaped(painter, QRectF(textLeft, track.top(), labelWidth - textLeft, track.height()), Qt::AlignLeft | Qt::AlignVCenter,
            name(shown.lanes[lane]), true);
    }
    // From the picture made ahead when there is one for this paint. A new picture is fresh memory,
    // slow to touch the first time: without one the lanes are painted straight, as while a bar is
    // hovered (the others fade).
    const std::optional<LaneHover>& hovered = m_hover.value();
    if (!hovered && lanesPictureFits())
        painter.drawImage(lanesRect().topLeft(), m_lanesPicture.image);
    else
        paintLanes(painter, hovered);

    const double axisTop = double(shown.lanes.size()) * (laneHeight + laneGap);
    const double left = labelWidth + labelGap;
    const double area = std::max(0.0, width() - left);
    painter.setFont(axisFont());
    painter.setPen(secondary);
    const QFontMetricsF axis(axisFont());
    for (const std::int64_t tick : chartTicks(*shown.window, area)) {
        const QString label = text().format(tick, "jmm");
        const double wide = axis.horizontalAdvance(label) + 2;
        // A label wider than the room kept for it still ends inside the chart.
        const double x = std::max(0.0, std::min(chartTickX(tick, *shown.window, area), area - wide));
        drawShaped(painter, QRectF(left + x, axisTop, wide, axisHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void TimelineChart::paintLanes(QPainter& painter, const std::optional<LaneHover>& hovered) const
{
    const QColor series = seriesColor(palette());
    QColor faded = series;
    faded.setAlphaF(0.4f);
    const SessionLayout& shown = layout();
    painter.setPen(Qt::NoPen);
    for (std::size_t lane = 0; lane < shown.lanes.size(); ++lane) {
        const QRectF track = trackRect(lane);
        painter.setBrush(primaryColor(palette(), 0.06));
        painter.drawRoundedRect(track, 6, 6);
        // Bars of one strength that touch or overlap on screen are painted as one: a day of
        // thousands of short stretches costs a few hundred shapes, and looks the same.
        std::optional<std::pair<double, double>> run;
        bool runStrong = true;
        const auto flush = [&] {
            if (!run)
                return;
            painter.setBrush(runStrong ? series : faded);
            painter.drawRoundedRect(QRectF(track.left() + run->first, track.top() + barTop, run->second - run->first, timelineBarHeight),
                barRadius, barRadius);
            run.reset();
        };
        for (const TimelineBlock* block : shown.laneBlocks[lane]) {
            const double x0 = shown.window->x(block->start, track.width());
            const double x1 = x0 + std::max(shown.window->x(block->end, track.width()) - x0 - 1, 2.0);
            const bool strong = !hovered || hovered->block.start == block->start;
            if (run && strong == runStrong && x0 <= run->second + 0.5 && x0 >= run->first) {
                run->second = std::max(run->second, x1);
                continue;
            }
            flush();
            run = std::pair(x0, x1);
            runStrong = strong;
        }
        flush();
    }
}

QRect TimelineChart::lanesRect() const
{
    // The tracks start at a whole pixel: the picture lands on the pixels it was painted for.
    const int left = labelWidth + int(labelGap);
    return QRect(left, 0, std::max(0, width() - left), int(lanes().size()) * (laneHeight + laneGap));
}

bool TimelineChart::lanesPictureFits() const
{
    const LanesPicture& picture = m_lanesPicture;
    return picture.current && !picture.image.isNull() && picture.size == lanesRect().size() && picture.ratio == devicePixelRatioF()
        && picture.track == primaryColor(palette(), 0.06).rgba() && picture.bar == seriesColor(palette()).rgba();
}

bool TimelineChart::prepare()
{
    if (!window() || m_hover.value() || !isVisible() || lanesRect().isEmpty() || lanesPictureFits())
        return false;
    LanesPicture& picture = m_lanesPicture;
    const QRect lanes = lanesRect();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::ceil(lanes.width() * ratio)), int(std::ceil(lanes.height() * ratio)));
    // New memory is slow to touch the first time: cleared a band of rows a turn, painted in the
    // turn after.
    if (picture.image.size() != pixels) {
        picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.clearedRows = 0;
        picture.touched = false;
        if (picture.image.isNull())
            return false;
    }
    if (picture.clearedRows < pixels.height()) {
        const int bandRows = picture.touched ? pixels.height() : std::max(1, int(firstWriteBand) / int(picture.image.bytesPerLine()));
        const int rows = std::min(bandRows, pixels.height() - picture.clearedRows);
        // Transparent is all zeros in premultiplied pixels.
        std::memset(picture.image.scanLine(picture.clearedRows), 0, std::size_t(picture.image.bytesPerLine()) * std::size_t(rows));
        picture.clearedRows += rows;
        picture.touched = picture.touched || picture.clearedRows == pixels.height();
        return true;
    }
    picture.current = true;
    picture.size = lanes.size();
    picture.ratio = ratio;
    picture.track = primaryColor(palette(), 0.06).rgba();
    picture.bar = seriesColor(palette()).rgba();
    picture.image.setDevicePixelRatio(ratio);
    picture.clearedRows = 0;
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-lanes.topLeft());
    paintLanes(painter, std::nullopt);
    return true;
}

std::optional<std::size_t> TimelineChart::laneAt(QPointF point) const
{
    if (!window())
        return std::nullopt;
    for (std::size_t lane = 0; lane < lanes().size(); ++lane) {
        if (trackRect(lane).contains(point))
            return lane;
    }
    return std::nullopt;
}

void TimelineChart::pointerAt(std::optional<std::size_t> lane, double x)
{
    // Leaving a track clears only a hover of that track's lane.
    if (m_pointerLane && m_pointerLane != lane && m_hover.value() && m_hover.value()->lane == *m_pointerLane)
        m_hover.setValue(std::nullopt);
    m_pointerLane = lane;
    if (!lane)
        return;
    const QRectF track = trackRect(*lane);
    const double within = x - track.left();
    const auto hit = chartHit(layout().laneBlocks[*lane], *window(), track.width(), within);
    if (hit)
        m_hover.setValue(LaneHover{*layout().laneBlocks[*lane][*hit], within, *lane});
    else
        m_hover.setValue(std::nullopt);
}

void TimelineChart::mouseMoveEvent(QMouseEvent* event)
{
    pointerAt(laneAt(event->position()), event->position().x());
    ChartView::mouseMoveEvent(event);
}

void TimelineChart::leaveEvent(QEvent* event)
{
    pointerAt(std::nullopt, 0);
    ChartView::leaveEvent(event);
}

void TimelineChart::syncTooltip()
{
    const std::optional<LaneHover>& hovered = m_hover.value();
    if (!hovered || !window() || hovered->lane >= lanes().size()) {
        hideTooltip();
        return;
    }
    const QRectF track = trackRect(hovered->lane);
    StatsModel* source = model();
    const AppName naming = [source](std::string_view app) {
        return source ? source->name(app) : QString::fromUtf8(app.data(), qsizetype(app.size()));
    };
    showTooltipCentred(chartTooltip(hovered->block, naming, text()),
        QPointF(track.left() + chartLabelCentre(hovered->x, track.width()), track.top() - 30));
}

QString TimelineChart::accessibleSummary() const
{
    if (!window())
        return QStringLiteral("No activity recorded on this day");
    QStringList items;
    for (std::size_t lane = 0; lane < lanes().size(); ++lane)
        items << name(lanes()[lane]) + QStringLiteral(": ") + QString::number(layout().laneBlocks[lane].size()) + QStringLiteral(" stretches");
    return items.join(QStringLiteral(", "));
}

} // namespace tessellon::stats

#include "moc_TimelineChart.cpp"
