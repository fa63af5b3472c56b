// SPDX-License-Identifier: MIT
#include "Platform/X11/X11Connection.h"

#include "Platform/ProcessFiles.h"
#include "Platform/ProcessRun.h"

#include <xcb/res.h>


#include <pthread.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace tessellon::platform::x11 {

namespace {
constexpr const char* wakeAtom = "_TESSELLON_WAKE";
}

bool isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

X11Connection::X11Connection()
{
    if (isWaylandSession())
        return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_screen = it.data;
    m_helper = xcb_generate_id(m_connection);
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_helper, root(), -10, -10, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    xcb_flush(m_connection);
}

X11Connection::~X11Connection()
{
    stopEvents();
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t X11Connection::atom(const char* name)
{
    if (!m_connection)
        return XCB_NONE;
    {
        std::lock_guard lock(m_atomsMutex);
        if (auto found = m_atoms.find(std::string_view(name)); found != m_atoms.end())
            return found->second;
    }
    auto reply = adopt(xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::lock_guard lock(m_atomsMutex);
    m_atoms[name] = atom;
    return atom;
}

void X11Connection::internAtoms(std::initializer_list<const char*> names)
{
    if (!m_connection)
        return;
    std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> asked;
    {
        std::lock_guard lock(m_atomsMutex);
        for (const char* name : names) {
            if (!m_atoms.contains(std::string_view(name)))
                asked.emplace_back(name, xcb_intern_atom(m_connection, 0, std::strlen(name), name));
        }
    }
    for (const auto& [name, cookie] : asked) {
        auto reply = adopt(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        std::lock_guard lock(m_atomsMutex);
        m_atoms[name] = reply ? reply->atom : XCB_NONE;
    }
}

std::optional<std::uint8_t> X11Connection::firstEvent(xcb_extension_t* extension) const
{
    if (!m_connection)
        return std::nullopt;
    const auto* data = xcb_get_extension_data(m_connection, extension);
    if (!data || !data->present)
        return std::nullopt;
    return data->first_event;
}

bool X11Connection::hasClientIds()
{
    std::call_once(m_clientIdsAsked, [this] {
        const auto* data = m_connection ? xcb_get_extension_data(m_connection, &xcb_res_id) : nullptr;
        if (!data || !data->present)
            return;
        // The version is asked first, as the extension expects.
        auto version = adopt(xcb_res_query_version_reply(m_connection, xcb_res_query_version(m_connection, 1, 2), nullptr));
        m_clientIds = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    });
    return m_clientIds;
}

void X11Connection::sync()
{
    if (m_connection)
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11Connection::startEvents(EventHandler handler, const char* threadName)
{
    if (!m_connection || m_thread.joinable())
        return;
    m_wakeAtom = atom(wakeAtom);
    m_thread = std::thread([this, handler = std::move(handler)] {
        // Every event of the connection passes here: a look at another program's files waits for it
        // no more than a moment.
        markWaitFree();
        // xcb_wait_for_event also wakes when another thread's reply wait read our events.
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const bool wake = isWake(event);
            if (!wake || !m_stopping.load())
                handler(event);
            std::free(event);
            if (m_stopping.load() && wake)
                break;
        }
    });
    if (threadName)
        pthread_setname_np(m_thread.native_handle(), threadName);
}

void X11Connection::stopEvents()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    wakeAgain();
    m_thread.join();
    m_stopping = false;
}

bool X11Connection::isWake(const xcb_generic_event_t* event) const
{
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    return message->type == m_wakeAtom && message->window == m_helper;
}

void X11Connection::wakeAgain()
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_helper;
    message.type = atom(wakeAtom);
    xcb_send_event(m_connection, 0, m_helper, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
}

std::vector<std::uint8_t> propertyBytes(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
    std::uint32_t maxLongs)
{
    auto reply = adopt(xcb_get_property_reply(x.get(), xcb_get_property(x.get(), 0, window, property, type, 0, maxLongs), nullptr));
    if (!reply || reply->type == XCB_NONE)
        return {};
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return {data, data + length};
}

std::vector<std::uint32_t> propertyCardinals(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto reply = adopt(xcb_get_property_reply(x.get(), xcb_get_property(x.get(), 0, window, property, type, 0, 1u << 16), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

std::optional<std::uint32_t> propertyCardinal(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto values = propertyCardinals(x, window, property, type);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

QString propertyText(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto bytes = propertyBytes(x, window, property, type, 4096);
    std::size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == 0)
        --length;
    if (type == XCB_ATOM_STRING)
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(length));
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(length));
}

QString executableOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    return processLink(pid, "exe").section(QLatin1Char('/'), -1);
}

} // namespace tessellon::platform::x11
