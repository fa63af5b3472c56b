// SPDX-License-Identifier: MIT
#include "Platform/X11/X11SharedConnection.h"

#include "Platform/X11/X11Input.h"

#include <xcb/xinput.h>

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <vector>

namespace tessellon::platform::x11 {

X11SharedConnection::X11SharedConnection(Events events, const char* threadName)
    : m_threadName(threadName)
{
    if (events == Events::Now)
        startEvents();
}

void X11SharedConnection::startEvents()
{
    m_x.startEvents([this](xcb_generic_event_t* event) { dispatch(event); }, m_threadName);
}

X11SharedConnection::~X11SharedConnection()
{
    m_x.stopEvents();
    for (xcb_generic_event_t* event : m_later)
        std::free(event);
}

X11SharedConnection::HandlerId X11SharedConnection::addHandler(X11Connection::EventHandler handler, std::uint32_t rootMask)
{
    std::lock_guard lock(m_mutex);
    const HandlerId id = m_nextId++;
    m_handlers.emplace(id, std::make_shared<X11Connection::EventHandler>(std::move(handler)));
    refreshDispatchList();
    m_rootMasks[id] = rootMask;
    selectRootMask();
    return id;
}

void X11SharedConnection::setRootMask(HandlerId id, std::uint32_t rootMask)
{
    std::lock_guard lock(m_mutex);
    if (!m_handlers.count(id))
        return;
    m_rootMasks[id] = rootMask;
    selectRootMask();
}

void X11SharedConnection::removeHandler(HandlerId id)
{
    {
        std::lock_guard lock(m_mutex);
        m_handlers.erase(id);
        refreshDispatchList();
        m_rootMasks.erase(id);
        selectRootMask();
        if (m_rawMasks.erase(id))
            selectRawInputMask();
    }
    // A dispatch that began before the removal may still hold the handler; one that begins
    // after it does not.
    std::lock_guard wait(m_dispatching);
}

void X11SharedConnection::selectRootMask()
{
    std::uint32_t wanted = 0;
    for (const auto& [id, mask] : m_rootMasks)
        wanted |= mask;
    if (wanted == m_selected || !m_x.isOpen())
        return;
    // Sent under the lock, so the server always ends with the latest union.
    m_selected = wanted;
    const std::uint32_t values[] = {wanted};
    xcb_change_window_attributes(m_x.get(), m_x.root(), XCB_CW_EVENT_MASK, values);
    xcb_flush(m_x.get());
}

std::optional<std::uint8_t> X11SharedConnection::rawInput()
{
    std::lock_guard lock(m_mutex);
    if (!m_rawAsked) {
        m_rawAsked = true;
        // Nothing is selected yet: asking selects no events.
        m_rawOpcode = enableRawInput(m_x, 0);
    }
    return m_rawOpcode;
}

void X11SharedConnection::setRawInputMask(HandlerId id, std::uint32_t rawMask)
{
    std::lock_guard lock(m_mutex);
    if (!m_handlers.count(id) || !m_rawOpcode)
        return;
    m_rawMasks[id] = rawMask;
    selectRawInputMask();
}

void X11SharedConnection::selectRawInputMask()
{
    std::uint32_t wanted = 0;
    for (const auto& [id, mask] : m_rawMasks)
        wanted |= mask;
    if (wanted == m_rawSelected || !m_rawOpcode)
        return;
    m_rawSelected = wanted;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, wanted};
    xcb_input_xi_select_events(m_x.get(), m_x.root(), 1, &selection.head);
    xcb_flush(m_x.get());
}

void X11SharedConnection::dispatch(xcb_generic_event_t* event)
{
    dispatchOne(event);
    while (!m_later.empty()) {
        xcb_generic_event_t* later = m_later.front();
        m_later.pop_front();
        // The message that ends the thread goes back to the thread's own loop.
        if (m_x.isWake(later))
            m_x.wakeAgain();
        else
            dispatchOne(later);
        std::free(later);
    }
}

bool X11SharedConnection::awaitEvent(std::chrono::milliseconds timeout,
    const std::function<bool(const xcb_generic_event_t*)>& wanted)
{
    xcb_connection_t* c = m_x.get();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto take = [&](xcb_generic_event_t* event) {
        m_later.push_back(event);
        return wanted(event);
    };
    for (;;) {
        bool found = false;
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c))
            found |= take(event);
        if (found)
            return true;
        xcb_flush(c);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(c))
            return false;
        pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
        if (::poll(&socket, 1, int(left)) < 0 && errno != EINTR)
            return false;
        // Reads what came; a reply for another thread's wait stays with it.
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            found |= take(event);
        if (found)
            return true;
    }
}

void X11SharedConnection::refreshDispatchList()
{
    auto list = std::make_shared<Handlers>();
    list->reserve(m_handlers.size());
    for (const auto& [id, handler] : m_handlers)
        list->push_back(handler);
    m_dispatchList = std::move(list);
}

void X11SharedConnection::dispatchOne(xcb_generic_event_t* event)
{
    std::lock_guard dispatching(m_dispatching);
    if (m_dispatched == 0)
        m_eventThread = std::this_thread::get_id();
    std::shared_ptr<const Handlers> handlers;
    {
        std::lock_guard lock(m_mutex);
        handlers = m_dispatchList;
    }
    ++m_dispatched;
    if (!handlers)
        return;
    for (const auto& handler : *handlers)
        (*handler)(event);
}

std::optional<QPoint> X11SharedConnection::pointerPosition()
{
    if (m_positionAskedAt != m_dispatched || m_dispatched == 0) {
        m_positionAskedAt = m_dispatched;
        auto reply = adopt(xcb_query_pointer_reply(m_x.get(), xcb_query_pointer(m_x.get(), m_x.root()), nullptr));
        m_position = reply ? std::optional(QPoint(reply->root_x, reply->root_y)) : std::nullopt;
        m_topLevel = reply ? reply->child : XCB_NONE;
    }
    return m_position;
}

std::optional<std::uint32_t> X11SharedConnection::pointerTopLevel(QPoint position) const
{
    if (m_dispatched == 0 || m_positionAskedAt != m_dispatched || m_position != position)
        return std::nullopt;
    return m_topLevel;
}

bool X11SharedConnection::isEventThread() const
{
    return m_eventThread.load() == std::this_thread::get_id();
}

} // namespace tessellon::platform::x11
