// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/YearGrid.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/Tooltip.h"
#include "TessellonCore/CalendarDays.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace tessellon::stats {

namespace {

constexpr double weekdayWidth = 24;
constexpr double weekdayGap = 6;
constexpr double monthRow = 12;

} // namespace

YearGrid::YearGrid(Clock now, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now))
    , m_letters(weekdayLetters(core::CalendarDays().calendar()))
    , m_text(std::make_unique<DateText>())
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Past year of activity"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&m_hover, &ChartStateSignals::changed, this, &YearGrid::syncTooltip);
}

YearGrid::~YearGrid()
{
    delete m_tooltip.data();
}

void YearGrid::setDays(std::vector<core::DayTotal> days)
{
    m_days = std::move(days);
    m_weeks = gridWeeks(m_days);
    m_months = weekMonths(m_weeks, core::CalendarDays().calendar());
    setPlaceholder(m_placeholder);
}

void YearGrid::setPlaceholder(std::optional<QString> text)
{
    m_placeholder = std::move(text);
    std::int64_t active = 0;
    for (const core::DayTotal& day : m_days)
        active += day.activeMs > 0 ? 1 : 0;
    setAccessibleDescription(m_placeholder.value_or(QStringLiteral("%1 days, %2 with activity").arg(qsizetype(m_days.size())).arg(active)));
    m_hover.setValue(std::nullopt);
    update();
}

double YearGrid::cellSize() const
{
    return gridCellSize(width(), height());
}

QRectF YearGrid::squaresRect() const
{
    const double cell = cellSize();
    const double pitch = cell + gridGap;
    const double gridWidth = std::max(0.0, double(m_weeks.size()) * pitch - gridGap);
    const double gridHeight = std::max(0.0, 7 * pitch - gridGap);
    const double whole = weekdayWidth + weekdayGap + gridWidth;
    const double left = std::max(0.0, (width() - whole) / 2) + weekdayWidth + weekdayGap;
    return QRectF(left, monthRow + gridGap, gridWidth, gridHeight);
}

namespace {

// A point as a whole pixel and the quarters of a pixel right of and below it.
std::pair<QPoint, QPoint> quarterPixels(QPointF at)
{
    const auto split = [](double value) {
        int whole = int(std::floor(value));
        int quarters = int(std::lround((value - whole) * 4));
        if (quarters == 4) {
            ++whole;
            quarters = 0;
        }
        return std::pair(whole, quarters);
    };
    const auto [x, quarterX] = split(at.x());
    const auto [y, quarterY] = split(at.y());
    return {QPoint(x, y), QPoint(quarterX, quarterY)};
}

// A day's square, drawn once per size, colour and quarter-pixel position and kept: a year of
// antialiased rounded squares drawn one by one takes milliseconds of every paint, copying kept
// ones a fraction of that. Main thread only.
const QImage& square(double cell, double radius, const QColor& fill, QPoint quarters)
{
    using Key = std::tuple<double, double, QRgb, int, int>;
    static std::map<Key, QImage> kept;
    if (kept.size() > 512)
        kept.clear();
    const auto [found, made] = kept.try_emplace(Key(cell, radius, fill.rgba(), quarters.x(), quarters.y()));
    if (made) {
        const int side = int(std::ceil(cell)) + 2;
        QImage& image = found->second;
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(quarters.x() / 4.0, quarters.y() / 4.0, cell, cell), radius, radius);
    }
    return found->second;
}

} // namespace

void YearGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_placeholder) {
        paintPlaceholder(painter, QRectF(rect()), *m_placeholder, palette());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double cell = cellSize();
    const double pitch = cell + gridGap;
    const QRectF squares = squaresRect();
    const QFont small = pageFont(9);
    painter.setFont(small);
    painter.setPen(secondaryColor(palette()));

    for (int row = 0; row < 7 && row < m_letters.size(); ++row) {
        const QRectF box(squares.left() - weekdayGap - weekdayWidth, squares.top() + row * pitch, weekdayWidth, cell);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_letters[row]);
    }
    for (std::size_t column = 0; column < m_weeks.size(); ++column) {
        if (!labelsMonth(m_months, column) || m_weeks[column].empty())
            continue;
        const QString month = m_text->format(m_weeks[column].front().day, "MMM");
        painter.drawText(QRectF(squares.left() + double(column) * pitch, 0, 200, monthRow), Qt::AlignLeft | Qt::AlignVCenter, month);
    }

    // One colour per level, resolved once for this pass.
    const QColor series = seriesColor(palette());
    std::array<QColor, 5> fills{primaryColor(palette(), 0.07), series, series, series, series};
    const std::array<float, 5> opacity{1, 0.3f, 0.5f, 0.75f, 1};
    for (std::size_t level = 1; level < fills.size(); ++level)
        fills[level].setAlphaF(opacity[level]);
    const double radius = std::max(cell / 5, 2.0);
    const std::int64_t now = m_now();
    const std::int64_t peak = gridPeak(m_days);
    painter.setPen(Qt::NoPen);
    // Kept squares are copied where the painter draws device pixels one to one; elsewhere each is drawn.
    const QTransform& transform = painter.transform();
    const bool stamped = devicePixelRatioF() == 1 && transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy());
    for (std::size_t column = 0; column < m_weeks.size(); ++column) {
        for (std::size_t row = 0; row < m_weeks[column].size(); ++row) {
            const core::DayTotal& day = m_weeks[column][row];
            if (day.day > now)
                continue;
            const QColor& fill = fills[std::size_t(gridLevel(day.activeMs, peak))];
            const QPointF at(squares.left() + double(column) * pitch, squares.top() + double(row) * pitch);
            if (stamped) {
                const auto [pixel, quarters] = quarterPixels(at);
                painter.drawImage(pixel, square(cell, radius, fill, quarters));
            } else {
                painter.setBrush(fill);
                painter.drawRoundedRect(QRectF(at, QSizeF(cell, cell)), radius, radius);
            }
        }
    }
}

void YearGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (m_placeholder)
        return;
    const QRectF squares = squaresRect();
    const QPointF point = event->position() - squares.topLeft();
    if (point.x() < 0 || point.y() < 0 || point.x() >= squares.width() || point.y() >= squares.height()) {
        m_hover.setValue(std::nullopt);
        return;
    }
    m_hover.setValue(gridHit(m_weeks, point, cellSize() + gridGap, m_now()));
}

void YearGrid::leaveEvent(QEvent*)
{
    m_hover.setValue(std::nullopt);
}

void YearGrid::hideEvent(QHideEvent*)
{
    m_hover.setValue(std::nullopt);
}

void YearGrid::syncTooltip()
{
    const auto& hit = m_hover.value();
    if (!hit) {
        if (m_tooltip)
            m_tooltip->hide();
        return;
    }
    QWidget* host = window();
    if (!m_tooltip)
        m_tooltip = new Tooltip(host);
    m_tooltip->setLines(gridTooltip(hit->day, *m_text));
    const QRectF squares = squaresRect();
    const QPointF centre = gridLabelCentre(hit->at, squares.width()) + squares.topLeft();
    m_tooltip->centreCardAt(mapTo(host, centre.toPoint()));
    m_tooltip->show();
    m_tooltip->raise();
}

} // namespace tessellon::stats

#include "moc_YearGrid.cpp"
