// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Settings/ChoiceMenu.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class DesktopPicture;
class GlyphWidths;
class ImageStore;
class IslandModel;
class IslandView;
class Wallpaper;

// "When nothing else shows": the menu that picks the fallback widget (or none), under a live
// preview of the island drawn by the island's own view over a strip of the desktop picture. The
// preview has a model of its own, made with the card and never connected to the island window,
// the runtime or the keyboard; its content is replaced only when the rendering, the folder or
// the key differ. It follows the controller's changes on the next turn of the event loop (the
// controller announces before it changes) and the real island's style at once. Main thread only.
class FallbackCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewHeight = 120;
    using Menu = ChoiceMenu<std::optional<std::string>>;

    // `island` is the real island's model (its style is copied); `defaults` gives the preview
    // model its stored style. All must outlive the card.
    FallbackCard(widgets::WidgetController& widgets, IslandModel& island, DesktopPicture& picture, ImageStore& images,
                 const GlyphWidths& widths, platform::Defaults* defaults, QWidget* parent = nullptr);
    ~FallbackCard() override;

    // Brings the preview's content up to date with the chosen widget.
    void showPreview();
    // Reads the controller again: the menu, then the preview.
    void evaluate();

    IslandModel& preview() const { return *m_preview; }
    IslandView& previewView() const { return *m_view; }
    QWidget& previewBox() const { return *m_box; }
    Menu& menu() const { return *m_menu; }
    // What the preview says over the desktop now, if anything.
    bool showsEmptyIsland() const;
    bool showsHoverHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    widgets::WidgetController& m_widgets;
    IslandModel& m_island;
    std::unique_ptr<IslandModel> m_preview;
    QWidget* m_box;
    Wallpaper* m_wallpaper;
    QWidget* m_overlay;
    IslandView* m_view;
    Menu* m_menu;
};

} // namespace tessellon::app
