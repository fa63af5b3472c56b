// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Clipboard.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessellon::platform {
class ApplicationIds;
}

namespace tessellon::platform::x11 {

class X11Connection;

// The targets that carry a copy's text, the best first.
inline constexpr const char* clipboardTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"};

// Reads what the owner of CLIPBOARD offers, one owner at a time, on a connection that no one
// else reads (the clipboard's worker thread).
//
// The owner is another program: it may answer late or never, answer for another request, say one
// size and send another, stream without end, or go away; and another program may take the
// clipboard over at any moment. So:
// - every read asks from a window made for it, each request into a property of its own, with the
//   owner's time stamp, and an answer counts only when window, target, property and time all
//   match: a late answer to an earlier request or read is never taken for this one;
// - a secret's marker that is offered but not answered in time, or answered unreadably, conceals
//   the copy: the text is then never asked for;
// - the connection receives the clipboard's owner notifications, so a read is abandoned as soon
//   as the owner changes or goes away while it runs: what a newer owner answers is never
//   attributed to this one, and a departed owner leaves no empty copy;
// - sizes come from the server's count of an answer, without reading it; text is read up to
//   ClipboardContent::maxTextBytes; incremental transfers are counted chunk by chunk up to
//   maxCountedBytes and transferTimeLimitMs;
// - a clipboard manager offers again what others copied: an owner that is the CLIPBOARD_MANAGER
//   selection's owner (by its connection or its process), or one learnt as a manager by what it
//   did (rememberManager), is read as one (ClipboardContent::fromManager).
class X11ClipboardReader {
public:
    // How long an owner may take to answer one request.
    static constexpr int answerTimeoutMs = 1000;
    // How long an incremental transfer may take in all; what came by then is its size.
    static constexpr int transferTimeLimitMs = 2000;
    // An incremental transfer is not followed beyond this many bytes.
    static constexpr qint64 maxCountedBytes = qint64(64) << 20;

    // Takes `x` for itself; `stopFd` turns readable when reads should end at once (they then
    // give none). `ids` must outlive the reader.
    X11ClipboardReader(X11Connection& x, const ApplicationIds& ids, int stopFd);

    // False without the XFixes extension.
    bool isSupported() const { return m_fixesEvent.has_value(); }

    // What `owner`, which took the clipboard at `since` (XCB_CURRENT_TIME: not known), offers;
    // none when the clipboard changed owner before or during the read, or the reader was stopped.
    std::optional<ClipboardContent> read(xcb_window_t owner, xcb_timestamp_t since);
    // The owner of the last read is a clipboard manager, known by what it did: its later copies
    // are read as a manager's for the session (it is known again by its process, or by its
    // connection where the server names no process).
    void rememberManager();

private:
    enum class Status { answered, refused, timedOut, abandoned };
    struct Answer {
        Status status = Status::refused;
        xcb_atom_t type = XCB_NONE;
        std::uint8_t format = 0;
        std::vector<std::uint8_t> kept; // the first bytes, as many as were asked for
        qint64 size = 0;                // the whole answer's size in bytes
    };
    static Answer withStatus(Status status)
    {
        Answer answer;
        answer.status = status;
        return answer;
    }
    using Clock = std::chrono::steady_clock;
    // A client, to know it again: the process the server names for it (0: none) with the process's
    // start, and its connection's resource base.
    struct Client {
        qint64 pid = 0;
        std::uint64_t start = 0;
        std::uint32_t base = 0;
    };
    Client identify(xcb_window_t window);
    bool isManager(xcb_window_t owner, const Client& client);

    Answer convert(xcb_window_t requestor, xcb_atom_t target, std::size_t keep);
    Answer receiveIncrementally(xcb_window_t requestor, xcb_atom_t property, std::size_t keep, qint64 announced);
    // Waits until `match` takes an event; abandoned when the owner changes or the reader stops.
    template <typename Match>
    Status waitFor(Match match, Clock::time_point deadline);
    // Reads the events queued so far; true when one of them is an owner change since the read began.
    bool ownerChanged();
    // Notes an owner notification; true when it is one.
    bool noteOwner(const xcb_generic_event_t* event);

    X11Connection& m_x;
    const ApplicationIds& m_ids;
    int m_stopFd;
    std::optional<std::uint8_t> m_fixesEvent;
    xcb_atom_t m_clipboard = XCB_NONE;
    // The owner as this connection last heard of it, and whether that changed during a read.
    struct OwnerNote {
        xcb_window_t owner = XCB_NONE;
        xcb_timestamp_t since = 0;
    };
    std::optional<OwnerNote> m_lastOwner;
    bool m_changed = false;
    bool m_stopped = false;
    std::vector<Client> m_managers; // learnt this session
    Client m_lastRead;
    // This read's owner time stamp and the next property to ask into.
    xcb_timestamp_t m_since = XCB_CURRENT_TIME;
    int m_requests = 0;
};

} // namespace tessellon::platform::x11
