// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QWidget>

namespace tessellon::testing {

// Toggles a control as AT-SPI's Toggle action reaches it: the accessibility bridge looks the action
// up by its name in the control's accessible action interface and performs it. False when the
// control offers no toggle.
inline bool toggleAsScreenReader(QWidget* control)
{
    QAccessibleInterface* accessible = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    const QString toggle = QAccessibleActionInterface::toggleAction();
    if (!actions || !actions->actionNames().contains(toggle))
        return false;
    actions->doAction(toggle);
    return true;
}

} // namespace tessellon::testing
