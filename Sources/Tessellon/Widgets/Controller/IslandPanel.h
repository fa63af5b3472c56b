// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace tessellon::app {
class IslandModel;
}

namespace tessellon::widgets {

// What the widget controller needs of the island's window: its model, and the keyboard and
// capture behaviour of the panel. The X11 window implements it; tests use a plain model.
class IslandPanel {
public:
    virtual ~IslandPanel() = default;
    virtual app::IslandModel& model() = 0;
    // Gives the panel the keyboard when the shown content holds a text input.
    virtual void takeKeyboardIfNeeded() = 0;
    // Gives the panel the keyboard now for a widget the user opened whose text field is still to
    // come (it loads first): keys typed before the field shows are kept for it, never left to the
    // window behind. Without such a field the panel keeps the keyboard until the card opens.
    virtual void takeKeyboardAhead() { takeKeyboardIfNeeded(); }
    // The panel holds the keyboard.
    virtual bool hasKeyboard() const = 0;
    // The text of the panel's focused text field; empty without one.
    virtual QString focusedFieldText() const = 0;
    // Whether our own screen captures may show the island.
    virtual void setShownInCaptures(bool shown) = 0;
};

} // namespace tessellon::widgets
