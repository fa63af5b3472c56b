// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DetailFrame.h"

#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/DetailFigures.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Stats/StatsModel.h"
#include "Tessellon/Widgets/Island/PaintBands.h"
#include "TessellonCore/CalendarDays.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessellon::stats {

namespace {

// The back link: a chevron and "Activity" in the secondary colour, no border, no background. The
// button is its label padded by `reach` on every side, so the padding takes clicks too; the layout
// sees only the label (BackLinkItem), so nothing around it moves.
class BackLink : public QAbstractButton {
public:
    explicit BackLink(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Activity"));
        setAccessibleName(QStringLiteral("Back to Activity"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize labelSize() const
    {
        // Measured once per font: the column's layout asks for it many times.
        if (!m_labelSize) {
            const QFontMetricsF metrics(pageFont(13, QFont::Medium));
            m_labelSize = QSize(int(std::ceil(symbol + gap + metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())));
        }
        return *m_labelSize;
    }
    QSize sizeHint() const override { return labelSize() + QSize(2 * reach, 2 * reach); }

    static constexpr int reach = 4;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = isDown() ? primaryColor(palette()) : secondaryColor(palette());
        const QRectF label = QRectF(rect()).adjusted(reach, reach, -reach, -reach);
        paintSymbol(painter, QRectF(label.left(), label.top() + (label.height() - symbol) / 2.0, symbol, symbol),
            QStringLiteral("chevron.left"), color);
        painter.setFont(pageFont(13, QFont::Medium));
        painter.setPen(color);
        painter.drawText(label.adjusted(symbol + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(blueTint(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
            m_labelSize.reset();
            updateGeometry();
        }
        QAbstractButton::changeEvent(event);
    }

private:
    static constexpr double symbol = 11;
    static constexpr double gap = 4;
    mutable std::optional<QSize> m_labelSize;
};

// The back link's place in the column: the label's size, the button laid `reach` beyond it on
// every side.
class BackLinkItem : public QWidgetItem {
public:
    explicit BackLinkItem(BackLink* link)
        : QWidgetItem(link)
        , m_link(link)
    {
    }

    QSize sizeHint() const override { return isEmpty() ? QSize() : m_link->labelSize(); }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    QRect geometry() const override
    {
        const int reach = BackLink::reach;
        return m_link->geometry().adjusted(reach, reach, -reach, -reach);
    }
    void setGeometry(const QRect& room) override
    {
        if (isEmpty())
            return;
        const QSize size = m_link->labelSize();
        const int reach = BackLink::reach;
        // Left and vertically centred in the room the layout gives.
        const QRect label(QPoint(room.left(), room.top() + (room.height() - size.height()) / 2), size);
        m_link->setGeometry(label.adjusted(-reach, -reach, reach, reach));
    }

private:
    BackLink* m_link;
};

// A default-style button showing a symbol in the text colour of its palette, dimmed while disabled.
class SymbolButton : public QPushButton {
public:
    SymbolButton(QString symbol, const QString& name, QWidget* parent)
        : QPushButton(parent)
        , m_symbol(std::move(symbol))
    {
        setAccessibleName(name);
        setToolTip(name);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {32, QPushButton::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = isEnabled() ? primaryColor(palette()) : primaryColor(palette(), 0.3);
        const QRectF box(width() / 2.0 - 6, height() / 2.0 - 6, 12, 12);
        paintSymbol(painter, box, m_symbol, colour);
    }

private:
    QString m_symbol;
};

} // namespace

SecondaryText::SecondaryText(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(pageFont(13));
    recolour();
}

void SecondaryText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        recolour();
}

void SecondaryText::recolour()
{
    if (m_recolouring)
        return;
    m_recolouring = true;
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, secondaryColor(base));
    setPalette(colours);
    m_recolouring = false;
}

DayStepper::DayStepper(StatsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_text(std::make_unique<DateText>())
    , m_spinner(new Spinner(16, QStringLiteral("Loading"), this))
    , m_back(new SymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Previous day"), this))
    , m_label(new QLabel(this))
    , m_forward(new SymbolButton(QStringLiteral("chevron.right"), QStringLiteral("Next day"), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    m_label->setFont(figureFont(13, QFont::Medium));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumWidth(96);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addWidget(m_forward, 0, Qt::AlignVCenter);

    connect(m_back, &QAbstractButton::clicked, this, [this] { shift(-1); });
    connect(m_forward, &QAbstractButton::clicked, this, [this] { shift(1); });
    connect(&model, &StatsModel::dayChanged, this, &DayStepper::refresh);
    connect(&model, &StatsModel::loadingChanged, this, &DayStepper::refresh);
    refresh();
}

DayStepper::~DayStepper() = default;

void DayStepper::shift(int days)
{
    if (!m_model)
        return;
    const core::CalendarDays calendar;
    // Setting the day reloads the model; a newer step supersedes this load.
    m_model->setDay(steppedDay(m_model->day(), days, m_model->now(), calendar));
}

void DayStepper::refresh()
{
    if (!m_model)
        return;
    const core::CalendarDays calendar;
    const std::int64_t now = m_model->now();
    const QString label = stepperLabel(m_model->day(), now, calendar, *m_text);
    m_label->setText(label);
    m_label->setAccessibleName(label);
    m_forward->setEnabled(!calendar.sameDay(m_model->day(), now));
    m_spinner->setVisible(m_model->loading());
}

Section::Section(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pageFont(13, QFont::DemiBold));
    column->addWidget(m_title);

    // The panel paints the surface behind the items.
    class Panel : public QWidget {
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
    auto* panel = new Panel(this);
    panel->setAccessibleName(title);
    m_items = new QVBoxLayout(panel);
    m_items->setContentsMargins(padding, padding, padding, padding);
    m_items->setSpacing(12);
    // Items take the full width and stand at the top of a taller panel.
    m_items->addStretch(1);
    column->addWidget(panel, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Section::add(QWidget* item)
{
    m_items->insertWidget(m_items->count() - 1, item);
}

DetailPage::DetailPage(const QString& title, std::optional<QString> subtitle, QWidget* parent, PageBuild build)
    : QScrollArea(parent)
    , m_column(new PageColumn)
    , m_items(new QVBoxLayout(m_column))
    , m_backLink(new BackLink(m_column))
    , m_title(new QLabel(title, m_column))
    , m_subtitle(new SecondaryText(QString(), m_column))
    , m_titleRow(new QHBoxLayout)
    , m_steps(new PageSteps(*this, build))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setStyle(app::bandedScrollBarStyle());
    // The page is no stop of its own, nothing being drawn for it: Tab goes to its first control,
    // and the page scrolls to whichever control has the focus.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    viewport()->setAutoFillBackground(false);
    m_column->setMaximumWidth(maxWidth);
    m_items->setContentsMargins(32, 34, 32, 32);
    m_items->setSpacing(20);
    // A short window scrolls rather than squeezing the items.
    m_items->setSizeConstraint(QLayout::SetMinimumSize);

    connect(m_backLink, &QAbstractButton::clicked, this, &DetailPage::back);
    m_items->addItem(new BackLinkItem(static_cast<BackLink*>(m_backLink)));

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pageFont(26, QFont::DemiBold));
    m_title->setAccessibleName(title);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);
    m_titleRow->addLayout(heading);
    m_titleRow->addStretch(1);
    m_items->addLayout(m_titleRow);
    setSubtitle(std::move(subtitle));
    // Items go in above this: a tall window leaves its room at the bottom.
    m_items->addStretch(1);

    m_paintHold.setSingleShot(true);
    m_paintHold.setInterval(0);
    connect(&m_paintHold, &QTimer::timeout, this, [this] {
        // A timer started while the loop hands out posted events fires in the same turn; one
        // started now fires in the next. Work prepared waits for that one.
        if (std::exchange(m_paintHoldFresh, false) || prepareHeldPaint()) {
            m_paintHold.start();
            return;
        }
        // New figures bring glyphs, icons and shapes not drawn before: drawn ahead off screen,
        // the paint that shows them finds them drawn.
        if (m_repaintAhead.step(*this)) {
            m_paintHold.start();
            return;
        }
        setUpdatesEnabled(true);
    });
    whenPagesPrepared(*this, [this, build] {
        if (build == PageBuild::whole) {
            m_steps->run({[this] { putColumnIn(); }});
            return;
        }
        // The first step runs in the constructor, before the page hands in its items.
        m_steps->run({[] {}, [this] {
            if (m_build)
                std::exchange(m_build, {})();
        }, [this] { putColumnIn(); }});
    });
}

DetailPage::~DetailPage()
{
    // Not yet the scroll area's when the page goes before it was built.
    if (widget() != m_column)
        delete m_column;
}

void DetailPage::buildWhenPrepared(std::function<void()> build)
{
    if (widget())
        build();
    else
        m_build = std::move(build);
}

void DetailPage::putColumnIn()
{
    if (m_build)
        std::exchange(m_build, {})();
    setWidget(m_column);
    // The column fills its background itself (the scroll area turns the filling on).
    m_column->setAutoFillBackground(false);
    updateGeometry();
    // Built after it came on screen: laid out in this turn, painted a turn later, as new figures.
    if (isVisible())
        holdPaint();
}

QSize DetailPage::sizeHint() const
{
    return widget() ? QScrollArea::sizeHint() : QSize();
}

void DetailPage::holdPaint()
{
    setUpdatesEnabled(false);
    m_column->seeThroughUntilPainted();
    m_paintHoldFresh = true;
    m_repaintAhead.restart();
    m_paintHold.start();
}

void DetailPage::paintFiguresNextTurn(StatsModel& model)
{
    connect(&model, &StatsModel::figuresChanged, this, [this] {
        if (isVisible())
            holdPaint();
    });
}

void DetailPage::setSubtitle(std::optional<QString> subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setAccessibleName(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

void DetailPage::setTrailing(QWidget* trailing)
{
    // Before the stepper, after the flexible space.
    m_titleRow->insertWidget(2, trailing, 0, Qt::AlignVCenter);
}

void DetailPage::setStepper(StatsModel* model)
{
    if (m_stepper && model && &m_stepper->model() == model)
        return;
    delete m_stepper.data();
    if (!model)
        return;
    m_stepper = new DayStepper(*model, m_column);
    m_titleRow->addWidget(m_stepper, 0, Qt::AlignVCenter);
}

void DetailPage::showErrorsOf(StatsModel& model)
{
    auto* holder = new QWidget(m_column);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    holder->hide();
    // Right below the title row.
    m_items->insertWidget(2, holder);
    const auto refresh = [holder, &model] {
        while (QLayoutItem* item = holder->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        holder->setVisible(model.error().has_value());
        if (!model.error())
            return;
        auto* notice = new Notice(QStringLiteral("exclamationmark.triangle.fill"), orangeTint(), unreadableActivityText(*model.error()),
            QStringLiteral("Try Again"), true, false, holder);
        QObject::connect(notice, &Notice::performed, &model, &StatsModel::reload);
        holder->layout()->addWidget(notice);
    };
    connect(&model, &StatsModel::errorChanged, holder, refresh);
    refresh();
}

void DetailPage::addItem(QWidget* item)
{
    m_items->insertWidget(m_items->count() - 1, item);
}

void DetailPage::addRow(QBoxLayout* row)
{
    m_items->insertLayout(m_items->count() - 1, row);
}

std::optional<QString> pendingFigure(const StatsModel& model)
{
    if (model.hasFigures())
        return std::nullopt;
    return pendingFigureText(model.error().has_value());
}

QHBoxLayout* tileRow(std::initializer_list<QWidget*> tiles)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    for (QWidget* tile : tiles)
        row->addWidget(tile, 1, Qt::AlignVCenter);
    return row;
}

} // namespace tessellon::stats

#include "moc_DetailFrame.cpp"
