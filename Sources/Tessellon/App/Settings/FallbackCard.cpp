// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/FallbackCard.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/Wallpaper.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/IslandView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr double cardRadius = 14;

// The menu bar's strip and the notes over the desktop, under the island.
class PreviewOverlay : public QWidget {
public:
    PreviewOverlay(const IslandModel& preview, QWidget* parent)
        : QWidget(parent)
        , m_preview(preview)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    enum class Note { none, emptyIsland, hoverHint };
    void setNote(Note note)
    {
        if (note == m_note)
            return;
        m_note = note;
        update();
    }
    Note note() const { return m_note; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(Wallpaper::outline(size(), cardRadius));
        painter.fillRect(QRectF(0, 0, width(), m_preview.menuBarHeight()), QColor(0, 0, 0, 64));
        if (m_note == Note::emptyIsland)
            capsule(painter, QStringLiteral("The island stays empty"), systemFont(12, QFont::Medium), 10, 4, 0.35, 44);
        else if (m_note == Note::hoverHint)
            capsule(painter, QStringLiteral("Opens on hover"), systemFont(10, QFont::Medium), 8, 3, 0.4, 52);
    }

private:
    void capsule(QPainter& painter, const QString& text, const QFont& font, double padX, double padY, double opacity, double top)
    {
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
        const QRectF box((width() - size.width()) / 2, top, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity)));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    }

    const IslandModel& m_preview;
    Note m_note = Note::none;
};

// Its children fill it, back to front.
class PreviewBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(rect());
    }
};

} // namespace

FallbackCard::FallbackCard(widgets::WidgetController& widgets, IslandModel& island, DesktopPicture& picture, ImageStore& images,
                           const GlyphWidths& widths, platform::Defaults* defaults, QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
    , m_island(island)
    , m_preview(std::make_unique<IslandModel>(defaults, widths))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_box = new PreviewBox(this);
    m_box->setFixedHeight(previewHeight);
    m_box->setMinimumWidth(0);
    m_box->setAccessibleName(QStringLiteral("Preview of the island"));
    m_wallpaper = new Wallpaper(picture, 2.0, m_box);
    m_wallpaper->setTopCornerRadius(cardRadius);
    m_overlay = new PreviewOverlay(*m_preview, m_box);
    m_view = new IslandView(*m_preview, images, m_box);
    // The preview never reacts to the pointer, so it never opens.
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_box);

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 16, 16, 16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainTextLabel(QStringLiteral("When nothing else shows"), systemFont(13, QFont::DemiBold), std::nullopt, row));
    texts->addWidget(textLabel(QStringLiteral("Anything that shows up or that you open goes in front of it."), systemFont(12),
        secondaryColor(row), row));
    rowLayout->addLayout(texts, 1);
    rowLayout->addSpacing(16);
    m_menu = new Menu([this] { return m_widgets.fallbackID(); },
        [this](const std::optional<std::string>& id) { m_widgets.setFallbackID(id); }, {}, true, row);
    m_menu->setAccessibleName(QStringLiteral("When nothing else shows"));
    rowLayout->addWidget(m_menu, 0, Qt::AlignVCenter);
    layout->addWidget(row);

    m_preview->setPrefersPill(m_island.prefersPill());
    connect(&m_island, &IslandModel::prefersPillChanged, this, [this] {
        if (m_preview->prefersPill() != m_island.prefersPill())
            m_preview->setPrefersPill(m_island.prefersPill());
    });
    // The controller announces before it changes: read it once the change is made.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &FallbackCard::evaluate, Qt::QueuedConnection);
    evaluate();
}

FallbackCard::~FallbackCard() = default;

void FallbackCard::evaluate()
{
    std::vector<Menu::Option> options{{QStringLiteral("Nothing"), std::nullopt}};
    for (const auto& choice : m_widgets.fallbackChoices())
        options.push_back({QString::fromStdString(choice.name), choice.id});
    m_menu->setOptions(std::move(options));
    showPreview();
}

void FallbackCard::showPreview()
{
    const auto id = m_widgets.fallbackID();
    const auto& loaded = m_widgets.runtime().widgets();
    const auto found = id ? loaded.find(*id) : loaded.end();
    std::optional<IslandContent> content;
    if (found != loaded.end()) {
        const auto& spec = found->second.spec;
        const bool listed = spec.preview && spec.preview->states && !spec.preview->states->empty();
        content = m_widgets.runtime().previewContent(*id, listed ? spec.preview->states->front() : spec.initial);
    }
    const IslandContent* shown = m_preview->content();
    const bool same = content ? shown && *shown == *content : !shown;
    if (!same)
        m_preview->setContent(std::move(content)); // the model emits contentSet()

    const IslandContent* now = m_preview->content();
    const bool compact = now && (now->rendered.leading || now->rendered.trailing);
    auto* overlay = static_cast<PreviewOverlay*>(m_overlay);
    m_view->setVisible(id.has_value());
    overlay->setNote(!id ? PreviewOverlay::Note::emptyIsland : compact ? PreviewOverlay::Note::none : PreviewOverlay::Note::hoverHint);
}

bool FallbackCard::showsEmptyIsland() const
{
    return static_cast<PreviewOverlay*>(m_overlay)->note() == PreviewOverlay::Note::emptyIsland;
}

bool FallbackCard::showsHoverHint() const
{
    return static_cast<PreviewOverlay*>(m_overlay)->note() == PreviewOverlay::Note::hoverHint;
}

void FallbackCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColor(this, 0.05));
    painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
}

} // namespace tessellon::app

#include "moc_FallbackCard.cpp"
