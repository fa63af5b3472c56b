// SPDX-License-Identifier: MIT
#include "Tessellon/App/AppWindows.h"

#include <QShortcut>

namespace tessellon::app {

void addMinimizeKey(QWidget& window)
{
    auto* minimize = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), &window);
    QObject::connect(minimize, &QShortcut::activated, &window, &QWidget::showMinimized);
}

} // namespace tessellon::app
