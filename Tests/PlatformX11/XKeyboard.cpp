// SPDX-License-Identifier: MIT
#include "PlatformX11/XKeyboard.h"

#include "PlatformX11/XSession.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>
// The protocol header names a member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace tessellon::testing {

namespace {

xcb_connection_t* keyboardConnection(void* connection)
{
    return static_cast<xcb_connection_t*>(connection);
}

xcb_window_t keyboardRoot(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

void roundTrip(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

XKeyboard::XKeyboard() : m_connection(xcb_connect(nullptr, nullptr))
{
    auto* c = keyboardConnection(m_connection);
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
}

XKeyboard::~XKeyboard()
{
    xcb_disconnect(keyboardConnection(m_connection));
}

std::uint8_t XKeyboard::keycodeOf(std::uint32_t keysym, int group)
{
    auto* c = keyboardConnection(m_connection);
    const auto* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr);
    if (!reply)
        return 0;
    const auto* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode;
    // The core mapping holds group 1 in its first two columns and group 2 in the next two.
    const int column = 2 * group;
    std::uint8_t found = 0;
    for (int i = 0; i < count && column < per && !found; ++i) {
        if (syms[i * per + column] == keysym)
            found = std::uint8_t(setup->min_keycode + i);
    }
    std::free(reply);
    return found;
}

bool XKeyboard::heldByAnother(std::uint8_t keycode, std::uint16_t modifiers)
{
    auto* c = keyboardConnection(m_connection);
    const auto cookie = xcb_grab_key_checked(c, 0, keyboardRoot(c), modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (auto* error = xcb_request_check(c, cookie)) {
        const bool held = error->error_code == XCB_ACCESS;
        std::free(error);
        return held;
    }
    xcb_ungrab_key(c, keycode, keyboardRoot(c), modifiers);
    roundTrip(c);
    return false;
}

void XKeyboard::lockGroup(int group)
{
    auto* c = keyboardConnection(m_connection);
    xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, std::uint8_t(group), 0, 0, 0);
    roundTrip(c);
}

bool XKeyboard::remapSpareKey(std::uint32_t keysym)
{
    auto* c = keyboardConnection(m_connection);
    const auto* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr);
    if (!reply)
        return false;
    const auto* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode;
    for (int i = count - 1; i >= 0 && !m_spareKey; --i) {
        bool empty = true;
        for (int column = 0; column < per; ++column)
            empty = empty && syms[i * per + column] == 0;
        if (empty)
            m_spareKey = std::uint8_t(setup->min_keycode + i);
    }
    std::free(reply);
    if (!m_spareKey)
        return false;
    std::vector<xcb_keysym_t> row(std::size_t(per), 0);
    row[0] = keysym;
    xcb_change_keyboard_mapping(c, 1, m_spareKey, std::uint8_t(per), row.data());
    xcb_flush(c);
    return true;
}

void XKeyboard::press(const std::vector<std::uint8_t>& keycodes)
{
    auto* c = keyboardConnection(m_connection);
    for (const auto code : keycodes)
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = keycodes.rbegin(); it != keycodes.rend(); ++it)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    roundTrip(c);
}

bool tapHearsKeyAs(platform::KeyTap& tap, XKeyboard& keyboard, std::uint8_t keycode, const std::string& text)
{
    std::mutex mutex;
    std::vector<std::string> heard;
    const int id = tap.addListener([&](const platform::KeyPress& press) {
        if (press.nativeCode != keycode || press.isRepeat)
            return;
        std::lock_guard lock(mutex);
        heard.push_back(press.isKnown ? press.combo.text() : std::string());
    });
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return heard.size();
    };
    // Reading a keymap takes the tap a while on a busy machine: a press a tenth of a second.
    bool hears = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hears && std::chrono::steady_clock::now() < end) {
        const auto before = count();
        keyboard.press({keycode});
        waitFor([&] { return count() > before; }, std::chrono::seconds(2));
        {
            std::lock_guard lock(mutex);
            hears = !heard.empty() && heard.back() == text;
        }
        if (!hears)
            waitFor([] { return false; }, std::chrono::milliseconds(100));
    }
    tap.removeListener(id);
    return hears;
}

} // namespace tessellon::testing
