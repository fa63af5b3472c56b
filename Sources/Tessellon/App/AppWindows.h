// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace tessellon::app {

// Ctrl+M minimises, as the Window menu of other desktops does.
void addMinimizeKey(QWidget& window);

} // namespace tessellon::app
