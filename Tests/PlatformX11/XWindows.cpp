// SPDX-License-Identifier: MIT
#include "XWindows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace tessellon::testing {

namespace {

xcb_connection_t* conn(void* c)
{
    return static_cast<xcb_connection_t*>(c);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return a;
}

xcb_screen_t* screenOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

void waitMapped(xcb_connection_t* c, xcb_window_t window)
{
    for (int i = 0; i < 500; ++i) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TestWindows::TestWindows()
    : m_connection(xcb_connect(nullptr, nullptr))
{
}

TestWindows::~TestWindows()
{
    xcb_disconnect(conn(m_connection));
}

std::uint32_t TestWindows::open(const std::string& title, const std::string& wmClass, QRect frame)
{
    auto* c = conn(m_connection);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screenOf(c)->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screenOf(c)->root, std::int16_t(frame.x()), std::int16_t(frame.y()),
        std::uint16_t(frame.width()), std::uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
        std::uint32_t(title.size()), title.data());
    const std::string classes = wmClass + '\0' + wmClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, std::uint32_t(classes.size()),
        classes.data());
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, window);
    xcb_flush(c);
    waitMapped(c, window);
    return window;
}

std::uint32_t TestWindows::openTopPanel(int height)
{
    auto* c = conn(m_connection);
    const auto* screen = screenOf(c);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->black_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels, std::uint16_t(height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const std::uint32_t strut[12] = {0, 0, std::uint32_t(height), 0, 0, 0, 0, 0, 0, std::uint32_t(screen->width_in_pixels) - 1, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(c, window);
    xcb_flush(c);
    waitMapped(c, window);
    return window;
}

std::uint32_t TestWindows::openSolid(QRect frame, std::uint32_t rgb, bool withOurPid)
{
    auto* c = conn(m_connection);
    const auto* screen = screenOf(c);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {rgb, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(frame.x()), std::int16_t(frame.y()),
        std::uint16_t(frame.width()), std::uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (withOurPid) {
        const std::uint32_t pid = std::uint32_t(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    xcb_map_window(c, window);
    xcb_flush(c);
    waitMapped(c, window);
    return window;
}

void TestWindows::close(std::uint32_t window)
{
    xcb_destroy_window(conn(m_connection), window);
    xcb_flush(conn(m_connection));
}

void TestWindows::setPid(std::uint32_t window, std::uint32_t pid)
{
    auto* c = conn(m_connection);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void TestWindows::setClass(std::uint32_t window, const std::string& wmClass)
{
    auto* c = conn(m_connection);
    const std::string classes = wmClass + '\0' + wmClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, std::uint32_t(classes.size()),
        classes.data());
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void TestWindows::grabElsewhere(std::uint32_t keysym, std::uint16_t modifiers)
{
    auto* c = conn(m_connection);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (codes && codes[0])
        xcb_grab_key(c, 0, screenOf(c)->root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::free(codes);
    xcb_key_symbols_free(symbols);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

std::string TestWindows::typed(std::vector<std::uint32_t>* times)
{
    auto* c = conn(m_connection);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            const int column = (key->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, key->detail, column);
            if (sym >= 0x20 && sym < 0x7f) {
                m_typed += char(sym);
                if (times)
                    times->push_back(key->time);
            }
        }
        std::free(event);
    }
    xcb_key_symbols_free(symbols);
    std::string result;
    std::swap(result, m_typed);
    return result;
}

} // namespace tessellon::testing
