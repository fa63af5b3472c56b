// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace tessellon::platform {

// Whether the desktop's overview of windows and workspaces is showing, so that the island can
// step aside while it is. Without such an overview it never reads as open. Main thread only.
class OverviewWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isOpen() const = 0;

signals:
    // The overview opened or closed; isOpen() already tells the new state.
    void changed();
};

} // namespace tessellon::platform
