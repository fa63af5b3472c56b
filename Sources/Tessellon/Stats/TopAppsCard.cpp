// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/TopAppsCard.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/AppsFigures.h"
#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tessellon::stats {

namespace {

constexpr double topAppsIconSide = 18;
constexpr double topAppsGap = 10;
constexpr double topAppsNameWidth = 110;
constexpr double topAppsTimeWidth = 56;
constexpr double topAppsBarHeight = 8;
constexpr double shortestBar = 4;

} // namespace

TopAppsCard::TopAppsCard(OverviewModel& model, AppIcons* icons, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_icons(icons)
{
    setAccessibleName(QStringLiteral("Top applications today"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&model, &OverviewModel::todayChanged, this, &TopAppsCard::rebuild);
    connect(&model, &OverviewModel::errorChanged, this, &TopAppsCard::rebuild);
    if (icons)
        connect(icons, &AppIcons::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

void TopAppsCard::rebuild()
{
    m_rows = rankedByValue(m_model.today().timePerApp, topAppRows);
    QStringList spoken;
    for (const auto& [app, ms] : m_rows)
        spoken << m_model.name(app) + QStringLiteral(", ") + durationText(ms);
    const auto placeholder = m_model.placeholder();
    setAccessibleDescription(placeholder ? *placeholder
                              : spoken.isEmpty() ? QStringLiteral("Nothing yet")
                                                 : spoken.join(QStringLiteral("; ")));
    update();
}

double TopAppsCard::barLength(std::size_t row, double width) const
{
    if (row >= m_rows.size())
        return 0;
    // The first row's time is the reference; an idle day's is 0, which counts as 1 ms.
    return stats::barLength(m_rows[row].second, m_rows.front().second, width, shortestBar);
}

double TopAppsCard::firstRowTop() const
{
    const double total = double(m_rows.size()) * rowHeight + double(std::max<std::size_t>(m_rows.size(), 1) - 1) * rowGap;
    return std::max(0.0, (height() - total) / 2);
}

QRectF TopAppsCard::barArea(std::size_t row) const
{
    const double left = topAppsIconSide + topAppsGap + topAppsNameWidth + topAppsGap;
    const double top = firstRowTop() + double(row) * (rowHeight + rowGap);
    return {left, top, std::max(0.0, width() - left - topAppsGap - topAppsTimeWidth), double(rowHeight)};
}

void TopAppsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = pageFont(13);
    const QFontMetricsF metrics(font);
    if (m_rows.empty()) {
        paintPlaceholder(painter, QRectF(rect()), m_model.placeholder().value_or(QStringLiteral("Nothing yet")), palette());
        return;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto& [app, ms] = m_rows[i];
        const QRectF area = barArea(i);
        const double middle = area.center().y();
        paintAppIcon(painter, QRectF(0, middle - topAppsIconSide / 2, topAppsIconSide, topAppsIconSide), app, m_icons, palette());
        painter.setFont(font);
        painter.setPen(primaryColor(palette()));
        drawShaped(painter, QRectF(topAppsIconSide + topAppsGap, area.top(), topAppsNameWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, m_model.name(app), true);
        const double bar = std::min(barLength(i, area.width()), area.width());
        painter.setPen(Qt::NoPen);
        painter.setBrush(seriesColor(palette()));
        painter.drawRoundedRect(QRectF(area.left(), middle - topAppsBarHeight / 2, bar, topAppsBarHeight), topAppsBarHeight / 2, topAppsBarHeight / 2);
        painter.setFont(figureFont(13));
        painter.setPen(secondaryColor(palette()));
        drawShaped(painter, QRectF(width() - topAppsTimeWidth, area.top(), topAppsTimeWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter, durationText(ms));
    }
}

} // namespace tessellon::stats

#include "moc_TopAppsCard.cpp"
