// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/X11/X11Connection.h"

#include <QPoint>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessellon::platform::x11 {

// One connection for facilities that need no connection of their own, so the process holds one
// connection and one event thread for them instead of one each. The application has one for
// those that make requests and read a few events (the window tracker, screens, panels, the
// desktop picture's events, idle time, the keyboard grab, synthetic input) and another for the
// pointer watches, whose raw motion would hold the others up.
//
// Its event thread hands every event to every handler (each picks its own);
// what nobody picks (mapping notices, errors of requests whose replies nobody checks) is dropped
// there, so nothing piles up. Handlers run on that thread one at a time and may make requests
// and wait for replies on the connection; they must not add or remove handlers.
//
// The root window's event masks (core and XInput 2) are one per connection: a facility never sets
// them directly but says which events it wants with its handler, and the connection selects the union.
//
// Any thread may make requests (xcb serialises them). A facility that reads bulk data (images)
// or must answer other clients quickly keeps a connection of its own.
class X11SharedConnection {
public:
    using HandlerId = std::uint64_t;

    enum class Events { Now, Later };

    // Connects to $DISPLAY unless the session is Wayland (x().isOpen() tells). The event thread
    // starts now, or with startEvents(): until then a reply is read by the thread that waits for
    // it, with no hand-over between threads, and events wait in the connection's queue. The event
    // thread is named `threadName` when given (at most 15 bytes), so a profile tells it apart.
    explicit X11SharedConnection(Events events = Events::Now, const char* threadName = nullptr);
    // Every handler must have been removed.
    ~X11SharedConnection();
    X11SharedConnection(const X11SharedConnection&) = delete;
    X11SharedConnection& operator=(const X11SharedConnection&) = delete;

    X11Connection& x() { return m_x; }
    // Starts the event thread if it has not started.
    void startEvents();

    // Any thread. The handler runs on the event thread from now on; `rootMask` is the root
    // window's events it needs (XCB_EVENT_MASK_*).
    HandlerId addHandler(X11Connection::EventHandler handler, std::uint32_t rootMask = 0);
    // Any thread, handlers too; no round trip.
    void setRootMask(HandlerId id, std::uint32_t rootMask);
    // Any thread but the event thread: once it returns, the handler never runs again (a call
    // running meanwhile is waited for).
    void removeHandler(HandlerId id);

    // XInput 2.1 raw events: the extension's opcode, none when the server lacks them (asked once).
    std::optional<std::uint8_t> rawInput();
    // Any thread; no round trip. The raw events (XCB_INPUT_XI_EVENT_MASK_RAW_*) of every master
    // device the handler needs; only after rawInput() said they exist.
    void setRawInputMask(HandlerId id, std::uint32_t rawMask);

    // Event thread, in a handler: the pointer's position (root) as the server tells it now, asked
    // once per event however many handlers want it; none when it cannot be asked.
    std::optional<QPoint> pointerPosition();
    // Event thread, in a handler: the top-level window under the pointer from that same answer,
    // when the pointer was asked for this event and stood at `position`; none otherwise.
    std::optional<std::uint32_t> pointerTopLevel(QPoint position) const;
    // Whether the calling thread is this connection's event thread.
    bool isEventThread() const;
    // Event thread, in a handler: waits up to `timeout` for an event that `wanted` takes. The
    // events that came meanwhile, that one among them, are handed out after the current one, in
    // the server's order. False when none came in time.
    bool awaitEvent(std::chrono::milliseconds timeout, const std::function<bool(const xcb_generic_event_t*)>& wanted);

private:
    void dispatch(xcb_generic_event_t* event);
    void dispatchOne(xcb_generic_event_t* event);
    void selectRootMask(); // under m_mutex
    void refreshDispatchList(); // under m_mutex
    void selectRawInputMask(); // under m_mutex

    X11Connection m_x;
    const char* m_threadName;
    std::mutex m_mutex; // the handlers and their masks
    using Handlers = std::vector<std::shared_ptr<X11Connection::EventHandler>>;
    std::map<HandlerId, std::shared_ptr<X11Connection::EventHandler>> m_handlers;
    // The handlers in order, made anew when one comes or goes: an event takes it without a copy.
    std::shared_ptr<const Handlers> m_dispatchList;
    std::map<HandlerId, std::uint32_t> m_rootMasks;
    HandlerId m_nextId = 1;
    std::uint32_t m_selected = 0;
    std::map<HandlerId, std::uint32_t> m_rawMasks;
    std::uint32_t m_rawSelected = 0;
    bool m_rawAsked = false;
    std::optional<std::uint8_t> m_rawOpcode;
    std::mutex m_dispatching; // held while the event thread runs handlers
    // Event thread only: the event being handed out, and the position asked for it.
    std::uint64_t m_dispatched = 0;
    std::uint64_t m_positionAskedAt = 0;
    std::optional<QPoint> m_position;
    std::uint32_t m_topLevel = 0;
    std::atomic<std::thread::id> m_eventThread{};
    std::deque<xcb_generic_event_t*> m_later; // taken from the queue by awaitEvent, not handed out yet
};

} // namespace tessellon::platform::x11
