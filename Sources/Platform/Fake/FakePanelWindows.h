// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/PanelWindows.h"

#include <map>
#include <set>

namespace tessellon::platform {

// Remembers what was asked of each window.
class FakePanelWindows : public PanelWindows {
    Q_OBJECT

public:
    bool isSupported() const override { return true; }
    void makePanel(quint64 window) override { panels.insert(window); }
    void keepAbove(quint64 window) override { keptAbove.insert(window); }
    void setInputRegion(quint64 window, const QList<QRect>& rectangles) override { inputRegions[window] = rectangles; }
    bool hasCompositor() const override { return compositor; }
    void focus(quint64 window) override { focused = window; }
    void setHiddenFromCaptures(quint64 window, bool hidden) override
    {
        if (hidden)
            hiddenFromCaptures.insert(window);
        else
            hiddenFromCaptures.erase(window);
    }

    std::set<quint64> panels;
    std::set<quint64> keptAbove;
    std::map<quint64, QList<QRect>> inputRegions;
    bool compositor = true;
    quint64 focused = 0;
    std::set<quint64> hiddenFromCaptures;
};

} // namespace tessellon::platform
