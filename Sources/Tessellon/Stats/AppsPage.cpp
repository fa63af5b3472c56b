// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/AppsPage.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/AppsFigures.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/RankedList.h"
#include "Tessellon/Stats/SeriesColor.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tessellon::stats {

namespace {

constexpr double columnGap = 12;
constexpr double figureWidth = 64;
constexpr double appsIconSide = 18;
constexpr double appsNameWidth = 170;
constexpr double groupGap = 10;
constexpr double appsBarHeight = 6;
constexpr double shortestBar = 3;

// The panel surface behind the table.
class TableCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSurface(painter, QRectF(rect()), palette());
    }
};

} // namespace

AppTable::AppTable(AppIcons* icons, QWidget* parent)
    : QWidget(parent)
    , m_icons(icons)
    , m_text(std::make_unique<DateText>())
{
    setAccessibleName(QStringLiteral("Applications"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (icons)
        connect(icons, &AppIcons::changed, this, qOverload<>(&QWidget::update));
}

AppTable::~AppTable() = default;

void AppTable::setModel(StatsModel* model)
{
    disconnect(m_figures);
    disconnect(m_errors);
    m_model = model;
    if (model) {
        m_figures = connect(model, &StatsModel::figuresChanged, this, &AppTable::rebuild);
        m_errors = connect(model, &StatsModel::errorChanged, this, &AppTable::rebuild);
    }
    rebuild();
}

QString AppTable::emptyText() const
{
    const auto placeholder = m_model ? m_model->placeholder() : std::nullopt;
    return placeholder.value_or(QStringLiteral("Nothing recorded"));
}

void AppTable::rebuild()
{
    m_rows = m_model ? rankedByValue(m_model->stats().timePerApp, appTableRows) : decltype(m_rows)();
    QStringList spoken;
    for (const auto& [app, ms] : m_rows)
        spoken << m_model->name(app) + QStringLiteral(", ") + durationText(ms);
    setAccessibleDescription(spoken.isEmpty() ? emptyText() : spoken.join(QStringLiteral("; ")));
    updateGeometry();
    update();
}

double AppTable::barLength(std::size_t row, double width) const
{
    if (row >= m_rows.size())
        return 0;
    return stats::barLength(m_rows[row].second, m_rows.front().second, width, shortestBar);
}

double AppTable::headerHeight() const
{
    return std::ceil(QFontMetricsF(pageFont(11, QFont::Medium)).height()) + 8;
}

QSize AppTable::sizeHint() const
{
    if (m_rows.empty())
        return {300, int(std::ceil(QFontMetricsF(pageFont(13)).height()))};
    return {600, int(headerHeight()) + int(m_rows.size()) * (rowHeight + 1)};
}

QSize AppTable::minimumSizeHint() const
{
    return {300, sizeHint().height()};
}

void AppTable::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = secondaryColor(palette());
    if (m_rows.empty() || !m_model) {
        painter.setFont(pageFont(13));
        painter.setPen(secondary);
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignTop, emptyText());
        return;
    }
    const double right = width();
    // The three figure columns from the right edge.
    const double clicksLeft = right - figureWidth;
    const double keysLeft = clicksLeft - columnGap - figureWidth;
    const double timeLeft = keysLeft - columnGap - figureWidth;
    const double groupRight = timeLeft - columnGap;

    painter.setFont(pageFont(11, QFont::Medium));
    painter.setPen(secondary);
    const double header = headerHeight() - 8;
    painter.drawText(QRectF(0, 0, groupRight, header), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("App"));
    painter.drawText(QRectF(timeLeft, 0, figureWidth, header), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Time"));
    painter.drawText(QRectF(keysLeft, 0, figureWidth, header), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Keys"));
    painter.drawText(QRectF(clicksLeft, 0, figureWidth, header), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Clicks"));

    DateText& text = *m_text;
    const QFont nameFont = pageFont(13);
    const QFontMetricsF nameMetrics(nameFont);
    const QFont figures = figureFont(13);
    const core::Stats& stats = m_model->stats();
    const double barLeft = appsIconSide + groupGap + appsNameWidth + groupGap;
    const double barArea = std::max(0.0, groupRight - barLeft);
    double top = headerHeight();
    // A long table in a short window: only the rows on screen are drawn.
    const QRect shown = event->rect();
    for (std::size_t i = 0; i < m_rows.size(); ++i, top += rowHeight) {
        if (top + 1 + rowHeight <= shown.top() || top >= shown.bottom() + 1) {
            top += 1;
            continue;
        }
        const auto& [app, ms] = m_rows[i];
        paintDivider(painter, 0, right, top, palette());
        top += 1;
        const double middle = top + rowHeight / 2.0;
        paintAppIcon(painter, QRectF(0, middle - appsIconSide / 2, appsIconSide, appsIconSide), app, m_icons, palette());
        painter.setFont(nameFont);
        painter.setPen(primaryColor(palette()));
        drawShaped(painter, QRectF(appsIconSide + groupGap, top, appsNameWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, m_model->name(app), true);
        const double bar = std::min(barLength(i, barArea), barArea);
        painter.setPen(Qt::NoPen);
        painter.setBrush(seriesColor(palette()));
        painter.drawRoundedRect(QRectF(barLeft, middle - appsBarHeight / 2, bar, appsBarHeight), appsBarHeight / 2, appsBarHeight / 2);

        const auto count = [](const core::Stats::Counts& counts, const std::string& key) {
            const auto found = counts.find(key);
            return found != counts.end() ? found->second : std::int64_t(0);
        };
        painter.setFont(figures);
        painter.setPen(primaryColor(palette()));
        drawShaped(painter, QRectF(timeLeft, top, figureWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter, durationText(ms));
        painter.setPen(secondary);
        drawShaped(painter, QRectF(keysLeft, top, figureWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
            text.grouped(count(stats.keystrokesPerApp, app)));
        drawShaped(painter, QRectF(clicksLeft, top, figureWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
            text.grouped(count(stats.clicksPerApp, app)));
    }
}

AppsPage::AppsPage(StatsModel& day, StatsModel& week, StatsModel& month, AppIcons* icons, QWidget* parent, PageBuild build)
    : DetailPage(QStringLiteral("Apps"), std::nullopt, parent, build)
    , m_day(day)
    , m_week(week)
    , m_month(month)
    , m_menu(new QComboBox(column()))
{
    buildWhenPrepared([this, icons = QPointer<AppIcons>(icons)] {
        for (const auto range : {StatsModel::Range::day, StatsModel::Range::week, StatsModel::Range::month})
            m_menu->addItem(StatsModel::title(range), QVariant::fromValue(range));
        m_menu->setAccessibleName(QStringLiteral("Range"));
        setTrailing(m_menu);

        auto* card = new TableCard(column());
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(18, 18, 18, 18);
        m_table = new AppTable(icons, card);
        inside->addWidget(m_table);
        addItem(card);

        auto* websites = new Section(QStringLiteral("Websites"), column());
        m_websites = new RankedList(QStringLiteral("No websites yet"), false, websites);
        websites->add(m_websites);
        auto* switches = new Section(QStringLiteral("Most common switches"), column());
        m_switches = new RankedList(QStringLiteral("No switches yet"), false, switches);
        switches->add(m_switches);
        auto* shortcuts = new Section(QStringLiteral("Shortcuts"), column());
        m_shortcuts = new RankedList(QStringLiteral("No shortcuts yet"), true, shortcuts);
        shortcuts->add(m_shortcuts);
        m_websites->setAccessibleName(QStringLiteral("Websites"));
        m_switches->setAccessibleName(QStringLiteral("Most common switches"));
        m_shortcuts->setAccessibleName(QStringLiteral("Shortcuts"));
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        for (Section* section : {websites, switches, shortcuts})
            row->addWidget(section, 1, Qt::AlignTop);
        addRow(row);

        connect(m_menu, &QComboBox::activated, this, [this](int index) {
            setRange(m_menu->itemData(index).value<StatsModel::Range>());
        });
        for (StatsModel* model : {&m_month, &m_week, &m_day})
            showErrorsOf(*model);
        setRange(StatsModel::Range::day);
    });
}

StatsModel& AppsPage::shown() const
{
    switch (m_range) {
    case StatsModel::Range::day: return m_day;
    case StatsModel::Range::week: return m_week;
    case StatsModel::Range::month: return m_month;
    }
    return m_day;
}

void AppsPage::setRange(StatsModel::Range range)
{
    const bool changed = range != m_range || !m_figures;
    m_range = range;
    m_menu->setCurrentIndex(m_menu->findData(QVariant::fromValue(range)));
    switch (range) {
    case StatsModel::Range::day: setSubtitle(std::nullopt); break;
    case StatsModel::Range::week: setSubtitle(QStringLiteral("Last 7 days")); break;
    case StatsModel::Range::month: setSubtitle(QStringLiteral("Last 30 days")); break;
    }
    setStepper(range == StatsModel::Range::day ? &m_day : nullptr);
    StatsModel& model = shown();
    disconnect(m_figures);
    m_figures = connect(&model, &StatsModel::figuresChanged, this, &AppsPage::refresh);
    m_table->setModel(&model);
    refresh();
    // A model shown before draws its last figures at once; the pick reloads it as a new page would.
    if (changed && isVisible())
        model.reload();
}

void AppsPage::showEvent(QShowEvent* event)
{
    DetailPage::showEvent(event);
    shown().reload();
}

void AppsPage::refresh()
{
    StatsModel& model = shown();
    const AppName name = [&model](std::string_view app) { return model.name(app); };
    m_websites->setRows(websiteList(model.stats().timePerDomain));
    m_switches->setRows(pairList(model.stats().transitions, name));
    m_shortcuts->setRows(shortcutList(model.stats().shortcuts));
}

} // namespace tessellon::stats

#include "moc_AppsPage.cpp"
