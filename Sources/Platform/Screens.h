// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace tessellon::platform {

// One display as the window system arranges it. Coordinates are global pixels, origin at the
// top-left corner of the screen, y growing downwards.
struct Display {
    QString identifier; // stable across restarts and re-plugging: derived from EDID, else the output name
    QString name;       // the output or monitor name ("HDMI-1")
    QRect frame;
    QRect workArea;     // the frame less panels and docks
    bool isPrimary = false;

    friend bool operator==(const Display&, const Display&) = default;
};

// The displays, the work area and hot-plug changes. Main thread only.
class Screens : public QObject {
    Q_OBJECT

public:
    // A top panel never reads as thinner than this, so the island never gets a height of zero.
    static constexpr int minimumTopPanelHeight = 32;

    using QObject::QObject;

    // False under a Wayland session or without a display connection; the lists below are then empty.
    virtual bool isSupported() const = 0;
    // Every display, the primary first. Answers from what the last change reported: no round trip.
    virtual QList<Display> displays() const = 0;
    // Where the pointer is now (one round trip). None when unsupported or the query failed.
    virtual std::optional<QPoint> pointerPosition() const = 0;

    // The primary display (the first one when none is marked primary); none without displays.
    std::optional<Display> primary() const;
    // The display whose frame holds the pointer; none when unsupported or the pointer is on none.
    std::optional<Display> displayUnderPointer() const;
    // Height of the panel at the top of the display: the work area's top minus the frame's top,
    // at least minimumTopPanelHeight.
    static int topPanelHeight(const Display& display);

signals:
    // The set of displays, a frame, the work area or the primary display changed.
    void changed();
};

} // namespace tessellon::platform
