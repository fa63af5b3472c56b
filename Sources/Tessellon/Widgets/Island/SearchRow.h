// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Island/IslandPainters.h"
#include "Tessellon/Widgets/Island/ViewItem.h"

#include <functional>
#include <optional>

namespace tessellon::app {

// One row of the island's search results: the head row that hands the typed text on, a widget,
// a widget command or an installed application.
struct SearchRow {
    QString symbol;                 // drawn when there is neither application nor picture
    std::optional<QString> app;     // desktop-entry id: its icon is drawn
    std::optional<QString> image;   // an absolute picture reference (or web address)
    QString title;
    std::optional<QString> subtitle; // no second line when empty
    QString hint;                    // the key hint at the trailing end
    bool selected = false;
    std::function<void()> action = [] {};
};

// The view of a row: a 24-point picture, the title over the subtitle (each one line, cut with
// an ellipsis), and the hint at the trailing end; the highlighted row sits on a faint capsule.
// Right to left it mirrors: the picture at the right end, the hint at the left.
// The whole row is one button.
class SearchRowItem final : public ViewItem {
public:
    using ViewItem::ViewItem;

    void update(SearchRow row, const ViewEnv& env);
    const SearchRow& row() const { return m_row; }

    QSizeF measure(double width, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    bool takesPointer() const override { return true; }
    void release(QPointF point, bool inside, const ViewEnv& env) override;
    // A button named by its title and subtitle; its key hint ("Return", "Ctrl+2") describes it.
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override;

    // Where the parts were drawn at the last paint, in island coordinates (tests look at them).
    struct Parts {
        QRectF picture;
        QRectF title;
        QRectF subtitle;
        QRectF hint;
    };
    Parts parts() const;

private:
    enum class Picture { symbol, app, template_, image };
    Picture picture(ImageStore* images);

    SearchRow m_row;
    LoadedImage m_image;
    std::optional<QString> m_imageFor; // the reference m_image was set for
    std::optional<bool> m_hasIcon;     // whether the application's icon was found
    bool m_fromRight = false;          // laid out right to left: the picture at the right end
};

} // namespace tessellon::app
