// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/FieldBackground.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessellon::app {

FieldBackground::FieldBackground(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    layout->setSpacing(0);
    if (!content)
        return;
    // The field's own frame and base would draw a second box inside this one.
    if (auto* line = qobject_cast<QLineEdit*>(content)) {
        line->setFrame(false);
        line->setTextMargins(0, 0, 0, 0);
    }
    if (auto* frame = qobject_cast<QFrame*>(content))
        frame->setFrameShape(QFrame::NoFrame);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    content->setPalette(palette);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(content))
        area->viewport()->setAutoFillBackground(false);
    layout->addWidget(content);
    setFocusProxy(content);
}

void FieldBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = primaryColor(this, 0.06);
    const QColor edge = primaryColor(this, 0.1);
    m_shape.draw(painter, rect(), {static_cast<double>(fill.rgba()), static_cast<double>(edge.rgba())},
        [&](QPainter& onImage, const QRectF& outer) {
            onImage.setRenderHint(QPainter::Antialiasing);
            onImage.setPen(Qt::NoPen);
            onImage.setBrush(fill);
            onImage.drawRoundedRect(outer, radius, radius);
            // Inside the edge: a pen centred half a pixel in.
            onImage.setBrush(Qt::NoBrush);
            onImage.setPen(QPen(edge, 1));
            onImage.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        });
}

} // namespace tessellon::app

#include "moc_FieldBackground.cpp"
