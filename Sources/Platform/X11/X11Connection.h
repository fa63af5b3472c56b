// SPDX-License-Identifier: MIT
#pragma once

#include <xcb/xcb.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessellon::platform::x11 {

// Whether this session is a Wayland one, where X11 clients see only other X11 clients.
bool isWaylandSession();

// Milliseconds since 1970 now.
qint64 nowMs();

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> adopt(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// A connection of our own to the X server, with an optional thread that reads its events.
// Requests may be made from any thread (xcb serialises them).
class X11Connection {
public:
    using EventHandler = std::function<void(xcb_generic_event_t*)>;

    // Connects to $DISPLAY unless the session is Wayland; isOpen() tells.
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool isOpen() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : XCB_NONE; }
    // An unmapped window of our own: selection owner, receiver of our own wake-ups.
    xcb_window_t helperWindow() const { return m_helper; }

    // The atom of this name, interned once.
    xcb_atom_t atom(const char* name);
    // Interns those of these names not interned yet in one round trip, so atom() has them at hand.
    void internAtoms(std::initializer_list<const char*> names);
    // The first event code of an extension, none when the server lacks it.
    std::optional<std::uint8_t> firstEvent(xcb_extension_t* extension) const;
    // Whether the server tells a client's process (X-Resource 1.2 or later): its version is asked
    // once per connection, the first time, and kept.
    bool hasClientIds();
    // A round trip: every request sent so far has been handled by the server.
    void sync();

    // Reads events on a thread of its own, named `threadName` when given (at most 15 bytes), and
    // hands each to the handler there. Call once.
    void startEvents(EventHandler handler, const char* threadName = nullptr);
    // Ends the event thread; no handler call runs after it returns.
    void stopEvents();
    // Whether the event is the message that ends the event thread. A handler that takes events
    // out of the queue itself gives that one back with wakeAgain().
    bool isWake(const xcb_generic_event_t* event) const;
    void wakeAgain();

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_helper = XCB_NONE;
    // Looked up by the name as given, without making a string of it at every call.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::mutex m_atomsMutex;
    std::unordered_map<std::string, xcb_atom_t, NameHash, std::equal_to<>> m_atoms;
    std::atomic<xcb_atom_t> m_wakeAtom{XCB_NONE}; // known once the event thread starts
    std::once_flag m_clientIdsAsked;
    bool m_clientIds = false;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

// Property helpers; each is one round trip. Empty or none when the property is absent.
std::vector<std::uint8_t> propertyBytes(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
    std::uint32_t maxLongs = 1u << 16);
std::vector<std::uint32_t> propertyCardinals(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
std::optional<std::uint32_t> propertyCardinal(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
QString propertyText(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// The file name of the process's executable; empty when it cannot be read.
QString executableOf(qint64 pid);

} // namespace tessellon::platform::x11
