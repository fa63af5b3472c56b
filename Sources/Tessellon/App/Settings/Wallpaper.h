// SPDX-License-Identifier: MIT
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace tessellon::app {

class DesktopPicture;

// A preview's backdrop: the desktop picture filling the view (aspect kept, overflow cropped),
// enlarged `zoom` times about the middle of its top edge, so a small preview shows the top middle
// of the desktop, where the island sits. Without a picture, a grey gradient from 32 % to 18 %
// white, top to bottom. It has no size of its own and takes no clicks. While shown it holds the
// picture as a viewer, which keeps the picture following the desktop. Main thread only.
class Wallpaper : public QWidget {
    Q_OBJECT

public:
    Wallpaper(DesktopPicture& picture, double zoom, QWidget* parent = nullptr);
    ~Wallpaper() override;

    double zoom() const { return m_zoom; }
    // Rounds the two top corners (a backdrop at the top of a rounded card).
    void setTopCornerRadius(double radius);
    // The outline it fills: its rectangle, with the top corners rounded by `radius`.
    static QPainterPath outline(QSizeF size, double radius);
    // Where a picture of `image` size is drawn in a view of `frame` size (it may reach past the view).
    static QRectF placement(QSizeF image, QSizeF frame, double zoom);
    // The part of the picture that shows in the view, in the picture's pixels.
    static QRectF shownPart(QSizeF image, QSizeF frame, double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setViewing(bool viewing);

    DesktopPicture& m_picture;
    double m_zoom;
    bool m_viewing = false;
    double m_radius = 0;
};

} // namespace tessellon::app
