// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/IdeaTile.h"

#include "Tessellon/App/Ideas/IdeaPreview.h"
#include "Tessellon/App/Ideas/NotForMe.h"
#include "Tessellon/App/Ideas/NotForMePopover.h"
#include "Tessellon/App/Ideas/StatusBadge.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/ClampedLabel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/Wallpaper.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr double tileRadius = 14;

// The light bulb in a small black capsule, where a usable sketch is missing.
class BulbPlaceholder : public QWidget {
public:
    explicit BulbPlaceholder(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("No sketch"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule(QPointF(width() / 2.0 - 28, height() / 2.0 - 16), QSizeF(56, 32));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(capsule, 16, 16);
        paintSymbol(painter, QRectF(capsule.center() - QPointF(9, 9), QSizeF(18, 18)), QStringLiteral("lightbulb.fill"),
                    tintColor(Tint::yellow));
    }
};

} // namespace

IdeaTile::IdeaTile(AppModel& app, widgets::WidgetController& widgets, SuggestionsModel& model, spec::Idea idea,
                   std::string run, const WidgetCard::Parts& parts, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_widgets(widgets)
    , m_model(model)
    , m_idea(std::move(idea))
    , m_run(std::move(run))
    , m_preview(std::make_unique<IslandModel>(nullptr, parts.widths))
    , m_column(new QWidget(this))
    , m_wallpaper(new Wallpaper(parts.picture, 2.5, m_column))
    , m_view(new IslandView(*m_preview, parts.images, m_column))
    , m_placeholder(new BulbPlaceholder(m_column))
    , m_title(textLabel(QString(), systemFont(15, QFont::DemiBold), primaryColor(this), this, false))
    , m_titleRow(new QWidget(this))
    , m_does(new ClampedLabel(QString(), 2, this))
    , m_saw(new ClampedLabel(QString(), 2, this))
    , m_primary(new TessButton(QString(), this))
    , m_notForMe(new TessButton(QStringLiteral("Not for Me"), this))
{
    m_preview->pillOnly = true;
    m_preview->setMenuBarHeight(16);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_column->setFixedWidth(previewWidth);
    setMinimumHeight(minimumHeight);
    setAttribute(Qt::WA_StyledBackground, false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_column);
    m_column->installEventFilter(this);

    auto* details = new QVBoxLayout;
    details->setContentsMargins(16, 16, 16, 16);
    details->setSpacing(8);
    auto* titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    titleLayout->addWidget(m_title);
    titleLayout->addStretch(1);
    details->addWidget(m_titleRow);
    m_does->setFont(systemFont(13));
    m_saw->setFont(systemFont(12));
    QPalette secondary = m_saw->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(this));
    m_saw->setPalette(secondary);
    details->addWidget(m_does);
    details->addWidget(m_saw);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    m_primary->setProminent(true);
    buttons->addWidget(m_primary);
    buttons->addWidget(m_notForMe);
    buttons->addStretch(1);
    details->addLayout(buttons);
    details->addStretch(1);
    row->addLayout(details, 1);

    m_notForMe->setAccessibleName(QStringLiteral("Not for Me"));
    connect(m_primary, &QAbstractButton::clicked, this, &IdeaTile::openDraft);
    connect(m_notForMe, &QAbstractButton::clicked, this, &IdeaTile::startDismissing);
    refresh();
}

IdeaTile::~IdeaTile()
{
    delete m_popover.data();
}

QString IdeaTile::primaryTitle(const spec::Idea& idea)
{
    return idea.draft ? QStringLiteral("Open Draft") : QStringLiteral("Draft It");
}

void IdeaTile::setIdea(spec::Idea idea)
{
    if (idea == m_idea)
        return;
    m_idea = std::move(idea);
    refresh();
}

NotForMePopover* IdeaTile::popover() const
{
    return m_dismissing ? m_popover.data() : nullptr;
}

void IdeaTile::refresh()
{
    const QString name = QString::fromStdString(m_idea.name);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(name, Qt::ElideRight, 480));
    m_title->setToolTip(name);
    m_title->setAccessibleName(name);
    setAccessibleName(name);
    delete m_badge;
    m_badge = nullptr;
    if (m_idea.draft) {
        m_badge = new StatusBadge(m_idea, m_titleRow);
        static_cast<QHBoxLayout*>(m_titleRow->layout())->insertWidget(1, m_badge, 0, Qt::AlignVCenter);
    }
    m_does->setFullText(QString::fromStdString(m_idea.does));
    m_saw->setFullText(QString::fromStdString(m_idea.saw));
    m_primary->setText(primaryTitle(m_idea));
    m_primary->setAccessibleName(m_primary->text() + QStringLiteral(": ") + name);

    std::optional<spec::WidgetSpec> sketch;
    try {
        sketch = m_idea.checkedPreview();
    } catch (const std::exception&) {
        // A sketch that isn't a valid compact look shows the light bulb; the user isn't told.
    }
    m_view->setVisible(sketch.has_value());
    m_placeholder->setVisible(!sketch);
}

void IdeaTile::showPreview()
{
    std::optional<spec::WidgetSpec> sketch;
    try {
        sketch = m_idea.checkedPreview();
    } catch (const std::exception&) {
        return;
    }
    if (!sketch)
        return;
    const auto folder = m_model.store().folder() / m_run;
    auto content = IdeaPreview::render(m_widgets.runtime(), *sketch, folder, sketch->initial);
    const IslandContent* shown = m_preview->content();
    const bool same = content ? shown && *shown == *content : !shown;
    if (!same)
        m_preview->setContent(std::move(content));
}

void IdeaTile::openDraft()
{
    m_app.setOpenDraft(AppModel::Draft{QString::fromStdString(m_run), QString::fromStdString(m_idea.id)});
    m_app.setPage(AppModel::Page::draft);
}

void IdeaTile::startDismissing()
{
    if (!m_popover) {
        m_popover = new NotForMePopover(m_reason, [this] { dismiss(); }, this);
        connect(m_popover, &NotForMePopover::closed, this, [this] { m_dismissing = false; });
    }
    m_dismissing = true;
    m_popover->form()->setProblem(std::nullopt);
    m_popover->open(m_notForMe);
}

void IdeaTile::dismiss()
{
    // Once recorded the idea is no longer open: the section drops this tile and its popover.
    m_model.dismiss(m_idea, m_run, m_reason.value().toStdString(), this, [this](std::optional<std::string> failure) {
        if (failure && m_popover)
            m_popover->form()->setProblem(QStringLiteral("Couldn't dismiss it: ") + QString::fromStdString(*failure));
    });
}

void IdeaTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), tileRadius, tileRadius);
    QColor fill = tintColor(Tint::yellow);
    fill.setAlphaF(0.1f);
    painter.fillPath(outline, fill);
}

void IdeaTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showPreview();
}

bool IdeaTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_column && event->type() == QEvent::Resize)
        fitColumn();
    return QWidget::eventFilter(watched, event);
}

void IdeaTile::fitColumn()
{
    const QRect area(QPoint(0, 0), m_column->size());
    m_wallpaper->setGeometry(area);
    m_view->setGeometry(area);
    m_placeholder->setGeometry(area);
    // The preview column is clipped to the tile's rounded left side.
    QPainterPath left;
    left.addRoundedRect(QRectF(0, 0, m_column->width() + 2 * tileRadius, m_column->height()), tileRadius, tileRadius);
    m_column->setMask(QRegion(left.toFillPolygon().toPolygon()));
}

} // namespace tessellon::app

#include "moc_IdeaTile.cpp"
