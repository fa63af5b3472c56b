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

// The least a cut text keeps: its first four characters and the ellipsis, or the whole text.
double readableWidth(const QFont& font, const QString& text)
{
    return std::min(shapedAdvance(font, text), shapedAdvance(font, text.left(4) + QChar(0x2026)));
}

} // namespace

RecentList::Columns RecentList::columns(const RecentRow& row) const
{
    const QFont font = pageFont(13);
    Columns made;
    // The times share one column, as wide as the widest of them.
    const QFont figures = figureFont(13);
    for (const RecentRow& each : m_rows)
        made.ago = std::max(made.ago, std::min(agoWidth, shapedAdvance(figures, each.ago)));
    made.titleLeft = recentIconSide + recentGap;
    const double room = std::max(0.0, width() - made.ago - recentGap - made.titleLeft);
    made.title = room;
    if (!row.appName)
        return made;
    // The name takes what a short title leaves, and a third of the row beside a long one.
    const double name = std::min(shapedAdvance(font, *row.appName),
        std::max(room / 3, room - shapedAdvance(font, row.title) - recentGap));
    // Where the two can't both stay readable the title has the row: the icon names the application.
    if (name < readableWidth(font, *row.appName) || room - name - recentGap < readableWidth(font, row.title))
        return made;
    made.name = name;
    made.title = room - name - recentGap;
    return made;
}

std::vector<RecentList::Shown> RecentList::shown() const
{
    const QFont font = pageFont(13);
    std::vector<Shown> texts;
    for (const RecentRow& row : m_rows) {
        const Columns widths = columns(row);
        Shown made{shapedElided(font, row.title, widths.title), std::nullopt};
        if (widths.name > 0)
            made.appName = shapedElided(font, *row.appName, widths.name);
        texts.push_back(std::move(made));
    }
    return texts;
}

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
        const Columns widths = columns(row);
        if (i > 0)
            paintDivider(painter, 0, right, top, palette());
        const double middle = top + rowHeight / 2.0;
        paintAppIcon(painter, QRectF(0, middle - recentIconSide / 2, recentIconSide, recentIconSide), row.app, m_icons, palette());

        painter.setFont(figureFont(13));
        painter.setPen(secondaryColor(palette()));
        const QRectF ago(right - widths.ago, top, widths.ago, rowHeight);
        drawShaped(painter, ago, Qt::AlignRight | Qt::AlignVCenter, row.ago);

        painter.setFont(font);
        if (widths.name > 0) {
            const double nameRight = ago.left() - recentGap;
            drawShaped(painter, QRectF(nameRight - widths.name, top, widths.name, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                *row.appName, true);
        }
        painter.setPen(primaryColor(palette()));
        drawShaped(painter, QRectF(widths.titleLeft, top, widths.title, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, row.title, true);
    }
}

} // namespace tessellon::stats

#include "moc_RecentList.cpp"
