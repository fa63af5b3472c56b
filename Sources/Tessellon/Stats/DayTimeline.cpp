// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DayTimeline.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/OverviewFigures.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/Tooltip.h"
#include "TessellonCore/CalendarDays.h"
#include "TessellonCore/Duration.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace tessellon::stats {

namespace {

constexpr double trackHeight = 30;
constexpr double chartHeight = 58;
constexpr double labelsTop = 40;
constexpr double chipGap = 18;
constexpr double markerOverhang = 3;
constexpr double blockRadius = 3;

QString duration(std::int64_t ms)
{
    return QString::fromStdString(core::formatDuration(ms));
}

} // namespace

// The band: track, blocks, the marker at now and the hour labels, painted in one pass.
class DayTimeline::Chart : public QWidget {
public:
    explicit Chart(DayTimeline& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setMouseTracking(true);
        // Room above the band for the marker, which stands out 3 above and below the track.
        setFixedHeight(int(chartHeight + markerOverhang));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Timeline of today"));
    }

    std::optional<TimelineWindow> window() const
    {
        return timelineWindow(m_owner.blocks(), m_owner.m_model.now(), core::CalendarDays());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto shown = window();
        if (!shown)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, markerOverhang);
        const double w = width();
        painter.setPen(Qt::NoPen);
        painter.setBrush(primaryColor(palette(), 0.06));
        painter.drawRoundedRect(QRectF(0, 0, w, trackHeight), 7, 7);

        const auto& hovered = m_owner.m_hover.value();
        // Each application's two fills, made once for this pass.
        std::map<std::string, std::pair<QColor, QColor>, std::less<>> fills;
        // Blocks too narrow to show their rounding go into runs of the whole pixels they touch, one
        // fill a run, a later block taking the pixels it shares: a day of thousands of switches
        // draws no more shapes than the band has pixels.
        struct Run {
            QColor fill;
            int from = 0;
            int to = 0;
        };
        std::optional<Run> run;
        const auto drawRun = [&] {
            if (run && run->to > run->from) {
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.fillRect(QRect(run->from, 4, run->to - run->from, 22), run->fill);
                painter.setRenderHint(QPainter::Antialiasing);
            }
            run.reset();
        };
        for (const DayBlock& block : m_owner.blocks()) {
            auto found = fills.find(block.app);
            if (found == fills.end()) {
                QColor full = m_owner.colorOf(block.app);
                QColor dim = full;
                dim.setAlphaF(full.alphaF() * 0.45f);
                found = fills.emplace(block.app, std::pair{full, dim}).first;
            }
            const bool dimmed = hovered && hovered->block.start != block.start;
            const QColor& fill = dimmed ? found->second.second : found->second.first;
            const auto [left, width] = blockSpan(block, *shown, w);
            if (width >= 2 * blockRadius) {
                drawRun();
                painter.setBrush(fill);
                painter.drawRoundedRect(QRectF(left, 4, width, 22), blockRadius, blockRadius);
                continue;
            }
            const int from = int(std::floor(left));
            const int to = std::max(from + 1, int(std::ceil(left + width)));
            if (run && run->fill == fill && from <= run->to) {
                run->to = std::max(run->to, to);
                continue;
            }
            if (run)
                run->to = std::min(run->to, from);
            drawRun();
            run = Run{fill, from, to};
        }
        drawRun();

        painter.setBrush(primaryColor(palette(), 0.6));
        painter.drawRect(QRectF(markerX(m_owner.m_model.now(), *shown, w), -3, 1.5, 36));

        const QFont labelFont = figureFont(11);
        painter.setFont(labelFont);
        painter.setPen(secondaryColor(palette()));
        for (const std::int64_t tick : timelineTicks(*shown, w)) {
            // A label wider than the 30 left at the end ("12:00 PM") stays inside the card too.
            const QString label = m_owner.m_text->format(tick, "jm");
            const double advance = shapedAdvance(labelFont, label);
            const double left = std::min(tickLabelX(tick, *shown, w), w - advance);
            drawShaped(painter, QRectF(left, labelsTop, advance + 1, height() - labelsTop),
                Qt::AlignLeft | Qt::AlignTop, label);
        }
    }

public:
    // The band's own coordinates: its top is the track's.
    QPointF bandPoint(QPointF point) const { return point - QPointF(0, markerOverhang); }
    QPoint fromBand(QPointF point) const { return (point + QPointF(0, markerOverhang)).toPoint(); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const auto shown = window();
        const QPointF at = bandPoint(event->position());
        const auto hit = shown ? timelineHit(m_owner.blocks(), *shown, width(), at.x(), at.y())
                               : std::nullopt;
        if (hit)
            m_owner.m_hover.setValue(TimelineHover{m_owner.blocks()[*hit], event->position().x()});
        else
            m_owner.m_hover.setValue(std::nullopt);
    }

    void leaveEvent(QEvent*) override { m_owner.m_hover.setValue(std::nullopt); }

private:
    DayTimeline& m_owner;
};

// The chips of the top applications and of the rest.
class DayTimeline::Legend : public QWidget {
public:
    explicit Legend(DayTimeline& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(QFontMetricsF(pageFont(12)).height()) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = pageFont(12);
        const QFont figures = figureFont(12);
        const double middle = height() / 2.0;
        double x = 0;
        const auto swatch = [&](const QColor& color) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRoundedRect(QRectF(x, middle - 5, 10, 10), 2.5, 2.5);
            x += 10 + 6;
        };
        const auto words = [&](const QString& text, const QFont& with, const QColor& color, double most) {
            const QString shown = shapedElided(with, text, most);
            painter.setFont(with);
            painter.setPen(color);
            const double advance = shapedAdvance(with, shown);
            drawShaped(painter, QRectF(x, 0, advance + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
            x += advance + 6;
        };
        const auto& times = m_owner.m_model.today().timePerApp;
        // Names share what the times and icons leave of the row.
        const double room = std::max(60.0, (width() - 4 * chipGap) / double(std::max<std::size_t>(1, m_owner.m_top.size() + 1)) - 90);
        for (const std::string& app : m_owner.m_top) {
            swatch(m_owner.colorOf(app));
            paintAppIcon(painter, QRectF(x, middle - 7, 14, 14), app, m_owner.m_icons, palette());
            x += 14 + 6;
            words(m_owner.m_model.name(app), font, primaryColor(palette()), room);
            const auto time = times.find(app);
            words(duration(time != times.end() ? time->second : 0), figures, secondaryColor(palette()), 200);
            x += chipGap - 6;
        }
        if (m_owner.m_rest > 0) {
            QColor other = primaryColor(palette(), 0.28);
            swatch(other);
            words(QStringLiteral("Other"), font, primaryColor(palette()), room);
            words(duration(m_owner.m_rest), figures, secondaryColor(palette()), 200);
        }
    }

private:
    DayTimeline& m_owner;
};

DayTimeline::DayTimeline(OverviewModel& model, AppIcons* icons, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_icons(icons)
    , m_text(std::make_unique<DateText>())
    , m_heading(new HeaderButton(QStringLiteral("Timeline"), QStringLiteral("Today"), this))
    , m_card(new QWidget(this))
    , m_empty(new QLabel(QStringLiteral("Nothing recorded yet today"), m_card))
    , m_chart(new Chart(*this))
    , m_legend(new Legend(*this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_heading);
    column->addWidget(m_card);
    auto* inside = new QVBoxLayout(m_card);
    inside->setContentsMargins(18, 18, 18, 18);
    inside->setSpacing(14);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFixedHeight(60);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_empty->setFont(pageFont(13));
    QPalette quiet = m_empty->palette();
    quiet.setColor(QPalette::WindowText, secondaryColor(palette()));
    m_empty->setPalette(quiet);
    m_chart->setParent(m_card);
    m_legend->setParent(m_card);
    inside->addWidget(m_empty);
    inside->addWidget(m_chart);
    inside->addWidget(m_legend);
    m_card->installEventFilter(this);
    setAccessibleName(QStringLiteral("Timeline"));

    connect(m_heading, &QAbstractButton::clicked, this, &DayTimeline::opened);
    connect(&model, &OverviewModel::todayChanged, this, &DayTimeline::rebuild);
    connect(&model, &OverviewModel::errorChanged, this, &DayTimeline::rebuild);
    connect(&m_hover, &ChartStateSignals::changed, this, [this] {
        m_chart->update();
        syncTooltip();
    });
    if (icons)
        connect(icons, &AppIcons::changed, m_legend, qOverload<>(&QWidget::update));
    rebuild();
}

DayTimeline::~DayTimeline()
{
    delete m_tooltip.data();
}

QWidget* DayTimeline::chart() const
{
    return m_chart;
}

const std::vector<DayBlock>& DayTimeline::blocks() const
{
    return m_model.blocks();
}

QColor DayTimeline::colorOf(std::string_view app) const
{
    for (std::size_t i = 0; i < m_top.size() && i < timelineColors; ++i)
        if (m_top[i] == app)
            return timelineColor(i, isDark(palette()));
    return primaryColor(palette(), 0.28);
}

void DayTimeline::rebuild()
{
    const auto& times = m_model.today().timePerApp;
    m_top = topKeys(times, timelineColors);
    m_rest = 0;
    for (const auto& [app, ms] : times)
        if (std::find(m_top.begin(), m_top.end(), app) == m_top.end())
            m_rest += ms;
    const bool empty = blocks().empty();
    m_empty->setText(m_model.placeholder().value_or(QStringLiteral("Nothing recorded yet today")));
    m_empty->setVisible(empty);
    m_chart->setVisible(!empty);
    m_legend->setVisible(!empty);
    QStringList spoken;
    for (const std::string& app : m_top) {
        const auto time = times.find(app);
        spoken << m_model.name(app) + QStringLiteral(" ") + duration(time != times.end() ? time->second : 0);
    }
    if (m_rest > 0)
        spoken << QStringLiteral("Other ") + duration(m_rest);
    m_chart->setAccessibleDescription(spoken.join(QStringLiteral(", ")));
    m_hover.setValue(std::nullopt);
    m_chart->update();
    m_legend->update();
    m_card->update();
}

bool DayTimeline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card && event->type() == QEvent::Paint) {
        QPainter painter(m_card);
        paintSurface(painter, QRectF(m_card->rect()), palette());
    }
    return QWidget::eventFilter(watched, event);
}

void DayTimeline::syncTooltip()
{
    const auto& hovered = m_hover.value();
    if (!hovered) {
        if (m_tooltip)
            m_tooltip->hide();
        return;
    }
    QWidget* host = window();
    if (!m_tooltip)
        m_tooltip = new Tooltip(host);
    m_tooltip->setLines(blockTooltip(hovered->block, [this](std::string_view app) { return m_model.name(app); }, *m_text));
    const QPointF centre(timelineLabelCentre(hovered->x, m_chart->width()), -34);
    m_tooltip->centreCardAt(m_chart->mapTo(host, m_chart->fromBand(centre)));
    m_tooltip->show();
    m_tooltip->raise();
}

} // namespace tessellon::stats

#include "moc_DayTimeline.cpp"
