// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/ActivityPage.h"

#include "Tessellon/Widgets/Island/PaintBands.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/ColoredText.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/DayTimeline.h"
#include "Tessellon/Stats/HoursChart.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Stats/PermissionBanner.h"
#include "Tessellon/Stats/RecentList.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/TopAppsCard.h"
#include "Tessellon/Stats/YearGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <utility>


namespace tessellon::stats {

namespace {

QColor yellowTint()
{
    return QColor(0xff, 0xcc, 0x00);
}

// An empty slot of the column that holds at most one notice; it takes no space while empty.
QWidget* slot(QWidget* parent)
{
    auto* made = new QWidget(parent);
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    made->hide();
    return made;
}

void fill(QWidget* holder, QWidget* content)
{
    auto* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    holder->setVisible(content != nullptr);
    if (content)
        layout->addWidget(content);
}

} // namespace

ActivityPage::ActivityPage(ActivityShell& shell, OverviewModel& model, AppIcons* icons, QWidget* parent, PageBuild building)
    : QScrollArea(parent)
    , m_shell(shell)
    , m_model(model)
    , m_icons(icons)
    , m_column(new PageColumn)
    , m_items(new QVBoxLayout(m_column))
    , m_summary(new ColoredText(m_column))
    , m_text(std::make_unique<DateText>())
    , m_steps(new PageSteps(*this, building))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As the detail pages: a scroll bar painted in one stretch hands its gradient to the thread
    // pool and waits for it in the page's first paint.
    verticalScrollBar()->setStyle(app::bandedScrollBarStyle());
    setAccessibleName(QStringLiteral("Activity"));
    // The page is no stop of its own, nothing being drawn for it: Tab goes to its first control,
    // and the page scrolls to whichever control has the focus.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    // Its loads start when it shows, whether built or not.
    whenPagesPrepared(*this, [this] { build(); });
}

void ActivityPage::build()
{
    m_steps->run({[this] { buildHead(); }, [this] { buildCards(); }, [this] { buildFinish(); }});
}

void ActivityPage::buildHead()
{
    m_column->setMaximumWidth(maxWidth);
    m_items->setContentsMargins(32, 34, 32, 32);
    m_items->setSpacing(20);
    // The column never gets less than its pieces need: a short window scrolls instead.
    m_items->setSizeConstraint(QLayout::SetMinimumSize);

    auto* title = new QLabel(QStringLiteral("Activity"), m_column);
    title->setFont(pageFont(26, QFont::DemiBold));
    title->setAccessibleName(QStringLiteral("Activity"));
    m_items->addWidget(title);

    m_summary->setFont(pageFont(15));
    m_items->addWidget(m_summary);
    // Ten closer to the title than the column's spacing.
    m_items->setSpacing(20);
    m_items->insertSpacing(1, -10);

    m_loadSlot = slot(m_column);
    m_statusSlot = slot(m_column);
    m_loginSlot = slot(m_column);
    m_items->addWidget(m_loadSlot);
    m_items->addWidget(m_statusSlot);
    m_items->addWidget(m_loginSlot);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    for (int i = 0; i < 5; ++i) {
        auto* tile = new Tile(QString(), QString(), m_column);
        m_tiles.push_back(tile);
        tiles->addWidget(tile, 1, Qt::AlignVCenter);
    }
    m_items->addLayout(tiles);

    m_ideasSlot = slot(m_column);
    m_items->addWidget(m_ideasSlot);

    OverviewModel& model = m_model;
    AppIcons* icons = m_icons.data();
    m_timeline = new DayTimeline(model, icons, m_column);
    connect(m_timeline, &DayTimeline::opened, this, [this] { m_shell.open(ActivityShell::Target::sessions); });
    m_items->addWidget(m_timeline);
}

void ActivityPage::buildCards()
{
    OverviewModel& model = m_model;
    AppIcons* icons = m_icons.data();
    const auto now = [&model] { return model.now(); };
    m_grid = new YearGrid(now, m_column);
    auto* year = new Card(QStringLiteral("Past Year"), std::nullopt, 160, m_grid, m_column);
    connect(year, &Card::opened, this, [this] { m_shell.open(ActivityShell::Target::trend); });
    m_cards.push_back(year);
    m_items->addWidget(year);

    m_hours = new HoursChart(now, m_column);
    m_topApps = topAppsView();
    m_recent = new RecentList(model, icons, m_column);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    const struct {
        const char* title;
        std::optional<QString> detail;
        QWidget* content;
        ActivityShell::Target target;
    } cards[] = {
        {"When you work", QStringLiteral("Today"), m_hours, ActivityShell::Target::hours},
        {"Apps", QStringLiteral("Today"), m_topApps, ActivityShell::Target::apps},
        {"Recent", std::nullopt, m_recent, ActivityShell::Target::sessions},
    };
    for (const auto& made : cards) {
        auto* card = new Card(QString::fromLatin1(made.title), made.detail, 190, made.content, m_column);
        connect(card, &Card::opened, this, [this, target = made.target] { m_shell.open(target); });
        m_cards.push_back(card);
        row->addWidget(card, 1, Qt::AlignTop);
    }
    m_items->addLayout(row);

    m_errorsSlot = slot(m_column);
    m_items->addWidget(m_errorsSlot);
    m_items->addStretch(1);
}

void ActivityPage::buildFinish()
{
    OverviewModel& model = m_model;
    setWidget(m_column);
    // The column fills its background itself (the scroll area turns the filling on).
    m_column->setAutoFillBackground(false);
    updateGeometry();

    connect(&model, &OverviewModel::todayChanged, this, &ActivityPage::refreshToday);
    connect(&model, &OverviewModel::daysChanged, this, &ActivityPage::refreshDays);
    connect(&model, &OverviewModel::errorChanged, this, [this] {
        refreshToday();
        refreshDays();
        refreshError();
    });
    connect(&m_shell, &ActivityShell::changed, this, &ActivityPage::refreshShell);
    // After every piece of the page has taken the figures in.
    connect(&model, &OverviewModel::todayChanged, this, &ActivityPage::layOutNow);
    connect(&model, &OverviewModel::daysChanged, this, &ActivityPage::layOutNow);
    m_repaintLater.setSingleShot(true);
    m_repaintLater.setInterval(0);
    connect(&m_repaintLater, &QTimer::timeout, this, [this] {
        // New figures bring glyphs and shapes not drawn before: drawn ahead off screen, a few
        // pieces a turn, the repaint that shows them finds them drawn.
        if (m_repaintAhead.step(*this)) {
            m_repaintLater.start();
            return;
        }
        // Enabling asks every piece for a paint of its own; a see-through column paints with them
        // in one pass, an opaque one first on its own and again beneath them.
        m_column->seeThroughUntilPainted();
        m_column->setUpdatesEnabled(true);
    });
    refreshToday();
    refreshDays();
    refreshError();
    refreshShell();
    // Built after it came on screen: laid out in this turn, painted in the next.
    if (isVisible())
        layOutNow();
}

QSize ActivityPage::sizeHint() const
{
    return widget() ? QScrollArea::sizeHint() : QSize();
}

ActivityPage::~ActivityPage()
{
    // Not yet the scroll area's when the page goes before it was built.
    if (widget() != m_column)
        delete m_column;
}

QWidget* ActivityPage::topAppsView()
{
    return new TopAppsCard(m_model, m_icons.data(), m_column);
}

void ActivityPage::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    m_model.reload();
}

void ActivityPage::refreshToday()
{
    const core::Stats& today = m_model.today();
    // Until today's figures come in, the page says so rather than showing an empty day.
    const auto placeholder = m_model.placeholder();
    std::vector<SummaryPiece> pieces;
    const bool failed = m_model.error().has_value();
    if (placeholder)
        pieces = {{failed ? QStringLiteral("Today's activity couldn't be read.") : QStringLiteral("Loading today's activity\u2026"), false}};
    else
        pieces = summaryPieces(today, [this](std::string_view app) { return m_model.name(app); });
    const QColor primary = primaryColor(palette());
    const QColor secondary = secondaryColor(palette());
    std::vector<ColoredText::Run> runs;
    runs.reserve(pieces.size());
    for (SummaryPiece& piece : pieces)
        runs.push_back({std::move(piece.text), piece.primary ? primary : secondary});
    m_summary->setRuns(std::move(runs));

    const auto figures = tileFigures(today, *m_text);
    for (std::size_t i = 0; i < m_tiles.size() && i < figures.size(); ++i)
        m_tiles[i]->setFigure(placeholder ? pendingFigureText(failed) : figures[i].value, figures[i].label);
    m_hours->setStats(today, placeholder);
}

void ActivityPage::layOutNow()
{
    m_items->activate();
    if (m_repaintLater.isActive() || !m_column->updatesEnabled())
        return;
    m_column->setUpdatesEnabled(false);
    m_repaintAhead.restart();
    m_repaintLater.start();
}

void ActivityPage::refreshDays()
{
    m_grid->setDays(m_model.days());
    m_grid->setPlaceholder(m_model.placeholder(true));
}

void ActivityPage::refreshError()
{
    m_errorNotice = nullptr;
    if (const auto& error = m_model.error()) {
        auto* notice = new Notice(QStringLiteral("exclamationmark.triangle.fill"), orangeTint(), unreadableActivityText(*error),
            QStringLiteral("Try Again"), true, false);
        connect(notice, &Notice::performed, &m_model, &OverviewModel::reload);
        m_errorNotice = notice;
        fill(m_loadSlot, notice);
    } else {
        fill(m_loadSlot, nullptr);
    }
}

void ActivityPage::refreshShell()
{
    const ActivityShell::State state = m_shell.state();
    if (m_shownOnce && state == m_shown)
        return;
    m_shownOnce = true;
    m_shown = state;

    m_statusNotice = nullptr;
    m_banner = nullptr;
    switch (statusNotice(state.recordsActivity, state.missingPermissions, state.deniedBrowsers)) {
    case StatusNotice::recordingOff: {
        auto* notice = new Notice(QStringLiteral("exclamationmark.triangle.fill"), orangeTint(),
            QStringLiteral("Activity recording is off, so nothing new shows up here and Tessellon can't find widget ideas in what you do."),
            QStringLiteral("Turn On"), true, false);
        connect(notice, &Notice::performed, this, [this] { m_shell.turnOnRecording(); });
        m_statusNotice = notice;
        fill(m_statusSlot, notice);
        break;
    }
    case StatusNotice::permissions: {
        auto* banner = new PermissionBanner(state.gaps);
        connect(banner, &PermissionBanner::grantRequested, this, [this](const PermissionGap& gap) { m_shell.explain(gap); });
        m_banner = banner;
        fill(m_statusSlot, banner);
        break;
    }
    case StatusNotice::none: fill(m_statusSlot, nullptr); break;
    }

    m_loginNotice = nullptr;
    if (showsLoginNotice(state.startsAtLogin, state.loginNoticeDismissed)) {
        auto* notice = new Notice(QStringLiteral("power"), orangeTint(),
            QStringLiteral("Tessellon doesn't open when you log in, so widgets and recording stop after a restart until you open it."),
            QStringLiteral("Turn On"), true, true);
        connect(notice, &Notice::performed, this, [this] { m_shell.turnOnLoginItem(); });
        connect(notice, &Notice::dismissed, this, [this] { m_shell.dismissLoginNotice(); });
        m_loginNotice = notice;
        fill(m_loginSlot, notice);
    } else {
        fill(m_loginSlot, nullptr);
    }

    m_ideasNotice = nullptr;
    if (state.openIdeas > 0) {
        const QString text = state.openIdeas == 1 ? QStringLiteral("1 new widget idea from your activity")
                                                  : QString::number(state.openIdeas) + QStringLiteral(" new widget ideas from your activity");
        auto* notice = new Notice(QStringLiteral("lightbulb.fill"), yellowTint(), text, std::nullopt, true, false);
        connect(notice, &Notice::performed, this, [this] { m_shell.open(ActivityShell::Target::widgets); });
        m_ideasNotice = notice;
        fill(m_ideasSlot, notice);
    } else {
        fill(m_ideasSlot, nullptr);
    }

    m_errorsNotice = nullptr;
    if (const auto text = widgetErrorsText(state.developerMode, state.widgetErrors)) {
        auto* notice = new Notice(QStringLiteral("circle.fill"), blueTint(), *text, std::nullopt, false, false);
        connect(notice, &Notice::performed, this, [this] { m_shell.open(ActivityShell::Target::developer); });
        m_errorsNotice = notice;
        fill(m_errorsSlot, notice);
    } else {
        fill(m_errorsSlot, nullptr);
    }
}

std::vector<Notice*> ActivityPage::notices() const
{
    std::vector<Notice*> shown;
    for (Notice* notice : {m_errorNotice.data(), m_statusNotice.data(), m_loginNotice.data(), m_ideasNotice.data(), m_errorsNotice.data()})
        if (notice)
            shown.push_back(notice);
    return shown;
}

} // namespace tessellon::stats

#include "moc_ActivityPage.cpp"
