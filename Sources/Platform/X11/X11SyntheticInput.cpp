// SPDX-License-Identifier: MIT
#include "Platform/X11/X11SyntheticInput.h"

#include "Platform/SyntheticAnnouncer.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11KeySymbols.h"

#include <xcb/xtest.h>

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <thread>

namespace tessellon::platform::x11 {

namespace {

// Our events count as ours a while after the last one, while the recorder reads them.
constexpr qint64 markerGraceMs = 1000;
// A mark reaches this much further, so typing a text takes one announcement, not one per key.
constexpr qint64 markerReachMs = 1000;
constexpr qint64 perCharacterMs = 30;

std::uint32_t keysymForCodePoint(char32_t c)
{
    if (c == U'\n' || c == U'\r')
        return 0xff0d; // Return
    if (c == U'\t')
        return 0xff09; // Tab
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return std::uint32_t(c);
    return 0x01000000u | std::uint32_t(c);
}

} // namespace

X11SyntheticInput::X11SyntheticInput(SyntheticAnnouncer* announcer, std::shared_ptr<X11SharedConnection> shared)
    : m_shared(shared ? std::move(shared) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
    , m_announcer(announcer)
{
    if (!m_x->isOpen())
        return;
    const auto* extension = xcb_get_extension_data(m_x->get(), &xcb_test_id);
    if (!extension || !extension->present)
        return;
    m_supported = true;
    m_keymap.load(*m_x);
    // Keycode 8 is not a key under XKB, and clients missed changes of keycodes above 247 (the
    // evdev range) now and then; the rest without symbols are free.
    for (const auto code : m_keymap.spareKeycodes()) {
        if (code > 8 && code < 248)
            m_spares.push_back(code);
    }
    if (!m_announcer)
        return;
    m_clock = xcb_generate_id(m_x->get());
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_x->get(), XCB_COPY_FROM_PARENT, m_clock, m_x->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    m_clockHandler = m_shared->addHandler([this](xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window != m_clock)
            return;
        {
            std::lock_guard lock(m_clockMutex);
            ++m_clockHeard;
            m_clockTime = notify->time;
        }
        m_clockTick.notify_all();
    });
    xcb_flush(m_x->get());
}

X11SyntheticInput::~X11SyntheticInput()
{
    giveBackKeycodes();
    if (m_clock) {
        m_shared->removeHandler(m_clockHandler);
        xcb_destroy_window(m_x->get(), m_clock);
        xcb_flush(m_x->get());
    }
}

void X11SyntheticInput::giveBackKeycodes()
{
    std::chrono::steady_clock::time_point lastKey{};
    {
        std::lock_guard lock(m_borrowing);
        m_givenBack = true;
        if (!m_supported || m_assigned.empty())
            return;
        for (const auto& [code, sym] : m_assigned)
            lastKey = std::max(lastKey, m_lastUse[code]);
    }
    // After the last characters had time to be read.
    std::this_thread::sleep_until(lastKey + reuseDelay);
    std::lock_guard lock(m_borrowing);
    for (const auto& [code, sym] : m_assigned) {
        const xcb_keysym_t none[2] = {0, 0};
        xcb_change_keyboard_mapping(m_x->get(), 1, code, 2, none);
    }
    m_assigned.clear();
    m_x->sync();
}

bool X11SyntheticInput::isSupported() const
{
    return m_supported;
}

// Before events go out, the mark must cover them and the time the recorder takes to read them:
// listeners decide as they read an event.
bool X11SyntheticInput::mark(qint64 busyMs, QString* error)
{
    const qint64 needed = nowMs() + busyMs + markerGraceMs;
    if (!m_announcer || needed <= m_markedUntil)
        return true;
    const auto until = m_announcer->announce(needed + markerReachMs);
    if (!until) {
        if (error)
            *error = QString::fromLatin1(unconfirmed);
        return false;
    }
    m_markedUntil = *until;
    return true;
}

bool X11SyntheticInput::key(std::uint8_t keycode, bool press)
{
    xcb_test_fake_input(m_x->get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return true;
}

bool X11SyntheticInput::finish()
{
    // The server stamps the property change after it has handled our events: XTest events it
    // stamps later are another tool's, and the recorder may count them however late it reads them.
    if (const auto time = m_clock ? serverTime() : std::nullopt) {
        m_announcer->finished(*time);
        m_markedUntil = 0;
    } else {
        m_x->sync();
    }
    return !xcb_connection_has_error(m_x->get());
}

std::optional<std::uint32_t> X11SyntheticInput::serverTime()
{
    std::unique_lock lock(m_clockMutex);
    const std::uint64_t asked = ++m_clockAsked;
    xcb_change_property(m_x->get(), XCB_PROP_MODE_APPEND, m_clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_x->get());
    // Notices come in order: an earlier one that came late is not this one's.
    if (!m_clockTick.wait_for(lock, std::chrono::seconds(1), [&] { return m_clockHeard >= asked; }))
        return std::nullopt;
    return m_clockTime;
}

std::optional<std::uint8_t> X11SyntheticInput::remap(std::uint32_t keysym)
{
    std::unique_lock lock(m_borrowing);
    if (m_givenBack)
        return std::nullopt;
    for (const auto& [code, sym] : m_assigned) {
        if (sym == keysym)
            return code;
    }
    if (m_spares.empty())
        return std::nullopt;
    // The spare keycode whose last key lies furthest back.
    auto lastUse = [this](std::uint8_t code) {
        const auto found = m_lastUse.find(code);
        return found == m_lastUse.end() ? std::chrono::steady_clock::time_point{} : found->second;
    };
    const auto code = *std::min_element(m_spares.begin(), m_spares.end(), [&](auto a, auto b) { return lastUse(a) < lastUse(b); });
    if (const auto last = m_lastUse.find(code); last != m_lastUse.end()) {
        const auto due = last->second + reuseDelay;
        lock.unlock();
        std::this_thread::sleep_until(due);
        lock.lock();
        if (m_givenBack)
            return std::nullopt;
    }
    // Recorded first: a give-back that comes during the round trip takes this one back too.
    m_assigned[code] = keysym;
    m_lastUse[code] = std::chrono::steady_clock::now();
    const xcb_keysym_t symbols[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(m_x->get(), 1, code, 2, symbols);
    // The server must hold the new mapping before the key comes, or the key means the old one.
    m_x->sync();
    return code;
}

bool X11SyntheticInput::typeKeysym(std::uint32_t keysym)
{
    const auto found = m_keymap.keycodeOf(keysym);
    std::uint8_t code = 0;
    bool shifted = false;
    if (found) {
        code = found->first;
        shifted = found->second == 1;
    } else if (auto spare = remap(keysym)) {
        code = *spare;
    } else {
        return false;
    }
    const auto shift = shifted ? m_keymap.keycodeOfModifier(spec::KeyCombo::Modifier::shift) : std::nullopt;
    if (shift)
        key(*shift, true);
    key(code, true);
    key(code, false);
    if (shift)
        key(*shift, false);
    std::lock_guard lock(m_borrowing);
    m_lastUse[code] = std::chrono::steady_clock::now();
    return true;
}

bool X11SyntheticInput::typeText(const QString& text, QString* error)
{
    if (!m_supported || !mark(perCharacterMs * text.size(), error))
        return false;
    bool ok = true;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (graphemes.toNextBoundary() != -1) {
        const qsizetype end = graphemes.position();
        // A cluster is typed as its code points, which the receiving text field joins again.
        for (const char32_t c : text.mid(start, end - start).toUcs4()) {
            // Waiting for a spare keycode may outlast the first mark: renewed before it runs out.
            if (!mark(perCharacterMs, error)) {
                finish();
                return false;
            }
            ok = typeKeysym(keysymForCodePoint(c)) && ok;
        }
        start = end;
    }
    return finish() && ok;
}

bool X11SyntheticInput::pressKey(const spec::KeyCombo& combo, QString* error)
{
    if (!m_supported)
        return false;
    const auto keysym = keysymOf(combo.keyCode);
    const auto found = keysym ? m_keymap.keycodeOf(*keysym) : std::nullopt;
    if (!found)
        return false;
    std::vector<std::uint8_t> modifiers;
    for (const auto modifier : combo.modifiers) {
        const auto code = m_keymap.keycodeOfModifier(modifier);
        if (!code)
            return false;
        modifiers.push_back(*code);
    }
    if (!mark(perCharacterMs, error))
        return false;
    for (const auto code : modifiers)
        key(code, true);
    key(found->first, true);
    key(found->first, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        key(*it, false);
    return finish();
}

bool X11SyntheticInput::click(QPoint point, int button, int count, QString* error)
{
    if (!m_supported || button < 1 || button > 255 || count < 1 || !mark(perCharacterMs * count, error))
        return false;
    xcb_test_fake_input(m_x->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_x->root(), std::int16_t(point.x()), std::int16_t(point.y()), 0);
    for (int i = 0; i < count; ++i) {
        xcb_test_fake_input(m_x->get(), XCB_BUTTON_PRESS, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x->get(), XCB_BUTTON_RELEASE, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    return finish();
}

} // namespace tessellon::platform::x11
