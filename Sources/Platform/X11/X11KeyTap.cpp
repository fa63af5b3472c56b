// SPDX-License-Identifier: MIT
#include "Platform/X11/X11KeyTap.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"
#include "Platform/X11/X11KeyDecoder.h"
#include "Platform/X11/X11KeySymbols.h"

#include <xcb/xinput.h>
// The protocol header names a member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <QLoggingCategory>

#include <poll.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace tessellon::platform::x11 {

namespace {

Q_LOGGING_CATEGORY(keysLog, "sh.tessellon.app.widgets.keys")

constexpr std::uint16_t lockMask = 0x02;

// How long, and for how many presses, the listeners wait for the program to take in a move of
// the keyboard to its window: a stopped or busy program only makes them hear late.
constexpr qint64 holdMs = 2000;
constexpr std::size_t holdPresses = 256;

void arm(int timer, qint64 ms)
{
    const itimerspec when{{0, 0}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    timerfd_settime(timer, 0, &when, nullptr);
}

void wake(int timer)
{
    const itimerspec soon{{0, 0}, {0, 1}};
    timerfd_settime(timer, 0, &soon, nullptr);
}

// Caps Lock and Num Lock must not hide a shortcut, so each is grabbed with and without them.
std::array<std::uint16_t, 4> maskVariants(std::uint16_t mask, std::uint16_t numLockBit)
{
    return {mask, std::uint16_t(mask | lockMask), std::uint16_t(mask | numLockBit), std::uint16_t(mask | lockMask | numLockBit)};
}

std::uint16_t modifierBits(const spec::KeyCombo& combo)
{
    std::uint16_t bits = 0;
    for (const auto modifier : combo.modifiers)
        bits = std::uint16_t(bits | (1u << unsigned(modifier)));
    return bits;
}

} // namespace

X11KeyTap::X11KeyTap(QObject* parent)
    : KeyTap(parent)
    , m_x(std::make_unique<X11Connection>())
    , m_decoder(std::make_unique<X11KeyDecoder>())
{
    // WORKAROUND: X.Org 21.1 drops the master keyboard's raw events that queue up while a grab
    // freezes it (another program's synchronous grab, say): the releases of a shortcut typed as one
    // burst were never heard, and its modifiers stayed down for every later key. The physical
    // devices' own raw events are not held back, so those are the ones heard.
    m_inputOpcode = enableRawInput(*m_x, XCB_INPUT_XI_EVENT_MASK_HIERARCHY, true);
    if (!m_inputOpcode)
        return;
    m_decoder->keymap.load(*m_x);
    m_stopTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_stopTimer >= 0)
        m_repeatTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_repeatTimer >= 0)
        m_holdTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_holdTimer >= 0)
        m_keymapTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    listenToKeyboards();
    if (m_repeatTimer >= 0) {
        m_watch = std::thread([this] { watch(); });
        pthread_setname_np(m_watch.native_handle(), "key repeats");
    }
    m_x->startEvents([this](xcb_generic_event_t* event) { handle(event); }, "key tap");
}

X11KeyTap::~X11KeyTap()
{
    if (m_inputOpcode) {
        std::vector<spec::KeyCombo> taken;
        {
            std::lock_guard lock(m_mutex);
            for (auto& [key, grab] : m_grabs)
                unplace(grab);
            m_grabs.clear();
        }
        xcb_flush(m_x->get());
    }
    m_x->stopEvents();
    if (m_watch.joinable()) {
        const itimerspec soon{{0, 0}, {0, 1}};
        timerfd_settime(m_stopTimer, 0, &soon, nullptr);
        m_watch.join();
    }
    if (m_stopTimer >= 0)
        close(m_stopTimer);
    if (m_repeatTimer >= 0)
        close(m_repeatTimer);
    if (m_holdTimer >= 0)
        close(m_holdTimer);
    if (m_keymapTimer >= 0)
        close(m_keymapTimer);
}

void X11KeyTap::listenToKeyboards()
{
    // Each keyboard's raw events, not the masters' copies of them too: a key is one event, so the
    // event thread wakes once for it. Called again whenever a keyboard comes or goes.
    std::vector<std::uint16_t> keyboards;
    auto reply = adopt(xcb_input_xi_query_device_reply(m_x->get(), xcb_input_xi_query_device(m_x->get(), XCB_INPUT_DEVICE_ALL), nullptr));
    if (reply) {
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
            const auto type = it.data->type;
            if (type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD || type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER)
                continue;
            // Any device with keys: a mouse or a power button may have some.
            bool hasKeys = false;
            for (auto classes = xcb_input_xi_device_info_classes_iterator(it.data); classes.rem; xcb_input_device_class_next(&classes))
                hasKeys = hasKeys || classes.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_KEY;
            if (hasKeys)
                keyboards.push_back(it.data->deviceid);
        }
    }
    const auto xtest = xtestDevices(*m_x);
    {
        std::lock_guard lock(m_mutex);
        m_decoder->xtestDevices = xtest;
        m_keyboards = std::move(keyboards);
    }
    std::lock_guard lock(m_repeatMutex);
    selectKeyEvents();
}

void X11KeyTap::selectKeyEvents()
{
    struct Selection {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    };
    std::vector<Selection> selections{{{std::uint16_t(XCB_INPUT_DEVICE_ALL), 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
    // Raw events leave out the server's auto-repeats of a held key; the device's own key events
    // mark them. A master repeats on a clock of its own, and the focused window's core selection
    // keeps its events from the root: the keyboard's repeats are the ones heard, which a busy
    // server can let drift by one from the windows'.
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
        | (m_hearingRepeats ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_KEY_PRESS) : 0u);
    {
        std::lock_guard lock(m_mutex);
        for (const auto keyboard : m_keyboards)
            selections.push_back({{keyboard, 1}, mask});
    }
    xcb_input_xi_select_events(m_x->get(), m_x->root(), std::uint16_t(selections.size()), &selections.front().head);
    xcb_flush(m_x->get());
}

void X11KeyTap::readRepeatControls()
{
    if (!m_controls) {
        auto controls = std::make_unique<X11Connection>();
        if (!controls->isOpen())
            return;
        xcb_connection_t* c = controls->get();
        const auto used = adopt(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
        m_xkbEvent = controls->firstEvent(&xcb_xkb_id);
        if (!used || !used->supported || !m_xkbEvent)
            return;
        // The controls; the keymap as a layout is loaded; and the layout group in use, alone of
        // the keyboard's state (not every modifier press).
        xcb_xkb_select_events_details_t details{};
        details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
        details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
        const std::uint16_t all = XCB_XKB_EVENT_TYPE_CONTROLS_NOTIFY | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const std::uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, all | XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, all, parts, parts, &details);
        m_controls = std::move(controls);
    }
    xcb_connection_t* c = m_controls->get();
    const auto controls = adopt(xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    std::lock_guard lock(m_repeatMutex);
    const bool wasHearing = m_hearingRepeats;
    m_repeatsKnown = controls != nullptr;
    if (controls) {
        m_repeatsOn = (controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS) != 0;
        m_repeatDelay = std::chrono::milliseconds(controls->repeatDelay);
        m_repeatWait = std::max(std::chrono::milliseconds(1), m_repeatDelay / 2);
        std::copy(std::begin(controls->perKeyRepeat), std::end(controls->perKeyRepeat), m_repeatingKeys.begin());
    }
    // Keys held now keep their repeats heard if they were; a timer still runs if they were not.
    m_hearingRepeats = !m_repeatsKnown || (wasHearing && m_keysDown > 0);
    if (m_hearingRepeats != wasHearing)
        selectKeyEvents();
}

void X11KeyTap::controlsChanged()
{
    // Only the repeat watch reads this connection. A reply's wait (the controls, the keymap and the
    // group read below) takes further events off the socket into the queue, where poll() never
    // sees them: a group switched during a keymap read was lost until the next change. So the
    // queue is read again after each round, until the socket too has nothing.
    xcb_connection_t* c = m_controls->get();
    for (xcb_generic_event_t* event = xcb_poll_for_event(c); event; event = xcb_poll_for_event(c)) {
        bool keymap = false;
        for (; event; event = xcb_poll_for_queued_event(c)) {
            const bool ours = (event->response_type & 0x7f) == *m_xkbEvent;
            const auto kind = event->pad0;
            std::free(event);
            if (ours && kind == XCB_XKB_CONTROLS_NOTIFY)
                readRepeatControls();
            // Only group changes of the state are selected.
            keymap = keymap || (ours && (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY || kind == XCB_XKB_STATE_NOTIFY));
        }
        if (keymap)
            followKeymap();
    }
}

std::optional<X11KeyTap::Groups> X11KeyTap::groupSymbols()
{
    if (!m_controls)
        return std::nullopt;
    xcb_connection_t* c = m_controls->get();
    const auto state = adopt(xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (!state || device < 0)
        return std::nullopt;
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)), xkb_context_unref);
    if (!context)
        return std::nullopt;
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    const auto* setup = xcb_get_setup(c);
    Groups groups;
    groups.min = setup->min_keycode;
    const auto symbolsOf = [&](xkb_layout_index_t group) {
        std::vector<std::array<std::uint32_t, 2>> symbols(std::size_t(setup->max_keycode - groups.min + 1));
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            const auto key = xkb_keycode_t(groups.min + i);
            const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap.get(), key);
            if (layouts == 0)
                continue;
            // A key with fewer groups wraps the one asked for onto its own, as the server does by default.
            const xkb_layout_index_t layout = group % layouts;
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap.get(), key, layout, level, &syms) > 0)
                    symbols[i][level] = syms[0];
            }
        }
        return symbols;
    };
    const auto isLatin = [](const std::vector<std::array<std::uint32_t, 2>>& symbols) {
        std::array<bool, 26> letters{};
        for (const auto& levels : symbols) {
            if (levels[0] >= 'a' && levels[0] <= 'z')
                letters[levels[0] - 'a'] = true;
        }
        return std::all_of(letters.begin(), letters.end(), [](bool found) { return found; });
    };
    const xkb_layout_index_t count = std::max<xkb_layout_index_t>(1, xkb_keymap_num_layouts(keymap.get()));
    groups.inUse = symbolsOf(xkb_layout_index_t(state->group));
    groups.first = xkb_layout_index_t(state->group) % count == 0 ? groups.inUse : symbolsOf(0);
    for (xkb_layout_index_t group = 0; group < count && groups.latin.empty(); ++group) {
        auto symbols = group == 0 ? groups.first : symbolsOf(group);
        if (isLatin(symbols))
            groups.latin = std::move(symbols);
    }
    return groups;
}

void X11KeyTap::followKeymap()
{
    std::lock_guard reading(m_keymapMutex);
    X11Keymap keymap;
    keymap.load(*m_x);
    if (keymap.maxKeycode() <= keymap.minKeycode())
        return; // not read: the grabs stay where they are
    if (auto groups = groupSymbols()) {
        keymap.useSymbols(groups->min, groups->inUse);
        keymap.useOtherGroups(std::move(groups->first), std::move(groups->latin));
    }
    std::lock_guard lock(m_mutex);
    m_decoder->keymap = keymap;
    std::vector<Grab*> moving;
    for (auto& [key, grab] : m_grabs) {
        const auto keysym = keysymOf(grab.combo.keyCode);
        const auto keycode = keysym ? keymap.shortcutKeycodeOf(*keysym, grab.combo.modifiers) : std::nullopt;
        if (keycode && keycode->first == grab.keycode && keymap.maskOf(grab.combo.modifiers) == grab.mask
            && keymap.numLockMask() == grab.numLock)
            continue;
        moving.push_back(&grab);
    }
    // All given back before any is taken again: letters that swap keys (A and Q, Y and Z) would
    // otherwise give back the key the other one has just taken.
    for (auto* grab : moving)
        unplace(*grab);
    for (auto* grab : moving) {
        // Kept while the layout has no key for it, or another program holds the new one: placed
        // again at the next change. Until then a press of it is the window's.
        if (const auto result = place(*grab); result != GrabResult::grabbed)
            qCWarning(keysLog) << "shortcut" << QString::fromStdString(grab->combo.text()) << "not held in this layout:" << KeyTap::describe(result);
    }
}

void X11KeyTap::keyDown(std::uint8_t keycode)
{
    if (m_down[keycode] != 0)
        return;
    std::lock_guard lock(m_repeatMutex);
    ++m_keysDown;
    const bool repeats = m_repeatsKnown && m_repeatsOn && ((m_repeatingKeys[keycode / 8] >> (keycode % 8)) & 1);
    m_down[keycode] = repeats ? 1 : 2;
    if (!repeats || m_repeatingDown++ > 0 || m_hearingRepeats)
        return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(m_repeatWait).count();
    const itimerspec when{{0, 0}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    timerfd_settime(m_repeatTimer, 0, &when, nullptr);
}

void X11KeyTap::keyUp(std::uint8_t keycode)
{
    const auto was = std::exchange(m_down[keycode], std::uint8_t(0));
    if (was == 0)
        return;
    std::lock_guard lock(m_repeatMutex);
    --m_keysDown;
    if (was == 1 && --m_repeatingDown == 0) {
        const itimerspec off{};
        timerfd_settime(m_repeatTimer, 0, &off, nullptr);
    }
    // Held keys pressed before the controls were known may repeat too: heard until all are up.
    if (m_keysDown == 0 && m_hearingRepeats && m_repeatsKnown) {
        m_hearingRepeats = false;
        selectKeyEvents();
    }
}

void X11KeyTap::repeatsDue()
{
    std::lock_guard lock(m_repeatMutex);
    if (m_repeatingDown > 0 && !m_hearingRepeats) {
        m_hearingRepeats = true;
        selectKeyEvents();
    }
}

std::vector<std::uint16_t> X11KeyTap::keyboards() const
{
    std::lock_guard lock(m_mutex);
    return m_keyboards;
}

std::optional<std::chrono::milliseconds> X11KeyTap::repeatDelay() const
{
    std::lock_guard lock(m_repeatMutex);
    if (!m_repeatsKnown)
        return std::nullopt;
    return m_repeatDelay;
}

bool X11KeyTap::isSupported() const
{
    return m_inputOpcode.has_value();
}

void X11KeyTap::setListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    auto changed = std::make_shared<Listeners>(*m_listeners);
    changed->main = std::move(listener);
    m_listeners = std::move(changed);
}

int X11KeyTap::addListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    auto changed = std::make_shared<Listeners>(*m_listeners);
    changed->others.emplace_back(m_nextListener, std::move(listener));
    m_listeners = std::move(changed);
    return m_nextListener++;
}

void X11KeyTap::removeListener(int id)
{
    std::lock_guard calling(m_listenerCall);
    std::lock_guard lock(m_mutex);
    auto changed = std::make_shared<Listeners>(*m_listeners);
    std::erase_if(changed->others, [id](const auto& entry) { return entry.first == id; });
    m_listeners = std::move(changed);
}

void X11KeyTap::setDecider(Decider decider)
{
    std::lock_guard lock(m_mutex);
    m_decider = decider ? std::make_shared<Decider>(std::move(decider)) : nullptr;
}

GrabResult X11KeyTap::grab(const spec::KeyCombo& combo, quint64 window)
{
    if (!m_inputOpcode)
        return GrabResult::unsupported;
    std::lock_guard lock(m_mutex);
    const auto key = std::make_pair(combo.keyCode, modifierBits(combo));
    if (const auto found = m_grabs.find(key); found != m_grabs.end()) {
        if (found->second.window == std::uint32_t(window))
            return GrabResult::grabbed;
        unplace(found->second);
        m_grabs.erase(found);
    }
    Grab grab{combo};
    grab.window = std::uint32_t(window);
    const auto result = place(grab);
    if (result == GrabResult::grabbed)
        m_grabs[key] = grab;
    return result;
}

GrabResult X11KeyTap::place(Grab& grab)
{
    const auto& keymap = m_decoder->keymap;
    const auto keysym = keysymOf(grab.combo.keyCode);
    const auto keycode = keysym ? keymap.shortcutKeycodeOf(*keysym, grab.combo.modifiers) : std::nullopt;
    grab.keycode = 0;
    if (!keycode)
        return GrabResult::failed;
    grab.mask = keymap.maskOf(grab.combo.modifiers);
    grab.numLock = keymap.numLockMask();
    const auto variants = maskVariants(grab.mask, grab.numLock);
    // On a window of ours the server takes a press only while that window has the keyboard.
    const xcb_window_t where = grab.window != 0 ? grab.window : m_x->root();
    std::vector<xcb_void_cookie_t> cookies;
    // Asynchronous: a press of it is ours at once, and the keyboard never waits for our answer.
    for (const auto mask : variants) {
        cookies.push_back(xcb_grab_key_checked(m_x->get(), 0, where, mask, keycode->first, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC));
    }
    GrabResult result = GrabResult::grabbed;
    for (const auto cookie : cookies) {
        if (auto* error = xcb_request_check(m_x->get(), cookie)) {
            if (error->error_code == XCB_ACCESS)
                result = GrabResult::heldByAnotherProgram;
            else if (result == GrabResult::grabbed)
                result = GrabResult::failed;
            std::free(error);
        }
    }
    if (result != GrabResult::grabbed) {
        // Half a shortcut is worse than none: give back the variants we did get.
        for (const auto mask : variants)
            xcb_ungrab_key(m_x->get(), keycode->first, where, mask);
        xcb_flush(m_x->get());
        return result;
    }
    grab.keycode = keycode->first;
    return result;
}

void X11KeyTap::unplace(Grab& grab)
{
    if (grab.keycode == 0)
        return;
    const xcb_window_t where = grab.window != 0 ? grab.window : m_x->root();
    for (const auto mask : maskVariants(grab.mask, grab.numLock))
        xcb_ungrab_key(m_x->get(), grab.keycode, where, mask);
    xcb_flush(m_x->get());
    grab.keycode = 0;
}

void X11KeyTap::ungrab(const spec::KeyCombo& combo)
{
    if (!m_inputOpcode)
        return;
    std::lock_guard lock(m_mutex);
    const auto found = m_grabs.find(std::make_pair(combo.keyCode, modifierBits(combo)));
    if (found == m_grabs.end())
        return;
    unplace(found->second);
    m_grabs.erase(found);
}

void X11KeyTap::settle()
{
    if (m_inputOpcode)
        m_x->sync();
}

void X11KeyTap::handle(void* rawEvent)
{
    auto* event = static_cast<xcb_generic_event_t*>(rawEvent);
    const auto type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != *m_inputOpcode)
            return;
        if (generic->event_type == XCB_INPUT_HIERARCHY) {
            listenToKeyboards();
            return;
        }
        if (generic->event_type == XCB_INPUT_KEY_PRESS) {
            // Only repeats: a key's first press is heard from its raw event.
            const auto* key = reinterpret_cast<xcb_input_key_press_event_t*>(event);
            if (key->deviceid == key->sourceid && (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT))
                hear([&] {
                    auto press = m_decoder->repeatPress(std::uint8_t(key->detail), nowMs());
                    press.serverTime = key->time;
                    return press;
                });
            return;
        }
        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        // A master's copy of a device's event: each key is heard once, from its device.
        if (raw->deviceid != raw->sourceid)
            return;
        if (generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            {
                std::lock_guard lock(m_mutex);
                m_decoder->rawRelease(std::uint8_t(raw->detail));
            }
            keyUp(std::uint8_t(raw->detail));
            return;
        }
        if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            keyDown(std::uint8_t(raw->detail));
            hear([&] {
                auto press = m_decoder->rawPress(std::uint8_t(raw->detail), raw->sourceid, nowMs());
                press.serverTime = raw->time;
                return press;
            });
        }
        return;
    }
    if (type == XCB_KEY_PRESS) {
        const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        decide(key->detail, key->state, key->time);
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        // Read off this thread, which every key of the session waits for.
        if (m_watch.joinable() && m_keymapTimer >= 0)
            wake(m_keymapTimer);
        else
            followKeymap();
    }
}

void X11KeyTap::hear(const std::function<KeyPress()>& decode)
{
    std::vector<KeyPress> presses;
    std::unique_lock calling(m_listenerCall);
    std::shared_ptr<const Listeners> listeners;
    {
        std::lock_guard lock(m_mutex);
        KeyPress press = decode();
        listeners = m_listeners;
        if (m_holding && press.time - m_holdingSince < holdMs && m_heldPresses.size() < holdPresses) {
            m_heldPresses.push_back(std::move(press));
            return;
        }
        m_holding = false;
        presses.swap(m_heldPresses);
        presses.push_back(std::move(press));
    }
    tell(*listeners, presses);
}

void X11KeyTap::tell(const Listeners& listeners, const std::vector<KeyPress>& presses)
{
    if (!listeners.main && listeners.others.empty())
        return;
    for (const auto& press : presses) {
        try {
            if (listeners.main)
                listeners.main(press);
            for (const auto& entry : listeners.others)
                entry.second(press);
        } catch (...) {
            qCWarning(keysLog) << "key listener failed";
        }
    }
}

void X11KeyTap::resumeListening()
{
    std::vector<KeyPress> presses;
    std::unique_lock calling(m_listenerCall);
    std::shared_ptr<const Listeners> listeners;
    {
        std::lock_guard lock(m_mutex);
        if (!m_holding)
            return;
        m_holding = false;
        presses.swap(m_heldPresses);
        listeners = m_listeners;
    }
    tell(*listeners, presses);
}

void X11KeyTap::holdDue()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_holding)
            return;
        // A later move started the wait again.
        const qint64 left = m_holdingSince + holdMs - nowMs();
        if (left > 0) {
            arm(m_holdTimer, left);
            return;
        }
    }
    resumeListening();
}

void X11KeyTap::decide(std::uint8_t keycode, std::uint16_t state, std::uint32_t time)
{
    KeyPress press;
    bool isRepeat = false;
    std::shared_ptr<Decider> decider;
    {
        std::lock_guard lock(m_mutex);
        press = m_decoder->grabbedPress(keycode, state, nowMs(), &isRepeat);
        // Without it, an XTest press was ours until our last mark's time ran out, long after our
        // input was through: a held key another tool sent meanwhile was lost.
        press.serverTime = time;
        decider = m_decider;
    }
    // Held keys repeat; only the first press counts, the rest stay with us as the grab wants.
    if (!decider || isRepeat || !press.isKnown)
        return;
    KeyDecision decision;
    try {
        decision = (*decider)(press);
    } catch (...) {
        qCWarning(keysLog) << "shortcut handler failed; the key did nothing";
    }
    if (decision.focusWindow == 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
        m_holdingSince = nowMs();
    }
    // Without a later press or the program's word, the repeat watch lets them go.
    if (m_holdTimer >= 0)
        arm(m_holdTimer, holdMs);
    // Before the server reads the next key: what is typed after the shortcut finds our window.
    xcb_set_input_focus(m_x->get(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(decision.focusWindow), time);
    xcb_flush(m_x->get());
}

void X11KeyTap::watch()
{
    // Read here, off the thread that makes the tap: until then every repeat is listened to.
    readRepeatControls();
    int controls = m_controls ? xcb_get_file_descriptor(m_controls->get()) : -1;
    // The layout group in use may be another than the core mapping's first.
    if (m_controls) {
        followKeymap();
        controlsChanged();
    }
    for (;;) {
        pollfd ready[] = {{m_stopTimer, POLLIN, 0}, {m_repeatTimer, POLLIN, 0}, {controls, POLLIN, 0}, {m_holdTimer, POLLIN, 0},
            {m_keymapTimer, POLLIN, 0}};
        if (poll(ready, std::size(ready), -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(keysLog) << "repeat watch failed; every repeat is listened to";
            std::lock_guard lock(m_repeatMutex);
            m_repeatsKnown = false;
            if (!m_hearingRepeats) {
                m_hearingRepeats = true;
                selectKeyEvents();
            }
            return;
        }
        if (ready[0].revents & POLLIN)
            return;
        std::uint64_t expired = 0;
        if ((ready[1].revents & POLLIN) && read(m_repeatTimer, &expired, sizeof expired) > 0)
            repeatsDue();
        if ((ready[3].revents & POLLIN) && read(m_holdTimer, &expired, sizeof expired) > 0)
            holdDue();
        if ((ready[4].revents & POLLIN) && read(m_keymapTimer, &expired, sizeof expired) > 0) {
            followKeymap();
            // What came in on the controls' connection during the read waits in its queue.
            if (controls >= 0)
                controlsChanged();
        }
        if (ready[2].revents) {
            if ((ready[2].revents & (POLLERR | POLLHUP | POLLNVAL)) || xcb_connection_has_error(m_controls->get())) {
                // Without the controls the delay is not known: every repeat is listened to again.
                controls = -1;
                std::lock_guard lock(m_repeatMutex);
                m_repeatsKnown = false;
                if (!m_hearingRepeats) {
                    m_hearingRepeats = true;
                    selectKeyEvents();
                }
            } else {
                controlsChanged();
            }
        }
    }
}

} // namespace tessellon::platform::x11

#include "moc_X11KeyTap.cpp"
