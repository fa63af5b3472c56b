// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/FallbackStep.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Onboarding/OnboardingPieces.h"
#include "Tessellon/App/Onboarding/WidgetPreview.h"
#include "Tessellon/App/Settings/Wallpaper.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr int previewHeight = 64;
constexpr int nameRowHeight = 38;
constexpr double radius = 14;

// The chosen tile's border, over the picture.
class Border : public QWidget {
public:
    explicit Border(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool on = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!on)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = systemBlue();
        border.setAlphaF(0.8f);
        painter.setPen(QPen(border, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    }
};

// The "Nothing" tile's picture: the desktop with a dark "Empty" capsule in the middle.
class EmptyPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = systemFont(11, QFont::Medium);
        const QString text = QStringLiteral("Empty");
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 20, metrics.height() + 8);
        const QRectF box((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8f));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
};

} // namespace

FallbackTile::FallbackTile(widgets::WidgetController& widgets, std::optional<std::string> id, const QString& name,
                           DesktopPicture& desktop, ImageStore& images, const GlyphWidths& widths, QWidget* parent)
    : QAbstractButton(parent)
    , m_widgets(widgets)
    , m_id(std::move(id))
{
    setText(name);
    setAccessibleName(name);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_id) {
        m_preview = new WidgetPreview(desktop, images, widths, 2.5, 16, this);
        m_preview->setTopCornerRadius(radius);
    } else {
        auto* backdrop = new Wallpaper(desktop, 2.5, this);
        backdrop->setTopCornerRadius(radius);
        backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
        backdrop->setObjectName(QStringLiteral("backdrop"));
        auto* empty = new EmptyPicture(this);
        empty->setAttribute(Qt::WA_TransparentForMouseEvents);
        empty->setObjectName(QStringLiteral("empty"));
    }
    m_border = new Border(this);
}

QSize FallbackTile::sizeHint() const
{
    return {200, previewHeight + nameRowHeight};
}

void FallbackTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    // A screen reader keeps what it read until it hears of a change.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    static_cast<Border*>(m_border)->on = selected;
    m_border->update();
    update();
}

void FallbackTile::showPreview()
{
    if (m_preview)
        m_preview->show(m_widgets, m_id);
}

void FallbackTile::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    showPreview();
}

void FallbackTile::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FallbackTile::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FallbackTile::paintEvent(QPaintEvent*)
{
    const QRect top(0, 0, width(), previewHeight);
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != m_border && widget->geometry() != top)
            widget->setGeometry(top);
    if (m_border->geometry() != rect())
        m_border->setGeometry(rect());
    m_border->raise();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(outline);
    QColor fill = m_selected ? systemBlue() : primaryColor(this, m_hover ? 0.08 : 0.05);
    if (m_selected)
        fill.setAlphaF(0.12f);
    painter.fillRect(QRectF(0, previewHeight, width(), height() - previewHeight), fill);
    painter.setClipping(false);

    const QRectF nameRow(12, previewHeight, width() - 24, height() - previewHeight);
    painter.setFont(systemFont(13, QFont::DemiBold));
    painter.setPen(primaryColor(this));
    const QRectF textBox = m_selected ? nameRow.adjusted(0, 0, -22, 0) : nameRow;
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, textBox.width()));
    if (m_selected) {
        paintSymbol(painter, QRectF(nameRow.right() - 16, nameRow.center().y() - 8, 16, 16),
            QStringLiteral("checkmark.circle.fill"), systemBlue());
    }
}

FallbackStep::FallbackStep(widgets::WidgetController& widgets, DesktopPicture& desktop, ImageStore& images,
                           const GlyphWidths& widths, QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
    , m_desktop(desktop)
    , m_images(images)
    , m_widths(widths)
{
    m_grid = tileStep(this, QStringLiteral("Pick your ambient widget"),
        QStringLiteral("When nothing else is up, this one fills the island."));

    connect(&m_widgets, &widgets::WidgetController::willChange, this, &FallbackStep::rebuild, Qt::QueuedConnection);
    // A reload changes which widgets are offered.
    connect(&m_widgets.runtime(), &widgets::WidgetRuntime::reloaded, this, &FallbackStep::rebuild, Qt::QueuedConnection);
    rebuild();
}

void FallbackStep::rebuild()
{
    struct Choice {
        std::optional<std::string> id;
        QString name;
    };
    std::vector<Choice> choices;
    for (const auto& row : m_widgets.fallbackChoices())
        choices.push_back({row.id, QString::fromStdString(row.name)});
    choices.push_back({std::nullopt, QStringLiteral("Nothing")});

    while (QLayoutItem* item = m_grid->takeAt(0))
        delete item;
    std::map<std::string, FallbackTile*> kept;
    m_order.clear();
    const auto chosen = m_widgets.fallbackID();
    QWidget* parent = m_grid->parentWidget();
    for (const Choice& choice : choices) {
        const std::string key = choice.id.value_or(nothingKey);
        FallbackTile* tile = nullptr;
        if (auto found = m_tiles.find(key); found != m_tiles.end()) {
            tile = found->second;
            m_tiles.erase(found);
        } else {
            tile = new FallbackTile(m_widgets, choice.id, choice.name, m_desktop, m_images, m_widths, parent);
            const auto id = choice.id;
            connect(tile, &FallbackTile::clicked, this, [this, id] { m_widgets.setFallbackID(id); });
        }
        tile->setText(choice.name);
        tile->setSelected(chosen == choice.id);
        const int index = int(m_order.size());
        m_grid->addWidget(tile, index / 2, index % 2);
        m_order.push_back(tile);
        kept.emplace(key, tile);
    }
    for (auto& [key, tile] : m_tiles) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles = std::move(kept);
}

} // namespace tessellon::app

#include "moc_FallbackStep.cpp"
