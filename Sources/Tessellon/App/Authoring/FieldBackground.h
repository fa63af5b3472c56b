// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Authoring/ShapeCache.h"

#include <QPointer>
#include <QWidget>

namespace tessellon::app {

// The look of a text field in the editor and in other forms: the content padded 10 at the sides
// and 7 above and below, on a rounded rectangle (corners of 8) filled with the text colour at 6 %
// and outlined inside its edge, 1 pixel wide, with the text colour at 10 %. A line or text edit
// given as content loses its own frame and background, so only this look shows.
// Main thread only.
class FieldBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 7;
    static constexpr double radius = 8;

    // The background takes `content`.
    explicit FieldBackground(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_content;
    ShapeCache m_shape; // repainted with the chat beside it
};

} // namespace tessellon::app
