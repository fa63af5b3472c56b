// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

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

// A small live picture of a widget in the island, drawn by the island's own view over the desktop
// picture: a pill at the top middle. Its island model is its own, connected
// to nothing, and takes no clicks. It shows the widget's first preview state (else its initial
// one) as the runtime renders it now; an unknown widget leaves the island empty.
class WidgetPreview : public QWidget {
    Q_OBJECT

public:
    WidgetPreview(DesktopPicture& desktop, ImageStore& images, const GlyphWidths& widths, double zoom,
                  double menuBarHeight, QWidget* parent = nullptr);
    ~WidgetPreview() override;

    // Renders the widget again; content that renders the same is left as it is.
    void show(widgets::WidgetController& controller, const std::optional<std::string>& id);
    IslandModel& model() const { return *m_model; }
    IslandView& view() const { return *m_view; }
    // Drawn without colour at half strength (a widget that is off).
    void setMuted(bool muted);
    // Rounds the picture's top corners (a preview at the top of a rounded card).
    void setTopCornerRadius(double radius);
    bool muted() const { return m_muted; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<IslandModel> m_model;
    Wallpaper* m_wallpaper;
    IslandView* m_view;
    bool m_muted = false;
};

} // namespace tessellon::app
