// SPDX-License-Identifier: MIT
#include "XKeyboard.h"
#include "XSession.h"
#include "XWindows.h"

#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/X11/X11KeyTap.h"
#include "Support/TestSeed.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <xcb/xinput.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::spec::KeyCombo;

namespace {

KeyCombo combo(const char* text)
{
    return *KeyCombo::parse(text);
}

// Presses keys as a user (or xdotool) would; what was not swallowed reaches the front window.
struct FakeKeyDriver {
    FakeKeyTap tap;
    std::string window;

    static std::string skipReason() { return {}; }
    void press(const char* text)
    {
        KeyPress press{combo(text), true, true, 0, false, {}, 0};
        if (!tap.press(press))
            window += std::string(text).back();
    }
    void type(const std::string& letters)
    {
        for (const char letter : letters)
            press(std::string(1, letter).c_str());
    }
    void holdElsewhere(const char* text) { tap.holdElsewhere(combo(text)); }
    void hold(const char* text)
    {
        for (int i = 0; i < 3; ++i) {
            if (!tap.press(KeyPress{combo(text), true, true, 0, false, {}, 0}, i > 0))
                window += std::string(text).back();
        }
    }
    std::string arrived()
    {
        std::string result;
        std::swap(result, window);
        return result;
    }
};

// The combos of the known keys a tap's listener hears, modifier keys alone left out.
class HeardCombos {
public:
    explicit HeardCombos(KeyTap& tap) : m_tap(tap)
    {
        tap.setListener([this](const KeyPress& press) {
            if (!press.isKnown || press.isModifierKey)
                return;
            std::lock_guard lock(m_mutex);
            m_combos.push_back(press.combo.text());
        });
    }
    ~HeardCombos() { m_tap.setListener({}); }
    HeardCombos(const HeardCombos&) = delete;
    HeardCombos& operator=(const HeardCombos&) = delete;
    std::vector<std::string> combos() const
    {
        std::lock_guard lock(m_mutex);
        return m_combos;
    }

private:
    KeyTap& m_tap;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_combos;
};

struct X11KeyDriver {
    TestWindows windows;
    std::unique_ptr<x11::X11KeyTap> owned = std::make_unique<x11::X11KeyTap>();
    x11::X11KeyTap& tap = *owned;
    std::string window;

    X11KeyDriver()
    {
        const auto id = windows.open("keys", "KeyProbe", QRect(200, 200, 300, 200));
        XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(id)});
        XSession::instance().run({"xdotool", "windowfocus", "--sync", std::to_string(id)});
    }
    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        return XSession::lacking("xdotool");
    }
    void press(const char* text) { XSession::instance().run({"xdotool", "key", text}); }
    void hold(const char* text)
    {
        XSession::instance().run({"xdotool", "keydown", text});
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        XSession::instance().run({"xdotool", "keyup", text});
    }
    void type(const std::string& letters) { XSession::instance().run({"xdotool", "type", letters}); }
    void holdElsewhere(const char* text)
    {
        const auto parsed = combo(text);
        std::uint16_t mask = 0;
        if (parsed.modifiers.count(KeyCombo::Modifier::control))
            mask |= 0x04;
        windows.grabElsewhere(std::uint32_t(std::string(text).back()), mask);
    }
    // Everything that reached the window, waiting a little for stragglers.
    std::string arrived()
    {
        waitFor([] { return false; }, std::chrono::milliseconds(150));
        return windows.typed();
    }
};

template <typename Driver>
class KeyTapContract : public DriverTest<Driver> {
protected:
    void SetUp() override
    {
        DriverTest<Driver>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(this->driver->tap.isSupported());
    }
    // Waits until `text` reached the window; all that arrived.
    std::string waitArrived(const std::string& text)
    {
        std::string all;
        waitFor([&] {
            all += this->driver->arrived();
            return all.find(text) != std::string::npos;
        });
        return all;
    }
};

using KeyDrivers = ::testing::Types<FakeKeyDriver, X11KeyDriver>;
TYPED_TEST_SUITE(KeyTapContract, KeyDrivers);

TYPED_TEST(KeyTapContract, ListenerHearsEveryPressWithItsKey)
{
    std::mutex mutex;
    std::vector<KeyPress> heard;
    this->driver->tap.setListener([&](const KeyPress& press) {
        std::lock_guard lock(mutex);
        heard.push_back(press);
    });
    this->driver->type("sa");
    this->driver->press("shift+k");
    auto arrived = this->waitArrived("sa");
    std::transform(arrived.begin(), arrived.end(), arrived.begin(), ::tolower);
    ASSERT_EQ(arrived, "sak");
    std::lock_guard lock(mutex);
    std::vector<std::string> texts;
    for (const auto& press : heard) {
        if (press.isKnown)
            texts.push_back(press.combo.text());
        EXPECT_TRUE(press.isSynthetic);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"s", "a", "shift+k"}));
}

// A grabbed press is the tap's alone: it goes to the decider, whatever it answers, and never to
// the window in front; given back, the combo is the window's again.
TYPED_TEST(KeyTapContract, GrabbedPressesGoToTheDeciderAndNeverToTheWindow)
{
    auto& tap = this->driver->tap;
    ASSERT_EQ(tap.grab(combo("ctrl+k")), GrabResult::grabbed);
    std::mutex mutex;
    std::vector<std::string> asked;
    const auto askedNow = [&] {
        std::lock_guard lock(mutex);
        return asked;
    };
    tap.setDecider([&](const KeyPress& press) {
        std::lock_guard lock(mutex);
        asked.push_back(press.combo.text());
        return asked.size() == 1; // the first press acts, the second does not
    });
    this->driver->press("ctrl+k");
    this->driver->press("ctrl+k");
    this->driver->type("ok");
    EXPECT_EQ(this->waitArrived("ok"), "ok");
    waitFor([&] { return askedNow().size() >= 2; });
    EXPECT_EQ(askedNow(), (std::vector<std::string>{"ctrl+k", "ctrl+k"}));

    tap.ungrab(combo("ctrl+k"));
    this->driver->press("ctrl+k");
    EXPECT_EQ(this->waitArrived("k"), "k");
    EXPECT_EQ(askedNow().size(), 2u);
}

TYPED_TEST(KeyTapContract, FailingOrStalledHandlerNeverLeavesTheKeyboardHeld)
{
    struct Case {
        const char* name;
        std::function<KeyDecision(const KeyPress&)> decider;
    };
    const Case cases[] = {
        {"throws", [](const KeyPress&) -> KeyDecision { throw std::runtime_error("handler failed"); }},
        {"stalls", [](const KeyPress&) {
             std::this_thread::sleep_for(std::chrono::milliseconds(400));
             return KeyDecision(true);
         }},
    };
    auto& tap = this->driver->tap;
    ASSERT_EQ(tap.grab(combo("ctrl+j")), GrabResult::grabbed);
    for (const auto& c : cases) {
        tap.setDecider(c.decider);
        this->driver->press("ctrl+j");
        this->driver->type("go");
        // The press stayed with the tap, and what came after it arrived.
        EXPECT_EQ(this->waitArrived("go"), "go") << c.name;
    }
}

TYPED_TEST(KeyTapContract, HeldKeyAsksOnlyOnceAndItsRepeatsStayWithTheTap)
{
    auto& tap = this->driver->tap;
    ASSERT_EQ(tap.grab(combo("ctrl+h")), GrabResult::grabbed);
    std::atomic<int> asked = 0;
    tap.setDecider([&](const KeyPress&) { return ++asked > 0; });
    std::atomic<int> heard = 0;
    tap.setListener([&](const KeyPress& press) { heard += press.combo == combo("ctrl+h") && !press.isRepeat; });
    this->driver->hold("ctrl+h");
    this->driver->type("ok");
    EXPECT_EQ(this->waitArrived("ok"), "ok");
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(heard.load(), 1);
}

TYPED_TEST(KeyTapContract, HeldKeyIsHeardOnceForEachLetterItTypes)
{
    std::mutex mutex;
    std::vector<KeyPress> heard;
    this->driver->tap.setListener([&](const KeyPress& press) {
        std::lock_guard lock(mutex);
        heard.push_back(press);
    });
    this->driver->hold("b");
    const auto arrived = this->waitArrived("bb");
    waitFor([&] {
        std::lock_guard lock(mutex);
        return heard.size() >= arrived.size();
    });
    std::lock_guard lock(mutex);
    ASSERT_GE(heard.size(), 2u);
    // The server's repeats typed letters; each is heard, marked as a repeat after the first.
    EXPECT_EQ(heard.size(), arrived.size()) << arrived;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].combo, combo("b"));
        EXPECT_EQ(heard[i].isRepeat, i > 0) << i;
    }
}

TYPED_TEST(KeyTapContract, ComboHeldByAnotherProgramIsReportedSo)
{
    this->driver->holdElsewhere("ctrl+y");
    const auto result = this->driver->tap.grab(combo("ctrl+y"));
    EXPECT_EQ(result, GrabResult::heldByAnotherProgram);
    EXPECT_EQ(KeyTap::describe(result), QLatin1String("held by another program"));
    EXPECT_EQ(this->driver->tap.grab(combo("ctrl+u")), GrabResult::grabbed);
}

} // namespace

namespace {

// While the handler is still busy, the keys typed after the shortcut already arrive.
TEST(X11KeyTap, StalledHandlerDoesNotHoldTheKeyboard)
{
    REQUIRE_X_SESSION("xdotool");
    X11KeyDriver driver;
    ASSERT_EQ(driver.tap.grab(combo("ctrl+j")), GrabResult::grabbed);
    std::string duringStall;
    std::atomic<bool> asked = false;
    driver.tap.setDecider([&](const KeyPress&) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (duringStall.find("go") == std::string::npos && std::chrono::steady_clock::now() < end) {
            duringStall += driver.windows.typed();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        asked = true;
        return true;
    });
    driver.press("ctrl+j");
    driver.type("go");
    ASSERT_TRUE(waitFor([&] { return asked.load(); }, std::chrono::seconds(5)));
    EXPECT_EQ(duringStall, "go");
}

// A listener that stalls amid quick presses never leaves the keys after it waiting either.
TEST(X11KeyTap, ListenerStallingAmidQuickPressesDoesNotHoldTheKeyboard)
{
    REQUIRE_X_SESSION("xdotool");
    X11KeyDriver driver;
    ASSERT_EQ(driver.tap.grab(combo("ctrl+j")), GrabResult::grabbed);
    driver.tap.setDecider([](const KeyPress&) { return false; });
    std::atomic<int> heard = 0;
    const int listener = driver.tap.addListener([&](const KeyPress&) {
        // The sixth press is Control of ctrl+j.
        if (++heard == 6)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    driver.type("abcde");
    driver.press("ctrl+j");
    driver.type("go");
    std::string arrived;
    waitFor([&] {
        arrived += driver.windows.typed();
        return arrived.find("go") != std::string::npos;
    }, std::chrono::milliseconds(1200));
    EXPECT_EQ(arrived, "abcdego");
    driver.tap.removeListener(listener);
}

// The presses heard after a shortcut that moved the keyboard wait for the program to take the move
// in; with the program busy or stopped (here: the main thread neither calls back nor turns its
// event loop), and no key after them, the tap's own thread lets them go within a bounded time.
TEST(X11KeyTap, PressesHeldAfterAMoveOfTheKeyboardReachTheListenersWithoutTheProgram)
{
    REQUIRE_X_SESSION("xdotool");
    X11KeyDriver driver;
    const auto panel = driver.windows.open("panel", "OurPanel", QRect(600, 200, 300, 200));
    ASSERT_EQ(driver.tap.grab(combo("ctrl+opt+k")), GrabResult::grabbed);
    std::atomic<int> asked = 0;
    driver.tap.setDecider([&](const KeyPress&) {
        ++asked;
        return KeyDecision{true, quint64(panel)};
    });
    HeardCombos heard(driver.tap);
    driver.press("ctrl+alt+k");
    driver.type("ab");
    const auto typed = std::chrono::steady_clock::now();
    const auto heardAll = [&] {
        const auto combos = heard.combos();
        return std::count(combos.begin(), combos.end(), "a") == 1 && std::count(combos.begin(), combos.end(), "b") == 1;
    };
    while (!heardAll() && std::chrono::steady_clock::now() - typed < std::chrono::seconds(6))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto waited = std::chrono::steady_clock::now() - typed;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(heard.combos(), (std::vector<std::string>{"ctrl+opt+k", "a", "b"}));
    EXPECT_LT(waited, std::chrono::milliseconds(4000)) << "held two seconds, and let go by the tap";
}

// The id of the input device of that name, if there is one.
std::optional<std::uint16_t> deviceNamed(xcb_connection_t* connection, const std::string& wanted)
{
    auto* reply = xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr);
    std::optional<std::uint16_t> found;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply); reply && it.rem; xcb_input_xi_device_info_next(&it)) {
        const std::string name(xcb_input_xi_device_info_name(it.data), std::size_t(xcb_input_xi_device_info_name_length(it.data)));
        if (name == wanted)
            found = it.data->deviceid;
    }
    std::free(reply);
    return found;
}

// The presses of one keyboard as the root hears them, repeats too: what the tap is to hear.
class KeyboardPresses {
public:
    struct Press {
        std::uint8_t keycode;
        std::uint32_t time;
        bool isRepeat;
    };

    explicit KeyboardPresses(std::uint16_t device) : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_connection_t* c = m_connection;
        m_opcode = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } selection{{device, 1}, XCB_INPUT_XI_EVENT_MASK_KEY_PRESS};
        const auto root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        std::free(xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &selection.head)));
    }
    ~KeyboardPresses() { xcb_disconnect(m_connection); }
    KeyboardPresses(const KeyboardPresses&) = delete;
    KeyboardPresses& operator=(const KeyboardPresses&) = delete;

    // Every press read so far.
    const std::vector<Press>& take()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == m_opcode && generic->event_type == XCB_INPUT_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_input_key_press_event_t*>(event);
                m_presses.push_back({std::uint8_t(key->detail), key->time, (key->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0});
            }
            std::free(event);
        }
        return m_presses;
    }

private:
    xcb_connection_t* m_connection;
    std::uint8_t m_opcode = 0;
    std::vector<Press> m_presses;
};

// The server's repeats are listened to only while a key that repeats is held: whatever was pressed
// or let go around it, and whatever repeat delay the session was given after the tap started (as
// a settings daemon starting after us gives it), each press of a held key's keyboard is heard.
// A master repeats the key on a clock of its own, which a busy server lets drift from the
// keyboard's: the windows, which get the master's, may count one more or one less.
TEST(X11KeyTap, EveryRepeatOfAHeldKeyIsHeard)
{
    REQUIRE_X_SESSION("xdotool", "xset");
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> steps; // xdotool's; "hold" waits 900 ms
        const char* delay = nullptr; // the repeat delay set once the tap runs, ms
    };
    const Case cases[] = {
        {"alone", {{"keydown", "b"}, {"hold", ""}, {"keyup", "b"}}},
        {"after another key went down and up", {{"keydown", "a"}, {"keydown", "b"}, {"keyup", "a"}, {"hold", ""}, {"keyup", "b"}}},
        {"with Shift held", {{"keydown", "shift"}, {"keydown", "b"}, {"hold", ""}, {"keyup", "b"}, {"keyup", "shift"}}},
        {"a shorter delay set later", {{"keydown", "b"}, {"hold", ""}, {"keyup", "b"}}, "150"},
    };
    xcb_connection_t* devices = xcb_connect(nullptr, nullptr);
    const auto xtest = deviceNamed(devices, "Virtual core XTEST keyboard");
    xcb_disconnect(devices);
    ASSERT_TRUE(xtest);
    std::string settings;
    XSession::instance().run({"xset", "q"}, &settings);
    std::smatch was;
    ASSERT_TRUE(std::regex_search(settings, was, std::regex(R"(repeat delay:\s+(\d+)\s+repeat rate:\s+(\d+))")));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        X11KeyDriver driver;
        std::mutex mutex;
        std::vector<KeyPress> heard;
        driver.tap.setListener([&](const KeyPress& press) {
            std::lock_guard lock(mutex);
            if (press.keyText == QStringLiteral("b"))
                heard.push_back(press);
        });
        if (test.delay) {
            XSession::instance().run({"xset", "r", "rate", test.delay, was[2].str()});
            // The tap hears of it from the server.
            ASSERT_TRUE(waitFor([&] { return driver.tap.repeatDelay() == std::chrono::milliseconds(std::stoi(test.delay)); },
                std::chrono::seconds(10)));
        }
        KeyboardPresses keyboard(*xtest);
        for (const auto& [action, key] : test.steps) {
            if (std::string_view(action) == "hold")
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
            else
                XSession::instance().run({"xdotool", action, key});
        }
        if (test.delay)
            XSession::instance().run({"xset", "r", "rate", was[1].str(), was[2].str()});
        // The server sends a window its keys in order: once a later key is in, every repeat is.
        XSession::instance().run({"xdotool", "key", "z"});
        std::string arrived;
        std::vector<std::uint32_t> arrivedAt;
        ASSERT_TRUE(waitFor([&] {
            arrived += driver.windows.typed(&arrivedAt);
            return arrived.find('z') != std::string::npos;
        }, std::chrono::seconds(20))) << arrived;
        const auto typed = std::size_t(std::count_if(arrived.begin(), arrived.end(), [](char c) { return c == 'b' || c == 'B'; }));
        ASSERT_GE(typed, 3u) << arrived;
        // The keyboard's presses up to the z, which the window got with the keyboard's time.
        const auto zAt = arrivedAt.at(arrived.find('z'));
        ASSERT_TRUE(waitFor([&] {
            const auto& presses = keyboard.take();
            return std::any_of(presses.begin(), presses.end(), [&](const auto& press) { return press.time == zAt && !press.isRepeat; });
        }));
        waitFor([&] {
            std::lock_guard lock(mutex);
            return heard.size() >= typed - 1;
        });
        std::lock_guard lock(mutex);
        ASSERT_FALSE(heard.empty());
        std::vector<std::uint32_t> pressed;
        for (const auto& press : keyboard.take())
            if (press.keycode == heard.front().nativeCode)
                pressed.push_back(press.time);
        std::vector<std::uint32_t> heardAt;
        for (const auto& press : heard)
            heardAt.push_back(press.serverTime);
        // Should they differ, the server times on every side tell which key it was.
        std::string times = "window:";
        for (std::size_t i = 0; i < arrived.size() && i < arrivedAt.size(); ++i)
            times += " " + std::string(1, arrived[i]) + "@" + std::to_string(arrivedAt[i]);
        times += "\nkeyboard:";
        for (const auto time : pressed)
            times += " " + std::to_string(time);
        times += "\ntap:";
        for (const auto& press : heard)
            times += " " + press.keyText.toStdString() + "@" + std::to_string(press.serverTime) + (press.isRepeat ? "r" : "");
        EXPECT_EQ(heardAt, pressed) << times;
        EXPECT_LE(std::max(heard.size(), typed) - std::min(heard.size(), typed), 1u) << times;
        for (std::size_t i = 0; i < heard.size(); ++i)
            EXPECT_EQ(heard[i].isRepeat, i > 0) << i;
    }
}

} // namespace

namespace {

// A shortcut typed as one burst: its key and modifier releases reach the server while the grab
// holds the keyboard for the decision. Once it is decided, later keys carry no stale modifiers.
TEST(X11KeyTap, HearsEachKeyboardAndFollowsThemComingAndGoing)
{
    REQUIRE_X_SESSION();
    x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const auto core = deviceNamed(connection, "Virtual core keyboard");
    const auto xtest = deviceNamed(connection, "Virtual core XTEST keyboard");
    ASSERT_TRUE(core && xtest);
    const auto listens = [&tap](std::uint16_t id) {
        const auto heard = tap.keyboards();
        return std::find(heard.begin(), heard.end(), id) != heard.end();
    };
    EXPECT_TRUE(listens(*xtest));
    EXPECT_FALSE(listens(*core)) << "a master only copies its keyboards' keys";

    // A new master brings a keyboard of its own, as plugging one in brings a device.
    const std::string name = "probe";
    alignas(4) std::uint8_t add[16] = {};
    xcb_input_add_master_t head{XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER, 4, std::uint16_t(name.size()), 1, 1};
    std::memcpy(add, &head, sizeof head);
    std::memcpy(add + sizeof head, name.data(), name.size());
    xcb_input_xi_change_hierarchy(connection, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(add));
    xcb_flush(connection);
    std::optional<std::uint16_t> added;
    ASSERT_TRUE(waitFor([&] { return (added = deviceNamed(connection, "probe XTEST keyboard")).has_value(); }));
    EXPECT_TRUE(waitFor([&] { return listens(*added); })) << "a keyboard that came later";

    const auto master = deviceNamed(connection, "probe keyboard");
    ASSERT_TRUE(master);
    xcb_input_remove_master_t remove{XCB_INPUT_HIERARCHY_CHANGE_TYPE_REMOVE_MASTER, 3, *master, XCB_INPUT_CHANGE_MODE_FLOAT, 0, 0, 0};
    xcb_input_xi_change_hierarchy(connection, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(&remove));
    xcb_flush(connection);
    EXPECT_TRUE(waitFor([&] { return !deviceNamed(connection, "probe XTEST keyboard") && !listens(*added); }));
    xcb_disconnect(connection);
}

TEST(X11KeyTap, ShortcutTypedAsOneBurstLeavesNoModifierHeld)
{
    REQUIRE_X_SESSION("xdotool");
    X11KeyDriver driver;
    ASSERT_EQ(driver.tap.grab(combo("ctrl+opt+k")), GrabResult::grabbed);
    std::atomic<int> asked = 0;
    driver.tap.setDecider([&](const KeyPress&) {
        ++asked;
        return true;
    });
    HeardCombos heard(driver.tap);
    driver.press("ctrl+alt+k");
    ASSERT_TRUE(waitFor([&] { return asked == 1; }));
    driver.type("ab");
    driver.press("Escape");
    std::string arrived;
    waitFor([&] { return (arrived += driver.windows.typed()).find("ab") != std::string::npos; });
    EXPECT_EQ(heard.combos(), (std::vector<std::string>{"ctrl+opt+k", "a", "b", "esc"}));
}

} // namespace

namespace {

// The layout changes while a shortcut is held: loaded with setxkbmap, and a two-layout keymap's
// group switched. Each time the grab moves to the key that types the shortcut's letter now: that
// key's press acts, and the key that typed the letter before is the window's again, never held
// without acting.
TEST(X11KeyTap, GrabsFollowTheKeyboardLayoutAndItsGroup)
{
    REQUIRE_X_SESSION("xdotool", "setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    TestWindows windows;
    const auto front = windows.open("keys", "KeyProbe", QRect(200, 200, 300, 200));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(front)});
    XSession::instance().run({"xdotool", "windowfocus", "--sync", std::to_string(front)});
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "de"}), 0);

    x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    std::atomic<int> acted = 0;
    tap.setDecider([&](const KeyPress& press) { return KeyDecision(press.combo == combo("ctrl+opt+z") && ++acted > 0); });
    ASSERT_EQ(tap.grab(combo("ctrl+opt+z")), GrabResult::grabbed);

    XKeyboard keyboard;
    const std::uint8_t control = keyboard.keycodeOf(0xffe3);
    const std::uint8_t alt = keyboard.keycodeOf(0xffe9);
    ASSERT_TRUE(control && alt);
    constexpr std::uint16_t controlAlt = 0x04 | 0x08;
    const struct {
        const char* layout;
        std::vector<std::string> setxkbmap; // none: the group changes
        int group;
    } steps[] = {
        {"de, loaded before the tap", {}, 0},
        {"us", {"setxkbmap", "-layout", "us"}, 0},
        {"de", {"setxkbmap", "-layout", "de"}, 0},
        {"us,de in its first group", {"setxkbmap", "-layout", "us,de"}, 0},
        {"us,de in its second group", {}, 1},
        {"us,de back in its first group", {}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.layout);
        if (!step.setxkbmap.empty()) {
            ASSERT_EQ(XSession::instance().run(step.setxkbmap), 0);
        }
        keyboard.lockGroup(step.group);
        const std::uint8_t z = keyboard.keycodeOf('z', step.group);
        const std::uint8_t y = keyboard.keycodeOf('y', step.group);
        const std::uint8_t k = keyboard.keycodeOf('k', step.group);
        ASSERT_TRUE(z && y && k);
        ASSERT_TRUE(tapHearsKeyAs(tap, keyboard, z, "z"));
        EXPECT_TRUE(keyboard.heldByAnother(z, controlAlt)) << "the grab is on the key that types z now";
        EXPECT_FALSE(keyboard.heldByAnother(y, controlAlt));
        windows.typed();
        const int before = acted;
        keyboard.press({control, alt, z});
        EXPECT_TRUE(waitFor([&] { return acted == before + 1; })) << "the shortcut acts";
        // The key that typed z before, and a plain key after it: both reach the window.
        keyboard.press({control, alt, y});
        keyboard.press({k});
        std::string arrived;
        EXPECT_TRUE(waitFor([&] { return (arrived += windows.typed()).size() >= 2; }));
        EXPECT_EQ(arrived.size(), 2u) << arrived;
        EXPECT_EQ(acted, before + 1);
    }
}

// A group switched while the tap reads a changed keymap (another program remapped a key just
// before): the switch's news comes in while the tap waits for the server's answers, and the grabs
// still move with it. Played many times so the switch lands inside a read.
TEST(X11KeyTap, AGroupSwitchedWhileTheKeymapIsReadIsTakenIn)
{
    REQUIRE_X_SESSION("setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us,de"}), 0);
    XKeyboard keyboard;
    keyboard.lockGroup(0);
    x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    tap.setDecider([](const KeyPress&) { return KeyDecision(true); });
    ASSERT_EQ(tap.grab(combo("ctrl+opt+y")), GrabResult::grabbed);
    const std::uint8_t y[] = {keyboard.keycodeOf('y', 0), keyboard.keycodeOf('y', 1)};
    ASSERT_TRUE(y[0] && y[1] && y[0] != y[1]);
    ASSERT_TRUE(tapHearsKeyAs(tap, keyboard, y[0], "y"));
    for (int round = 1; round <= 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int group = round % 2;
        ASSERT_TRUE(keyboard.remapSpareKey(round % 2 ? 0xffd1 : 0xffd2)); // F20, F21
        // The switch after a growing pause, so that some land while the tap reads the keymap.
        std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
        keyboard.lockGroup(group);
        ASSERT_TRUE(tapHearsKeyAs(tap, keyboard, y[group], "y"));
        EXPECT_TRUE(keyboard.heldByAnother(y[group], 0x04 | 0x08));
    }
}

// Random orders of layouts that move letters (Y/Z, A/Q, M) and of groups, with five such letters
// held: after each change every letter's grab is on the key that types it now, and no key that
// typed one before and types none of them now stays held.
TEST(X11KeyTap, GrabsOfLettersThatMoveFollowRandomLayoutSwitches)
{
    REQUIRE_X_SESSION("setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us"}), 0);
    x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    tap.setDecider([](const KeyPress&) { return KeyDecision(true); });
    const std::string letters = "ayzqm";
    for (const char letter : letters)
        ASSERT_EQ(tap.grab(combo((std::string("ctrl+opt+") + letter).c_str())), GrabResult::grabbed);
    XKeyboard keyboard;
    constexpr std::uint16_t controlAlt = 0x04 | 0x08;
    const auto keysOf = [&](int group) {
        std::map<char, std::uint8_t> keys;
        for (const char letter : letters)
            keys[letter] = keyboard.keycodeOf(std::uint32_t(letter), group);
        return keys;
    };
    const struct {
        const char* layout;
        int group;
    } layouts[] = {{"us", 0}, {"de", 0}, {"fr", 0}, {"us,de", 0}, {"us,de", 1}, {"fr,us", 0}, {"fr,us", 1}};
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    auto before = keysOf(0);
    std::string loaded = "us";
    for (int step = 0; step < 8; ++step) {
        const auto& next = layouts[random() % std::size(layouts)];
        SCOPED_TRACE(std::string("step ") + std::to_string(step) + ": " + next.layout + " group " + std::to_string(next.group));
        // One letter that moved shows when the tap has taken a change in.
        const auto heardMoved = [&](const std::map<char, std::uint8_t>& from, const std::map<char, std::uint8_t>& to) {
            for (const char letter : letters) {
                if (to.at(letter) != from.at(letter))
                    return tapHearsKeyAs(tap, keyboard, to.at(letter), std::string(1, letter));
            }
            return true;
        };
        auto passed = before;
        if (loaded != next.layout) {
            ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", next.layout}), 0);
            loaded = next.layout;
            // A layout loads with its first group in use: taken in before the next switch, so that
            // keys moving away and back ("fr,us" group 1 after "us") are seen to.
            keyboard.lockGroup(0);
            const auto first = keysOf(0);
            ASSERT_TRUE(heardMoved(before, first));
            passed = first;
        }
        keyboard.lockGroup(next.group);
        const auto now = keysOf(next.group);
        for (const char letter : letters)
            ASSERT_NE(now.at(letter), 0) << letter;
        ASSERT_TRUE(heardMoved(passed, now));
        std::set<std::uint8_t> held;
        for (const char letter : letters) {
            held.insert(now.at(letter));
            EXPECT_TRUE(keyboard.heldByAnother(now.at(letter), controlAlt)) << letter << " on " << int(now.at(letter));
        }
        for (const auto* keys : {&before, &passed}) {
            for (const auto& [letter, key] : *keys) {
                if (!held.count(key)) {
                    EXPECT_FALSE(keyboard.heldByAnother(key, controlAlt)) << "the key that typed " << letter;
                }
            }
        }
        before = now;
    }
}

// Layouts with a non-Latin group, switched as a user does: while the group in use has no key
// for a shortcut's letter, the key that types it in the first Latin group acts, and its press
// reaches no window; a plain letter is typing and stays the window's. Without any Latin group
// nothing is held for the letter.
TEST(X11KeyTap, ALetterTheGroupInUseLacksActsFromTheFirstLatinGroupsKey)
{
    REQUIRE_X_SESSION("xdotool", "setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    TestWindows windows;
    const auto front = windows.open("keys", "KeyProbe", QRect(200, 200, 300, 200));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(front)});
    XSession::instance().run({"xdotool", "windowfocus", "--sync", std::to_string(front)});
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us"}), 0);
    XKeyboard keyboard;
    const std::uint8_t n = keyboard.keycodeOf('n');
    const std::uint8_t k = keyboard.keycodeOf('k');
    const std::uint8_t control = keyboard.keycodeOf(0xffe3);
    const std::uint8_t alt = keyboard.keycodeOf(0xffe9);
    ASSERT_TRUE(n && k && control && alt);
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us,ru"}), 0);

    x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    std::mutex mutex;
    std::vector<std::string> decided;
    tap.setDecider([&](const KeyPress& press) {
        std::lock_guard lock(mutex);
        decided.push_back(press.combo.text());
        return KeyDecision(true);
    });
    const auto decisions = [&] {
        std::lock_guard lock(mutex);
        return decided.size();
    };
    ASSERT_EQ(tap.grab(combo("ctrl+opt+n")), GrabResult::grabbed);
    ASSERT_EQ(tap.grab(combo("k")), GrabResult::grabbed);
    constexpr std::uint16_t controlAlt = 0x04 | 0x08;
    const struct {
        const char* layout;
        int group;
        const char* heard; // the N key's combo as heard in that group: none for a Cyrillic letter
        bool acts;
    } steps[] = {
        {"us,ru", 0, "n", true},
        {"us,ru", 1, "", true},
        {"ru,us", 1, "n", true},
        {"ru,us", 0, "", true},
        {"us,ru", 0, "n", true},
        {"ru,gr", 1, "", false},
    };
    std::string loaded = "us,ru";
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.layout) + " group " + std::to_string(step.group));
        if (loaded != step.layout) {
            ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", step.layout}), 0);
            loaded = step.layout;
        }
        keyboard.lockGroup(step.group);
        ASSERT_TRUE(tapHearsKeyAs(tap, keyboard, n, step.heard));
        EXPECT_EQ(keyboard.heldByAnother(n, controlAlt), step.acts);
        const bool latinInUse = std::string(step.heard) == "n";
        EXPECT_EQ(keyboard.heldByAnother(k, 0), latinInUse) << "a plain letter is held only where its group has it";
        windows.typed();
        const auto before = decisions();
        keyboard.press({control, alt, n});
        if (step.acts) {
            EXPECT_TRUE(waitFor([&] { return decisions() == before + 1; })) << "the shortcut acts";
            std::lock_guard lock(mutex);
            EXPECT_EQ(decided.back(), "ctrl+opt+n");
        }
        // A plain key after it: only that reaches the window (its core symbol is read as the
        // first group's, which is Latin only for "us,ru").
        keyboard.press({k});
        if (std::string(step.layout) == "us,ru" && !latinInUse) {
            std::string arrived;
            EXPECT_TRUE(waitFor([&] { return (arrived += windows.typed()).size() >= 1; }));
            EXPECT_EQ(arrived, "k");
        }
        // The plain K acts where its group has it, as the shortcut does.
        const std::size_t expected = before + (step.acts ? 1 : 0) + (latinInUse ? 1 : 0);
        EXPECT_TRUE(waitFor([&] { return decisions() >= expected; }));
        EXPECT_EQ(decisions(), expected);
    }
}

// What a key is heard to type, as the list of shortcuts shows it: the group in use's character,
// also a Cyrillic or Greek letter and a dead key's accent.
TEST(X11KeyTap, AKeyIsHeardAsWhatItTypesInTheGroupInUse)
{
    REQUIRE_X_SESSION("setxkbmap");
    const auto restore = qScopeGuard([] { XSession::instance().run({"setxkbmap", "-layout", "us"}); });
    ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", "us"}), 0);
    XKeyboard keyboard;
    std::map<char, std::uint8_t> key;
    for (const char letter : std::string("zyq1[n"))
        ASSERT_TRUE(key[letter] = keyboard.keycodeOf(std::uint32_t(letter))) << letter;
    x11::X11KeyTap tap;
    ASSERT_TRUE(tap.isSupported());
    std::mutex mutex;
    QString heard;
    tap.setListener([&](const KeyPress& press) {
        std::lock_guard lock(mutex);
        heard = press.keyText;
    });
    const struct {
        const char* layout;
        int group;
        char usKey;
        const char16_t* text;
    } cases[] = {
        {"us,ru", 1, 'z', u"\u044f"},
        {"us,ru", 1, 'n', u"\u0442"},
        {"us,ru", 0, 'n', u"n"},
        {"de", 0, 'y', u"z"},
        {"fr", 0, 'q', u"a"},
        {"fr", 0, '1', u"&"},
        {"fr", 0, '[', u"^"},
        {"ru,gr", 1, 'z', u"\u03b6"},
        {"ru,gr", 0, 'z', u"\u044f"},
    };
    std::string loaded = "us";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " group " + std::to_string(c.group) + ", the US " + c.usKey + " key");
        if (loaded != c.layout) {
            ASSERT_EQ(XSession::instance().run({"setxkbmap", "-layout", c.layout}), 0);
            loaded = c.layout;
        }
        keyboard.lockGroup(c.group);
        const QString expected = QString::fromUtf16(c.text);
        // Pressed until the tap has taken the layout in.
        QString last;
        EXPECT_TRUE(waitFor(
            [&] {
                keyboard.press({key[c.usKey]});
                waitFor([] { return false; }, std::chrono::milliseconds(50));
                std::lock_guard lock(mutex);
                last = heard;
                return last == expected;
            },
            std::chrono::seconds(20)))
            << last.toStdString();
    }
}

} // namespace

namespace {

// A key taken on one window is ours only while that window has the keyboard: the server decides at
// each press, so a press typed into another window is that window's at once. Taken again on the
// root it is ours wherever the keyboard is, and back on the window it is the window's again.
TEST(X11KeyTap, AKeyTakenOnAWindowIsOursOnlyWhileItHasTheKeyboard)
{
    REQUIRE_X_SESSION("xdotool");
    X11KeyDriver driver; // its window "keys" has the keyboard
    const auto keys = std::stoul(XSession::instance().read({"xdotool", "getwindowfocus"}));
    const auto own = driver.windows.open("own", "OwnProbe", QRect(600, 200, 300, 200));
    std::atomic<int> decided = 0;
    driver.tap.setDecider([&](const KeyPress&) {
        ++decided;
        return true;
    });
    const auto focus = [&](std::uint32_t window) {
        XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
        XSession::instance().run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    };
    focus(std::uint32_t(keys)); // the window manager gave the new window the keyboard
    // Waits until exactly `text` reached our windows since the last look.
    const auto reached = [&](const std::string& text) {
        std::string all;
        return waitFor([&] {
            all += driver.windows.typed();
            return all == text;
        });
    };
    ASSERT_EQ(driver.tap.grab(combo("k"), own), GrabResult::grabbed);
    driver.type("kx");
    EXPECT_TRUE(reached("kx")) << "the focused window's";
    EXPECT_EQ(decided.load(), 0);

    focus(own);
    driver.type("k");
    EXPECT_TRUE(waitFor([&] { return decided.load() == 1; }));
    driver.type("x");
    EXPECT_TRUE(reached("x")) << "only the x";

    focus(std::uint32_t(keys));
    ASSERT_EQ(driver.tap.grab(combo("k")), GrabResult::grabbed) << "moved to the root";
    driver.type("k");
    EXPECT_TRUE(waitFor([&] { return decided.load() == 2; }));
    ASSERT_EQ(driver.tap.grab(combo("k"), own), GrabResult::grabbed) << "back on the window";
    driver.type("ky");
    EXPECT_TRUE(reached("ky"));
    EXPECT_EQ(decided.load(), 2);
    driver.tap.ungrab(combo("k"));
    focus(own);
    driver.type("k");
    EXPECT_TRUE(reached("k")) << "given back";
    EXPECT_EQ(decided.load(), 2);
}

} // namespace
