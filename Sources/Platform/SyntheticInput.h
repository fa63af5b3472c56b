// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"

#include <QPoint>
#include <QString>

namespace tessellon::platform {

// Keys, text and clicks as if the user made them. Each call first marks its events as ours
// through its SyntheticAnnouncer and sends nothing until the mark holds, so the recorder can tell
// these events from the user's. Main thread only; a call blocks until the server holds its
// events (about one round trip per character), and for the announcement.
class SyntheticInput {
public:
    // Why a call sent nothing when the recording did not confirm the mark in time.
    static constexpr const char* unconfirmed = "Tessellon didn't confirm in time that this input is the agent's, so none was sent";

    virtual ~SyntheticInput() = default;

    // False under a Wayland session or without the test extension.
    virtual bool isSupported() const = 0;
    // Types every character of the text, also ones the keyboard layout has no key for.
    // False when unsupported or the server refused an event; with the reason in `error` where
    // there is one to tell.
    virtual bool typeText(const QString& text, QString* error = nullptr) = 0;
    // Presses and releases the combo's key with its modifiers held.
    virtual bool pressKey(const spec::KeyCombo& combo, QString* error = nullptr) = 0;
    // Moves the pointer to the point (global pixels) and clicks the button count times.
    virtual bool click(QPoint point, int button = 1, int count = 1, QString* error = nullptr) = 0;
};

} // namespace tessellon::platform
