// SPDX-License-Identifier: MIT
#include "Recorder/InputSource.h"
#include "RecorderTesting.h"

#include "Platform/Fake/FakeKeyTap.h"
#include "Platform/Fake/FakePointerWatch.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tessellon::recorder {
namespace {

using Modifier = spec::KeyCombo::Modifier;

platform::KeyPress keyPress(std::uint16_t code, std::set<Modifier> modifiers = {}, const char* text = "", qint64 time = 0)
{
    platform::KeyPress press;
    press.isKnown = true;
    press.combo.keyCode = code;
    press.combo.modifiers = std::move(modifiers);
    press.keyText = QString::fromUtf8(text);
    press.time = time ? time : QDateTime::currentMSecsSinceEpoch();
    return press;
}

struct NameCase {
    platform::KeyPress press;
    std::string name;
};

TEST(InputSourceNames, ShortcutsAreNamedWithTheKeyComboWords)
{
    platform::KeyPress unnamed;
    unnamed.combo.modifiers = {Modifier::control};
    unnamed.nativeCode = 191;
    // Keys of a Cyrillic group and a dead key: no key code of ours, named by what they type.
    auto cyrillic = unnamed;
    cyrillic.combo.modifiers = {Modifier::control, Modifier::option};
    cyrillic.nativeCode = 52;
    cyrillic.keyText = QString::fromUtf16(u"\u044f");
    auto dead = unnamed;
    dead.nativeCode = 34;
    dead.keyText = QStringLiteral("^");
    const NameCase cases[] = {
        {keyPress(40, {Modifier::command, Modifier::shift}, "k"), "shift+cmd+k"},
        {keyPress(123, {Modifier::control, Modifier::option}), "ctrl+opt+left"},
        {keyPress(9, {Modifier::control}, "v"), "ctrl+v"},
        {keyPress(9, {Modifier::control, Modifier::shift}, "v"), "ctrl+shift+v"},
        {keyPress(21, {Modifier::command, Modifier::shift}, "4"), "shift+cmd+4"},
        {keyPress(111, {Modifier::control, Modifier::option}), "ctrl+opt+f12"},
        {keyPress(43, {Modifier::control}, ","), "ctrl+,"},
        {unnamed, "ctrl+key191"},
        {cyrillic, "ctrl+opt+\u044f"},
        {dead, "ctrl+^"},
        {keyPress(0, {Modifier::shift}, "a"), ""},
        {keyPress(0, {Modifier::option}, "a"), ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(InputSource::shortcutName(entry.press), entry.name) << entry.name;
}

class InputSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::application();
        source.onActivity = [this](InputSource::Activity&& activity) { reports.push_back(std::move(activity)); };
        source.start();
        ASSERT_TRUE(source.isRunning());
    }
    // Delivers what the listeners handed over.
    void settle() { testing::waitFor([] { return false; }, std::chrono::milliseconds(30)); }

    platform::FakeKeyTap keys;
    platform::FakePointerWatch pointer;
    InputSource source{keys, pointer, nullptr};
    std::vector<InputSource::Activity> reports;
};

TEST_F(InputSourceTest, KeysMakeOneBurstThatClosesAfterTheGap)
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 10000;
    for (int i = 0; i < 10; ++i)
        source.handleKey(keyPress(i == 9 ? 51 : 0, {}, "a", start + i * 100));
    EXPECT_TRUE(reports.empty());
    source.handleKey(keyPress(0, {}, "a", start + 900 + 2001));
    ASSERT_EQ(reports.size(), 1u);
    const auto& typing = std::get<core::InputBursts::Typing>(std::get<core::InputBursts::Burst>(reports[0]));
    EXPECT_EQ(typing.keystrokes, 10);
    EXPECT_EQ(typing.deletes, 1);
    EXPECT_EQ(typing.start, start);
    EXPECT_EQ(typing.end, start + 900);
    // The open one closes by the expiry timer.
    EXPECT_TRUE(testing::waitFor([&] { return reports.size() == 2; }, std::chrono::seconds(2)));
}

// The expiry timer looks once the newest input is due, not every so often: a burst still going
// when it looked, or one that opened after the last closed early, closes all the same.
TEST_F(InputSourceTest, EveryBurstClosesAfterItsGapWhateverCameBetween)
{
    struct Case {
        const char* name;
        std::function<void(qint64 now)> type;
        std::int64_t keystrokes; // of the burst the timer closes
    };
    const Case cases[] = {
        {"keys went on past the timer's first look",
            [this](qint64 now) {
                source.handleKey(keyPress(0, {}, "a", now - InputSource::burstGapMs + 50));
                source.handleKey(keyPress(0, {}, "a", now));
            },
            2},
        {"the last burst was closed before the timer started",
            [this](qint64 now) {
                keys.press(keyPress(0, {}, "a", now));
                source.finishBursts();
                settle();
                keys.press(keyPress(0, {}, "a", now - InputSource::burstGapMs));
                keys.press(keyPress(0, {}, "a", now - InputSource::burstGapMs + 1));
            },
            2},
    };
    for (const auto& c : cases) {
        reports.clear();
        c.type(QDateTime::currentMSecsSinceEpoch());
        ASSERT_TRUE(testing::waitFor([&] {
            return !reports.empty() && std::get<core::InputBursts::Typing>(std::get<core::InputBursts::Burst>(reports.back()))
                .keystrokes == c.keystrokes;
        }, std::chrono::milliseconds(3 * InputSource::burstGapMs))) << c.name;
    }
}

TEST_F(InputSourceTest, ShortcutsModifiersAndClicksThroughTheListeners)
{
    platform::KeyPress control = keyPress(0, {Modifier::control});
    control.isKnown = false;
    control.isModifierKey = true;
    keys.press(control);
    keys.press(keyPress(9, {Modifier::control}, "v"));
    pointer.move({40, 50});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pointer.press(1, now);
    pointer.press(1, now + 100);
    pointer.press(3, now + 2000);
    settle();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(std::get<InputSource::Shortcut>(reports[0]).keys, "ctrl+v");
    const auto& second = std::get<InputSource::Click>(reports[2]);
    EXPECT_EQ(second.button, "left");
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.at, QPoint(40, 50));
    EXPECT_EQ(std::get<InputSource::Click>(reports[3]).button, "right");
    source.finishBursts();
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(InputSourceTest, AHeldKeyCountsEachRepeatAHeldShortcutOnce)
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 10000;
    for (int i = 0; i < 24; ++i)
        keys.press(keyPress(11, {}, "b", start + i * 40), i > 0);
    for (int i = 0; i < 5; ++i)
        keys.press(keyPress(9, {Modifier::control}, "v", start + 1000 + i * 40), i > 0);
    settle();
    source.finishBursts();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(std::get<InputSource::Shortcut>(reports[0]).keys, "ctrl+v");
    EXPECT_EQ(std::get<core::InputBursts::Typing>(std::get<core::InputBursts::Burst>(reports[1])).keystrokes, 24);
}

TEST_F(InputSourceTest, ScrollsAddUpAndCloseAfterTyping)
{
    pointer.scroll(0, 3);
    pointer.scroll(0, -1);
    keys.press(keyPress(0, {}, "a"));
    settle();
    source.finishBursts();
    ASSERT_EQ(reports.size(), 2u);
    const auto& first = std::get<core::InputBursts::Burst>(reports[0]);
    EXPECT_TRUE(std::holds_alternative<core::InputBursts::Typing>(first));
    EXPECT_EQ(std::get<core::InputBursts::Scroll>(std::get<core::InputBursts::Burst>(reports[1])).dy, 2);
}

// A click whose element is asked for is reported once, with the answer, whether it comes before
// the click is handed over, later from another thread, or never (then without, when the input is
// finished).
TEST(InputSourceClicks, AClickIsReportedOnceWithItsElement)
{
    enum class Answer { atOnce, later, never };
    for (const auto mode : {Answer::atOnce, Answer::later, Answer::never}) {
        SCOPED_TRACE(int(mode));
        testing::application();
        platform::FakeKeyTap keys;
        platform::FakePointerWatch pointer;
        InputSource source{keys, pointer, nullptr};
        std::vector<InputSource::Activity> reports;
        source.onActivity = [&](InputSource::Activity&& activity) { reports.push_back(std::move(activity)); };
        std::thread answering;
        InputSource::ElementAnswer unanswered;
        source.askTarget = [&](QPoint, qint64, qint64& pid, InputSource::ElementAnswer answer) -> std::uint64_t {
            pid = 42;
            const std::uint64_t ticket = 7;
            if (mode == Answer::atOnce) {
                answer(ticket, {{"role", "AXButton"}});
            } else if (mode == Answer::later) {
                answering = std::thread([answer, ticket] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    answer(ticket, {{"role", "AXButton"}});
                });
            } else {
                unanswered = answer;
            }
            return ticket;
        };
        source.start();
        pointer.move({40, 50});
        pointer.press(1, QDateTime::currentMSecsSinceEpoch());
        testing::waitFor([] { return false; }, std::chrono::milliseconds(80));
        if (answering.joinable())
            answering.join();
        if (mode == Answer::never) {
            EXPECT_TRUE(reports.empty());
            source.finishAll();
        }
        ASSERT_EQ(reports.size(), 1u);
        const auto& click = std::get<InputSource::Click>(reports[0]);
        EXPECT_EQ(click.target, 7u);
        EXPECT_EQ(click.targetPid, 42);
        EXPECT_EQ(click.payload, (core::JSONValue::Object{{"button", "left"}, {"count", 1}, {"x", 40}, {"y", 50}}));
        if (mode == Answer::never)
            EXPECT_FALSE(click.element);
        else
            EXPECT_EQ(click.element, (core::JSONValue::Object{{"role", "AXButton"}}));
        source.finishAll();
        EXPECT_EQ(reports.size(), 1u);
    }
}

// A run of clicks wakes the main thread a few times a second, not once a click: they are handed
// over in batches, none held longer than about a batch; the first click after the run goes at once.
TEST(InputSourceClicks, ARunOfClicksIsHandedOverInBatches)
{
    testing::application();
    platform::FakeKeyTap keys;
    platform::FakePointerWatch pointer;
    InputSource source{keys, pointer, nullptr};
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> heard, handed;
    source.onActivity = [&](InputSource::Activity&& activity) {
        if (std::holds_alternative<InputSource::Click>(activity))
            handed.push_back(clock.elapsed());
    };
    source.start();
    pointer.move({40, 50});
    constexpr int clicks = 20;
    for (int i = 0; i < clicks; ++i) {
        heard.push_back(clock.elapsed());
        pointer.press(i % 2 ? 1 : 3, QDateTime::currentMSecsSinceEpoch());
        testing::waitFor([] { return false; }, std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(testing::waitFor([&] { return handed.size() == clicks; }));
    int batches = 1;
    for (std::size_t i = 1; i < handed.size(); ++i)
        batches += handed[i] - handed[i - 1] > 5;
    // A batch a click timer apart, and the first click at once (a loaded machine spreads the run).
    const auto spread = heard.back() - heard.front();
    EXPECT_LE(batches, 2 + spread / InputSource::clickBatchMs) << "clicks over " << spread << " ms";
    for (int i = 0; i < clicks; ++i)
        EXPECT_LT(handed[i] - heard[i], 1000) << "click " << i;

    testing::waitFor([] { return false; }, std::chrono::milliseconds(3 * InputSource::clickBatchMs));
    const auto before = clock.elapsed();
    pointer.press(1, QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(testing::waitFor([&] { return handed.size() == clicks + 1; }));
    EXPECT_LT(handed.back() - before, InputSource::clickBatchMs) << "the first click after the run waited for a batch";
}

// Clicks are handed over in the order they were heard, each with its own element, however their
// answers come: a double click at a cold start answers the first late and the second at once.
TEST(InputSourceClicks, ClicksKeepTheirOrderAndTheirElements)
{
    testing::application();
    platform::FakeKeyTap keys;
    platform::FakePointerWatch pointer;
    InputSource source{keys, pointer, nullptr};
    std::vector<InputSource::Activity> reports;
    source.onActivity = [&](InputSource::Activity&& activity) { reports.push_back(std::move(activity)); };
    std::uint64_t tickets = 0;
    std::thread late;
    source.askTarget = [&](QPoint, qint64, qint64& pid, InputSource::ElementAnswer answer) -> std::uint64_t {
        pid = 42;
        const std::uint64_t ticket = ++tickets;
        core::JSONValue::Object element{{"title", ticket == 1 ? "first" : "second"}};
        if (ticket == 1) {
            late = std::thread([answer, ticket, element]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                answer(ticket, std::move(element));
            });
        } else {
            answer(ticket, std::move(element));
        }
        return ticket;
    };
    source.start();
    pointer.move({40, 50});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pointer.press(1, now);
    pointer.press(1, now + 100);
    EXPECT_TRUE(testing::waitFor([&] { return reports.size() == 2; }, std::chrono::seconds(2)));
    late.join();
    ASSERT_EQ(reports.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& click = std::get<InputSource::Click>(reports[i]);
        EXPECT_EQ(click.count, int(i + 1));
        EXPECT_EQ(click.element, (core::JSONValue::Object{{"title", i == 0 ? "first" : "second"}}));
    }
}

// The element's answer comes on the accessibility thread, which the source does not stop: an
// answer that comes while the source is being destroyed neither reaches it nor brings the
// process down. The race is repeated many times.
TEST(InputSourceClicks, AnAnswerWhileTheSourceGoesIsDropped)
{
    testing::application();
    for (int round = 0; round < 2000; ++round) {
        platform::FakeKeyTap keys;
        platform::FakePointerWatch pointer;
        std::atomic<bool> going{false};
        std::thread answering;
        auto source = std::make_unique<InputSource>(keys, pointer, nullptr);
        int reported = 0;
        source->onActivity = [&](InputSource::Activity&&) { ++reported; };
        source->askTarget = [&](QPoint, qint64, qint64& pid, InputSource::ElementAnswer answer) -> std::uint64_t {
            pid = 42;
            answering = std::thread([&going, answer] {
                while (!going.load())
                    std::this_thread::yield();
                answer(1, {{"role", "AXButton"}});
            });
            return 1;
        };
        source->start();
        pointer.press(1, QDateTime::currentMSecsSinceEpoch());
        going = true;
        source.reset();
        answering.join();
        QCoreApplication::processEvents();
        ASSERT_EQ(reported, 0) << "round " << round;
    }
}

} // namespace
} // namespace tessellon::recorder
