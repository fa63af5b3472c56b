// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Window/NativePixels.h"

#include <QGuiApplication>
#include <QScreen>

namespace tessellon::widgets {

NativePixels NativePixels::at(QPoint nativePoint)
{
    const auto mapping = [](const QScreen* screen) {
        return NativePixels{QPointF(screen->geometry().topLeft()), screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0};
    };
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const QRect native(logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize());
        if (native.contains(nativePoint))
            return mapping(screen);
    }
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return mapping(primary);
    return {};
}

} // namespace tessellon::widgets
