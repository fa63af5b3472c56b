// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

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
    // The user opened what is shown: the panel takes the keyboard when the content holds a text
    // input; otherwise nothing.
    virtual void takeKeyboardIfNeeded() = 0;
    // Gives the panel the keyboard now for a widget the user opened whose text field is still to
    // come (it loads first): keys typed before the field shows are kept for it, never left to the
    // window behind, until the field shows or settleKeyboard.
    virtual void takeKeyboardAhead() { takeKeyboardIfNeeded(); }
    // The user started something whose widget is still on its way (a command run from the
    // launcher): the panel keeps the keyboard it has whatever shows meanwhile, until
    // takeKeyboardIfNeeded or settleKeyboard decides.
    virtual void keepKeyboard() {}
    // The widget the user opened settled in a state without a field, or closed, or another shows:
    // the kept keys are dropped and the keyboard goes back unless the content holds a field; a
    // field that shows later does not take it again by itself.
    virtual void settleKeyboard() {}
    // The user clicked into another window: nothing is kept or held for them any more, and the
    // keyboard is left where that click put it.
    virtual void dropKeyboard() {}
    // The panel's window has the input focus.
    virtual bool hasKeyboard() const = 0;
    // The panel's window, for the key tap to give the keyboard to at once; 0 without one.
    virtual quint64 keyboardWindow() const { return 0; }
    // `changed` runs after the panel took the keyboard or lost it (one at a time; none: nothing).
    virtual void watchKeyboard(std::function<void()> changed) { (void)changed; }
    // The text of the panel's focused text field; empty without one.
    virtual QString focusedFieldText() const = 0;
    // Whether our own screen captures may show the island.
    virtual void setShownInCaptures(bool shown) = 0;
};

} // namespace tessellon::widgets
