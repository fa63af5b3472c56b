// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/RecentList.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tessellon::stats {

namespace {

constexpr double recentIconSide = 18;
constexpr double recentGap = 10;
constexpr double agoWidth = 58;

} // namespace

RecentList::RecentList(OverviewModel& model, AppIcons* icons, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_icons(icons)
{
    setAccessibleName(QStringLiteral("Recent applications"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (const auto signal : {&OverviewModel::todayChanged, &OverviewModel::errorChanged})
        connect(&model, signal, this, [this] {
            rebuild();
            update();
        });
    if (icons)
        connect(icons, &AppIcons::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

void RecentList::rebuild()
{
    m_rows.clear();
    const std::int64_t now = m_model.now();
    const AppName name = [this](std::string_view app) { return m_model.name(app); };
    for (const core::ActivitySpan& span : recentSpans(m_model.spans()))
        m_rows.push_back(recentRow(span, name, now));
    QStringList spoken;
    for (const RecentRow& row : m_rows)
        spoken << (row.appName ? row.title + QStringLiteral(", ") + *row.appName : row.title) + QStringLiteral(", ") + row.ago;
    const auto placeholder = m_model.placeholder();
    setAccessibleDescription(placeholder ? *placeholder
                              : spoken.isEmpty() ? QStringLiteral("Nothing yet")
                                                 : spoken.join(QStringLiteral("; ")));
}

void RecentList::paintEvent(QPaintEvent*)
{
    rebuild(); // "2m ago" is read at each redraw, not kept
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = pageFont(13);
    painter.setFont(font);
    if (m_rows.empty()) {
        paintPlaceholder(painter, QRectF(rect()), m_model.placeholder().value_or(QStringLiteral("Nothing yet")), palette());
        return;
    }
    // The rows stand together in the middle of the area.
    const double total = double(m_rows.size()) * rowHeight;
    double top = std::max(0.0, (height() - total) / 2);
    const double right = width();
    for (std::size_t i = 0; i < m_rows.size(); ++i, top += rowHeight) {
        const RecentRow& row = m_rows[i];
        if (i > 0)
            paintDivider(painter, 0, right, top, palette());
        const double middle = top + rowHeight / 2.0;
        paintAppIcon(painter, QRectF(0, middle - recentIconSide / 2, recentIconSide, recentIconSide), row.app, m_icons, palette());

        painter.setFont(figureFont(13));
        painter.setPen(secondaryColor(palette()));
        const QRectF ago(right - agoWidth, top, agoWidth, rowHeight);
        drawShaped(painter, ago, Qt::AlignRight | Qt::AlignVCenter, row.ago);

        painter.setFont(font);
        const double left = recentIconSide + recentGap;
        double end = ago.left() - recentGap;
        if (row.appName) {
            // The name takes what a short title leaves, and a third of the row beside a long one.
            const double room = end - left;
            const double recentNameWidth = std::min(shapedAdvance(font, *row.appName),
                std::max(room / 3, room - shapedAdvance(font, row.title) - recentGap));
            drawShaped(painter, QRectF(end - recentNameWidth, top, recentNameWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter, *row.appName, true);
            end -= recentNameWidth + recentGap;
        }
        painter.setPen(primaryColor(palette()));
        const double titleWidth = std::max(0.0, end - left);
        drawShaped(painter, QRectF(left, top, titleWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, row.title, true);
    }
}

} // namespace tessellon::stats

#include "moc_RecentList.cpp"
