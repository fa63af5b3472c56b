// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <xcb/xcb.h>

namespace tessellon::platform::x11 {

// Qt's clipboard hears every change of the primary selection (every text selected anywhere, each
// word a double click selects in a terminal): each woke Qt's event thread and the GUI thread, only
// for Qt to forget the formats it had read from the selection's owner. Until the application reads
// the selection nothing is remembered, so the notices go until then: Qt hears them again from the
// first middle press on the application's windows (the paste of the selection in text fields),
// before that press is handled, and from then on.
//
// Nothing else in the application may read the selection (QClipboard::Selection) without calling
// hearAgain() first: Qt would keep the formats of that read past the next change.
class X11QtSelectionNotices : public QObject {
public:
    X11QtSelectionNotices() = default;
    // Gives Qt its notices back.
    ~X11QtSelectionNotices() override;
    X11QtSelectionNotices(const X11QtSelectionNotices&) = delete;
    X11QtSelectionNotices& operator=(const X11QtSelectionNotices&) = delete;

    // Main thread, once the application object exists and before anything read the selection.
    // Nothing happens off X11, or when Qt's selection window is not found.
    void start();
    // Main thread: Qt hears the selection's changes again, for good; any read after it sees the
    // selection's owner as it is.
    void hearAgain();
    // Whether Qt goes without the selection's notices now.
    bool isQuiet() const { return m_owner != XCB_NONE; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    xcb_window_t m_owner = XCB_NONE; // Qt's selection window, while its notices are off
    bool m_started = false;
};

} // namespace tessellon::platform::x11
