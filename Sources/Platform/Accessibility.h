// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tessellon::platform {

// One element of an application's accessibility tree.
struct AccessibleElement {
    quint64 handle = 0;   // for perform(); valid until the next outline(); 0 when not kept
    QString role;         // in the original platform's words: "AXButton", "AXTextField", "AXWebArea" …
    QString roleName;     // the accessibility service's own words: "push button", "password text" …
    QString name;
    QString description;
    QString value;        // text or current value; empty for password fields
    QRect frame;          // in screen pixels; empty when unknown
    QStringList actions;  // names of the actions perform() accepts
    int depth = 0;        // in an outline: 0 for the window, 1 for its children …
    bool password = false;
    bool focused = false;
    qint64 pid = 0;
};

// What a browser's front window shows of itself.
struct BrowserWindow {
    std::optional<QString> address; // the address field's text; none when no field was found
    QString name;                   // the window's accessible name
    bool privateIndicator = false;  // an element the browser shows in private windows only
    // The read ran out of time before it was done (a slow or busy browser): asked again, it goes on
    // where it stopped.
    bool unfinished = false;
    // Another window of the process is named as a private one, or not every window's name was read.
    bool privateSibling = false;
};

// Elements of other applications' windows through the desktop's accessibility service.
// Every call is synchronous and bounded in time; a busy or hung application gives "nothing",
// never a stall. Main thread only, unless the implementation says otherwise.
class Accessibility : public QObject {
    Q_OBJECT

public:
    struct OutlineLimits {
        int maxElements = 5000;                      // elements visited at most
        int maxDepth = 64;                           // levels below the window
        std::chrono::milliseconds budget{2000};      // whole walk
    };

    using QObject::QObject;

    // False when no accessibility service answers; every query then gives nothing.
    virtual bool isSupported() = 0;
    // Starts finding the service in the background without waiting, so that a later
    // isSupported() (which waits for the answer) finds it known.
    virtual void prepare() {}
    // The element that has the keyboard focus; nothing when none is known within 100 ms.
    virtual std::optional<AccessibleElement> focusedElement() = 0;
    // Whether the element that has the keyboard focus is a password field: false when none is
    // known to have it; nothing when that cannot be told in time (a busy or hung application).
    virtual std::optional<bool> passwordFocused()
    {
        const auto focused = focusedElement();
        return focused && (focused->password || focused->roleName.contains(QLatin1String("password")));
    }
    // The element a click at a screen point lands on, in the windows of process `pid`: the
    // deepest element there, or when it has no label (a name or a description) the nearest of its
    // first three ancestors below the window that has one, else the deepest after all. Nothing when
    // none is found within 100 ms. With pid 0 every application is asked in turn and the first
    // window holding the point wins, covered or not, so callers pass the pid of the window they see.
    virtual std::optional<AccessibleElement> elementAt(QPoint point, qint64 pid = 0) = 0;
    // Any thread, without waiting: true while process `pid` is known to show nothing to the
    // accessibility service (an earlier elementAt() found no application of it, and it has not
    // registered since), so that elementAt() would give nothing for it.
    virtual bool isWithoutApplication([[maybe_unused]] qint64 pid) { return false; }
    // The focused (else the first) window of process `pid` and the elements below it, depth first
    // in the tree's order, the window first. Empty, with the reason in `error`, when there is none:
    // notShown() when the process shows nothing at all to the accessibility service.
    virtual QList<AccessibleElement> outline(qint64 pid, const OutlineLimits& limits, QString* error = nullptr) = 0;
    // outline()'s reason for a process with nothing on the accessibility bus: a toolkit that
    // follows the session's accessibility switch (Qt, Chromium) shows nothing when the application
    // started while it was off.
    static QString notShown() { return QStringLiteral("the app does not show its elements"); }
    // The front (active, else first) window of process `pid`, a browser: its address field, told
    // by the browser's own marks in any language (Firefox's and Chromium's), else a single-line
    // text field or editable combo box in a tool bar, or one named as an address; its name; and
    // whether it shows the element of private windows (Firefox's private-browsing indicator).
    // Nothing when the process has no window; no address when the field is not found or the read
    // is unfinished. Each read takes at most 200 ms, more while the browser keeps it from finishing.
    virtual std::optional<BrowserWindow> browserWindow(qint64 pid) = 0;
    // The same for a window of process `pid` that need not be in front: the one whose accessible
    // name is `title` or begins with it (a browser may add its private marker there); where several
    // do, one whose name says more than the title. Nothing when none does, or here by default.
    virtual std::optional<BrowserWindow> browserWindowTitled([[maybe_unused]] qint64 pid, [[maybe_unused]] const QString& title)
    {
        return std::nullopt;
    }
    // Performs the named action (the first one when `action` is empty) of an element of the last
    // outline. False, with the reason in `error`, when the element or action is gone.
    virtual bool perform(quint64 handle, const QString& action = {}, QString* error = nullptr) = 0;
};

} // namespace tessellon::platform
