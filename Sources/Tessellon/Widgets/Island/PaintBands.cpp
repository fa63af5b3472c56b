// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/PaintBands.h"

#include <QApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

// Below the span count at which the raster engine splits a fill (96).
constexpr int unsplitRows = 90;

class BandedScrollBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override
    {
        if (control != CC_ScrollBar || !painter || !painter->device()
            || painter->transform().type() > QTransform::TxTranslate) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect whole = option->rect;
        const double ratio = painter->device()->devicePixelRatioF();
        const int band = unsplitBandRows(ratio);
        for (int top = whole.top(); top <= whole.bottom(); top += band) {
            const int rows = std::min(band, whole.bottom() + 1 - top);
            QImage strip(static_cast<int>(std::ceil(whole.width() * ratio)), static_cast<int>(std::ceil(rows * ratio)),
                QImage::Format_ARGB32_Premultiplied);
            strip.setDevicePixelRatio(ratio);
            strip.fill(Qt::transparent);
            QPainter onStrip(&strip);
            onStrip.translate(-whole.left(), -top);
            QProxyStyle::drawComplexControl(control, option, &onStrip, widget);
            onStrip.end();
            painter->drawImage(QPoint(whole.left(), top), strip);
        }
    }
};

} // namespace

int unsplitBandRows(double ratio)
{
    return std::max(1, static_cast<int>(unsplitRows / ratio));
}

void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& paint)
{
    const int band = unsplitBandRows(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    for (int top = area.top(); top <= area.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top)), Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

QStyle* bandedScrollBarStyle()
{
    static QPointer<BandedScrollBarStyle> shared;
    if (!shared) {
        shared = new BandedScrollBarStyle(QStyleFactory::create(QApplication::style()->name()));
        shared->setParent(qApp);
    }
    return shared;
}

} // namespace tessellon::app
