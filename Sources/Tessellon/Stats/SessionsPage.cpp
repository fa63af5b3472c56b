// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/SessionsPage.h"

#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Stats/TimelineChart.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace tessellon::stats {

namespace {

constexpr double sessionTimeWidth = 64;
constexpr double sessionIconSide = 18;
constexpr double sessionNameWidth = 140;
constexpr double sessionGap = 10;

// Paints a row of "Every stretch": start, icon, name, detail, length; a divider above every row
// but the first.
class StretchDelegate : public QStyledItemDelegate {
public:
    StretchDelegate(StretchListModel& model, AppIcons* icons, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_icons(icons)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), StretchList::rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const StretchRow& row = m_model.row(index.row());
        const QRectF box(option.rect);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.row() > 0)
            paintDivider(*painter, box.left(), box.right(), box.top(), palette);
        const QColor secondary = secondaryColor(palette);
        const QFont& figures = m_figures;
        const QFont& text = m_text;
        const QFontMetricsF& figureMetrics = m_figureMetrics;
        double x = box.left();
        painter->setFont(figures);
        painter->setPen(secondary);
        drawShaped(*painter, QRectF(x, box.top(), sessionTimeWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, row.time);
        x += sessionTimeWidth + sessionGap;
        paintAppIcon(*painter, QRectF(x, box.center().y() - sessionIconSide / 2, sessionIconSide, sessionIconSide), row.app, m_icons, palette);
        x += sessionIconSide + sessionGap;
        painter->setFont(text);
        painter->setPen(primaryColor(palette));
        drawShaped(*painter, QRectF(x, box.top(), sessionNameWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, row.name, true);
        x += sessionNameWidth + sessionGap;
        const double lengthWidth = figureMetrics.horizontalAdvance(row.length) + 1;
        painter->setFont(figures);
        painter->setPen(secondary);
        drawShaped(*painter, QRectF(box.right() - lengthWidth, box.top(), lengthWidth, box.height()), Qt::AlignRight | Qt::AlignVCenter,
            row.length);
        const double detailWidth = std::max(0.0, box.right() - lengthWidth - sessionGap - x);
        painter->setFont(text);
        drawShaped(*painter, QRectF(x, box.top(), detailWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, row.detail, true);
        painter->restore();
    }

private:
    StretchListModel& m_model;
    QPointer<AppIcons> m_icons;
    // Made once: a screen of rows would otherwise make them for every row.
    QFont m_figures = figureFont(13);
    QFont m_text = pageFont(13);
    QFontMetricsF m_figureMetrics{m_figures};
};

} // namespace

StretchListModel::StretchListModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_text(std::make_unique<DateText>())
{
}

StretchListModel::~StretchListModel() = default;

void StretchListModel::setStretches(const std::vector<core::ActivitySpan>& spans, const std::vector<StretchAt>& stretches, AppName name)
{
    beginResetModel();
    m_spans = &spans;
    m_stretches = &stretches;
    m_name = std::move(name);
    m_rows.clear();
    m_rows.resize(stretches.size());
    endResetModel();
}

const StretchRow& StretchListModel::row(int index) const
{
    std::unique_ptr<StretchRow>& made = m_rows[std::size_t(index)];
    if (!made) {
        const StretchAt& at = (*m_stretches)[m_stretches->size() - 1 - std::size_t(index)];
        core::ActivitySpan stretch = (*m_spans)[at.first];
        stretch.end = at.end;
        made = std::make_unique<StretchRow>(stretchRow(stretch, m_name, *m_text));
    }
    return *made;
}

int StretchListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_stretches ? 0 : int(m_stretches->size());
}

QVariant StretchListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const StretchRow& shown = row(index.row());
        QStringList parts{shown.time, shown.name};
        if (!shown.detail.isEmpty())
            parts << shown.detail;
        parts << shown.length;
        return parts.join(QStringLiteral(", "));
    }
    return {};
}

StretchList::StretchList(StretchListModel& model, AppIcons* icons, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setModel(&model);
    setItemDelegate(new StretchDelegate(model, icons, this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::TabFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(QStringLiteral("Every stretch"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&model, &QAbstractItemModel::modelReset, this, &StretchList::fit);
    fit();
}

void StretchList::fit()
{
    setFixedHeight(m_model.rowCount() * rowHeight);
}

QSize StretchList::sizeHint() const
{
    return {400, m_model.rowCount() * rowHeight};
}

QSize StretchList::minimumSizeHint() const
{
    return {200, m_model.rowCount() * rowHeight};
}

SessionsPage::SessionsPage(StatsModel& day, AppIcons* icons, QWidget* parent, PageBuild build)
    : DetailPage(QStringLiteral("Sessions"), std::nullopt, parent, build)
    , m_day(day)
{
    buildWhenPrepared([this, icons = QPointer<AppIcons>(icons)] {
        // A day's stretches fill the turn they come in: rows, lanes and heights.
        paintFiguresNextTurn(m_day);
        setStepper(&m_day);
        for (int i = 0; i < 3; ++i)
            m_tiles.push_back(new Tile(QString(), QString(), column()));
        addRow(tileRow({m_tiles[0], m_tiles[1], m_tiles[2]}));

        auto* timeline = new Section(QStringLiteral("Timeline"), column());
        m_timeline = new TimelineChart(m_day, icons, timeline);
        timeline->add(m_timeline);
        addItem(timeline);

        auto* every = new Section(QStringLiteral("Every stretch"), column());
        m_empty = new SecondaryText(QStringLiteral("Nothing recorded"), every);
        every->add(m_empty);
        m_list = new StretchList(m_stretches, icons, every);
        every->add(m_list);
        addItem(every);

        if (icons)
            connect(icons, &AppIcons::changed, m_list->viewport(), qOverload<>(&QWidget::update));
        connect(&m_day, &StatsModel::figuresChanged, this, &SessionsPage::refresh);
        connect(&m_day, &StatsModel::errorChanged, this, &SessionsPage::refresh);
        showErrorsOf(m_day);
        refresh();
    });
}

SessionsPage::~SessionsPage() = default;

void SessionsPage::showEvent(QShowEvent* event)
{
    DetailPage::showEvent(event);
    m_day.reload();
}

bool SessionsPage::prepareHeldPaint()
{
    return m_timeline && m_timeline->prepare();
}

void SessionsPage::refresh()
{
    const auto figures = sessionTiles(m_day.stats());
    const auto pending = pendingFigure(m_day);
    for (std::size_t i = 0; i < m_tiles.size() && i < figures.size(); ++i)
        m_tiles[i]->setFigure(pending.value_or(figures[i].value), figures[i].label);
    const SessionLayout* layout = m_day.sessions();
    m_empty->setText(m_day.placeholder().value_or(QStringLiteral("Nothing recorded")));
    StatsModel* model = &m_day;
    static const std::vector<StretchAt> none;
    m_stretches.setStretches(m_day.spans(), layout ? layout->stretches : none, [model](std::string_view app) { return model->name(app); });
    m_empty->setVisible(m_stretches.rowCount() == 0);
    m_list->setVisible(m_stretches.rowCount() > 0);
}

} // namespace tessellon::stats

#include "moc_SessionsPage.cpp"
