// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace tessellon::platform {

// The desktop's accessibility bus (AT-SPI), through which the elements of other applications'
// windows are read: whether it runs, and a signal when that or its switch for the toolkits
// changes, so that its readers look again only then and never poll. Main thread only.
class AccessibilityBus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True while the bus runs; false without one, or without a session to find it in.
    virtual bool isRunning() const = 0;

signals:
    // The bus came or went, or the desktop's accessibility switch was turned; emitted after the
    // change, so isRunning() already tells the new state.
    void changed();
};

} // namespace tessellon::platform
