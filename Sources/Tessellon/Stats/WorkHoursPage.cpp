// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/WorkHoursPage.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/HeatmapChart.h"
#include "Tessellon/Stats/HourlyChart.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/StatsModel.h"

#include <QHBoxLayout>

namespace tessellon::stats {

WorkHoursPage::WorkHoursPage(StatsModel& day, StatsModel& week, QWidget* parent, PageBuild build)
    : DetailPage(QStringLiteral("When you work"), std::nullopt, parent, build)
    , m_day(day)
    , m_week(week)
    , m_text(std::make_unique<DateText>())
{
    buildWhenPrepared([this] {
        setStepper(&m_day);
        for (int i = 0; i < 3; ++i)
            m_tiles.push_back(new Tile(QString(), QString(), column()));
        addRow(tileRow({m_tiles[0], m_tiles[1], m_tiles[2]}));

        auto* active = new Section(QStringLiteral("Active minutes per hour"), column());
        m_active = new HourlyChart(m_day, HourlyChart::Metric::active, active);
        active->add(m_active);
        auto* keystrokes = new Section(QStringLiteral("Keystrokes per hour"), column());
        m_keystrokes = new HourlyChart(m_day, HourlyChart::Metric::keystrokes, keystrokes);
        keystrokes->add(m_keystrokes);
        auto* charts = new QHBoxLayout;
        charts->setSpacing(14);
        charts->addWidget(active, 1, Qt::AlignTop);
        charts->addWidget(keystrokes, 1, Qt::AlignTop);
        addRow(charts);

        auto* lastWeek = new Section(QStringLiteral("The last 7 days"), column());
        m_heatmap = new HeatmapChart(m_week, lastWeek);
        lastWeek->add(m_heatmap);
        addItem(lastWeek);

        connect(&m_day, &StatsModel::figuresChanged, this, &WorkHoursPage::refresh);
        connect(&m_day, &StatsModel::errorChanged, this, &WorkHoursPage::refresh);
        showErrorsOf(m_week);
        showErrorsOf(m_day);
        refresh();
    });
}

WorkHoursPage::~WorkHoursPage() = default;

void WorkHoursPage::showEvent(QShowEvent* event)
{
    DetailPage::showEvent(event);
    m_day.reload();
    m_week.reload();
}

void WorkHoursPage::refresh()
{
    const auto figures = hourTiles(m_day.stats(), *m_text);
    const auto pending = pendingFigure(m_day);
    for (std::size_t i = 0; i < m_tiles.size() && i < figures.size(); ++i)
        m_tiles[i]->setFigure(pending.value_or(figures[i].value), figures[i].label);
}

} // namespace tessellon::stats

#include "moc_WorkHoursPage.cpp"
