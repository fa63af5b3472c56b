// SPDX-License-Identifier: MIT
#pragma once

#include "Support/PicturesFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace tessellon::testing {

inline QImage savePicture(QWidget& widget, const std::string& name)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(picturesFolder() + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
    return image;
}

// Share of pixels in the area that differ from its top-left one: something was drawn.
inline double ink(const QImage& image, const QRect& area)
{
    const QRgb background = image.pixel(area.topLeft());
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += image.pixel(x, y) != background;
    return double(differing) / double(area.width() * area.height());
}

} // namespace tessellon::testing
