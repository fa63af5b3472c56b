// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetBehavior.h"

#include <QWidget>

class QPainter;

namespace tessellon::app {

// A small still drawing of how a widget comes up, 72 by 46: the notch with a key cap (when you
// open it), the compact island with a green dot over a window (on its own), the compact island
// alone (always there) or the opened island (pops up), on a faint plate. Main thread only.
class BehaviorPicture : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize pictureSize{72, 46};

    explicit BehaviorPicture(spec::WidgetBehavior::Kind kind, QWidget* parent = nullptr);
    spec::WidgetBehavior::Kind kind() const { return m_kind; }
    // Draws the picture with its top-left corner at the painter's origin.
    static void paint(QPainter& painter, spec::WidgetBehavior::Kind kind, const QColor& primary);

    QSize sizeHint() const override { return pictureSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    spec::WidgetBehavior::Kind m_kind;
};

} // namespace tessellon::app
