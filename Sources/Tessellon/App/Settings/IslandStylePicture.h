// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace tessellon::app {

// A miniature of the top of a screen, 120 by 56, for the style tiles: the menu bar and the island
// as a notch on the top edge or as a pill below the menu bar, with an orange dot and a short
// line on it. Main thread only.
class IslandStylePicture : public QWidget {
public:
    explicit IslandStylePicture(bool pill, QWidget* parent = nullptr);

    bool pill() const { return m_pill; }
    // The black shape's rectangle in the picture.
    QRectF shapeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pill;
};

} // namespace tessellon::app
