// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class DesktopPicture;
class GlyphWidths;
class ImageStore;
class WidgetPreview;

// One choice of the fallback step: a miniature of the widget in the island over the desktop
// picture ("Empty" for no widget) above its name, with a check mark and a blue border while it is
// the stored choice. The miniature is rendered when the tile comes on screen.
class FallbackTile : public QAbstractButton {
    Q_OBJECT

public:
    FallbackTile(widgets::WidgetController& widgets, std::optional<std::string> id, const QString& name,
                 DesktopPicture& desktop, ImageStore& images, const GlyphWidths& widths, QWidget* parent = nullptr);

    const std::optional<std::string>& id() const { return m_id; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    void showPreview();
    // The miniature; none on the "Nothing" tile.
    WidgetPreview* preview() const { return m_preview; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    widgets::WidgetController& m_widgets;
    std::optional<std::string> m_id;
    WidgetPreview* m_preview = nullptr;
    QWidget* m_border = nullptr;
    bool m_selected = false;
    bool m_hover = false;
};

// The fallback step: a tile for each widget that can fill the island when nothing else shows,
// then "Nothing". A click stores the choice through the controller at once. Tiles are kept by
// their widget, so a tile never shows another widget's miniature when the list changes.
class FallbackStep : public QWidget {
    Q_OBJECT

public:
    // The key of the "Nothing" tile, which no widget id can be (ids have no spaces).
    static inline const std::string nothingKey = " nothing";

    FallbackStep(widgets::WidgetController& widgets, DesktopPicture& desktop, ImageStore& images,
                 const GlyphWidths& widths, QWidget* parent = nullptr);
    // The tiles in grid order.
    const std::vector<FallbackTile*>& tiles() const { return m_order; }

private:
    void rebuild();

    widgets::WidgetController& m_widgets;
    DesktopPicture& m_desktop;
    ImageStore& m_images;
    const GlyphWidths& m_widths;
    QGridLayout* m_grid;
    std::map<std::string, FallbackTile*> m_tiles;
    std::vector<FallbackTile*> m_order;
};

} // namespace tessellon::app
