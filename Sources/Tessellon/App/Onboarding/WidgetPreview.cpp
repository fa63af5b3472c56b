// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/WidgetPreview.h"

#include "Tessellon/App/Settings/Wallpaper.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QGraphicsColorizeEffect>
#include <QGraphicsOpacityEffect>

namespace tessellon::app {

WidgetPreview::WidgetPreview(DesktopPicture& desktop, ImageStore& images, const GlyphWidths& widths, double zoom,
                             double menuBarHeight, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<IslandModel>(nullptr, widths))
{
    m_model->pillOnly = true;
    m_model->setMenuBarHeight(menuBarHeight);
    m_wallpaper = new Wallpaper(desktop, zoom, this);
    m_view = new IslandView(*m_model, images, this);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_wallpaper->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

WidgetPreview::~WidgetPreview()
{
    // The view reads the model while it goes.
    delete m_view;
}

void WidgetPreview::show(widgets::WidgetController& controller, const std::optional<std::string>& id)
{
    const auto& loaded = controller.runtime().widgets();
    const auto found = id ? loaded.find(*id) : loaded.end();
    if (found == loaded.end())
        return;
    const auto& spec = found->second.spec;
    const bool listed = spec.preview && spec.preview->states && !spec.preview->states->empty();
    auto content = controller.runtime().previewContent(*id, listed ? spec.preview->states->front() : spec.initial);
    const IslandContent* shown = m_model->content();
    if (content ? shown && *shown == *content : !shown)
        return;
    m_model->setContent(std::move(content));
}

void WidgetPreview::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    if (muted) {
        auto* grey = new QGraphicsColorizeEffect(m_view);
        grey->setColor(QColor(128, 128, 128));
        grey->setStrength(1.0);
        m_view->setGraphicsEffect(grey);
        auto* faint = new QGraphicsOpacityEffect(m_wallpaper);
        faint->setOpacity(0.5);
        m_wallpaper->setGraphicsEffect(faint);
    } else {
        m_view->setGraphicsEffect(nullptr);
        m_wallpaper->setGraphicsEffect(nullptr);
    }
    update();
}

void WidgetPreview::setTopCornerRadius(double radius)
{
    m_wallpaper->setTopCornerRadius(radius);
}

void WidgetPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_wallpaper->setGeometry(rect());
    m_view->setGeometry(rect());
}

} // namespace tessellon::app

#include "moc_WidgetPreview.cpp"
