// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QRect>

namespace tessellon::platform {

// Our own windows that float over the desktop as panels: above other windows on every desktop,
// out of the task bar, passing the pointer through outside an input region, and focused only
// when we say so. Windows are named by their native id. Main thread only.
class PanelWindows : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False under a Wayland session or without a display connection; the calls then do nothing.
    virtual bool isSupported() const = 0;
    // Call once the window exists and before it is first shown.
    virtual void makePanel(quint64 window) = 0;
    // Keeps the window above the managed windows of other programs: whenever one is mapped or
    // stacked right above it (a full-screen window, say), the window rises again. Menus and
    // tooltips, which bypass the window manager, may still cover it.
    virtual void keepAbove(quint64 window) = 0;
    // Pointer events reach the window only inside these rectangles (window coordinates); with
    // none, everything passes through to what lies below.
    virtual void setInputRegion(quint64 window, const QList<QRect>& rectangles) = 0;
    // A compositing manager runs, so translucent windows blend with what lies below.
    virtual bool hasCompositor() const = 0;
    // Gives the window the keyboard at once, behind the window manager's back (it never focuses
    // a panel itself); 0 hands it to whatever window lies under the pointer.
    virtual void focus(quint64 window) = 0;
    // Marks the window to be left out of our own screen captures, or to be shown in them.
    virtual void setHiddenFromCaptures(quint64 window, bool hidden) = 0;

signals:
    // A compositing manager started or stopped.
    void compositorChanged();
};

} // namespace tessellon::platform
