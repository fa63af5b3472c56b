// SPDX-License-Identifier: MIT
#include "XSession.h"
#include "XWindows.h"

#include "Platform/ConfirmedAnnouncer.h"
#include "Platform/Fake/FakeNotifications.h"
#include "Platform/Fake/FakeSyntheticInput.h"
#include "Platform/SyntheticMarker.h"
#include "Platform/X11/X11KeyTap.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11SyntheticInput.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <thread>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::spec::KeyCombo;

namespace {

// Letters with no key on a US layout, a combining accent, a character beyond the basic plane and
// repeats of keyless letters.
const QString everyKind = QStringLiteral("Hi, wörld — ☃ 日本語 e\u0301 🙂 ΑΒΓΔΕΖΗ ΗΖΕΔΓΒΑ öö\tend");

TEST(SyntheticMarker, MarksOnlyXTestEventsUntilTheAnnouncedTimeInEveryProcess)
{
    FakeNotifications notifications;
    SyntheticMarker sender(notifications), receiver(notifications);
    sender.announce(10'000);
    sender.announce(5'000); // an earlier end never shortens a running mark
    struct Case {
        qint64 at;
        bool fromXTest;
        bool ours;
    };
    const Case cases[] = {{9'000, true, true}, {10'000, true, true}, {10'001, true, false}, {9'000, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(sender.isOurs(c.at, 0, c.fromXTest), c.ours) << c.at;
        EXPECT_EQ(receiver.isOurs(c.at, 0, c.fromXTest), c.ours) << c.at;
    }
}

// Once the sender's input has reached the display server, XTest events the server stamped later
// are another tool's, however late they are read; the next mark holds again.
TEST(SyntheticMarker, EndsWithTheServerTimeOfTheSendersLastEvent)
{
    struct Case {
        quint32 through; // the server's time when the sender's input had all arrived
        quint32 stamped; // an XTest event's server time
        bool ours;
    };
    const Case cases[] = {
        // The end may be stamped a little before our last events: 100 ms are still ours.
        {500, 499, true}, {500, 600, true}, {500, 601, false}, {500, 900, false},
        {500, 0, true}, // no server time known: the mark's end in wall time decides
        {0xfffffff0u, 0xffffffe0u, true}, {0xfffffff0u, 200, false}, // past the server clock's wrap
    };
    for (const auto& c : cases) {
        FakeNotifications notifications;
        SyntheticMarker sender(notifications), receiver(notifications);
        sender.announce(10'000);
        EXPECT_TRUE(receiver.isOurs(9'000, c.stamped, true)) << "while the mark is open: " << c.stamped;
        sender.finished(c.through);
        EXPECT_EQ(sender.isOurs(9'000, c.stamped, true), c.ours) << c.through << " " << c.stamped;
        EXPECT_EQ(receiver.isOurs(9'000, c.stamped, true), c.ours) << c.through << " " << c.stamped;
        sender.announce(12'000);
        EXPECT_TRUE(receiver.isOurs(9'000, c.stamped, true)) << "a new mark: " << c.stamped;
    }
}

// A mark that asks is answered once it holds in the receiving process, and only then.
TEST(SyntheticMarker, ConfirmsAMarkThatAsksOnceItHolds)
{
    struct Case {
        const char* data;
        bool holds;      // the receiver takes XTest input up to 5000 for ours
        bool confirmed;  // the confirmation carries the ask back
    };
    const Case cases[] = {
        {R"({"until": "5000", "ask": "k1"})", true, true},
        {R"({"until": "5000"})", true, false},
        {R"({"until": "soon", "ask": "k1"})", false, false},
        {R"({"ask": "k1"})", false, false},
        {R"({"until": 5000, "ask": "k1"})", false, false}, // a number: an unreadable notification
    };
    for (const auto& c : cases) {
        FakeNotifications notifications;
        SyntheticMarker receiver(notifications);
        notifications.deliver(QString::fromLatin1(syntheticMarkName), *tessellon::core::JSONValue::parse(c.data)->object());
        EXPECT_EQ(receiver.isOurs(5000, 0, true), c.holds) << c.data;
        const bool confirmed = !notifications.posted().isEmpty()
            && notifications.posted().back() == qMakePair(QString::fromLatin1(syntheticMarkConfirmation),
                Notifications::UserInfo{{QStringLiteral("ask"), QStringLiteral("k1")}});
        EXPECT_EQ(confirmed, c.confirmed) << c.data;
        EXPECT_LE(notifications.posted().size(), 1) << c.data;
    }
}

// A mark holds from its announcement, told before it is confirmed (so what stands in the way of
// our input is out of it first), until its input is through or its time has passed.
TEST(SyntheticMarker, HoldsFromBeforeItsConfirmationUntilItsInputIsThroughOrItsTimeHasPassed)
{
    application();
    struct Receiver {
        FakeNotifications notifications;
        SyntheticMarker marker{notifications};
        std::vector<std::pair<bool, qsizetype>> told; // holds, and how much had been posted by then
        Receiver()
        {
            QObject::connect(&marker, &SyntheticMarker::holdsChanged,
                [this](bool holds) { told.emplace_back(holds, notifications.posted().size()); });
        }
        void deliver(const std::string& json)
        {
            notifications.deliver(QString::fromLatin1(syntheticMarkName), *tessellon::core::JSONValue::parse(json)->object());
        }
        void mark(qint64 fromNowMs)
        {
            deliver(R"({"until": ")" + std::to_string(QDateTime::currentMSecsSinceEpoch() + fromNowMs) + R"(", "ask": "k"})");
        }
    };
    using Told = std::vector<std::pair<bool, qsizetype>>;

    Receiver through;
    through.mark(60'000);
    EXPECT_EQ(through.told, (Told{{true, 0}})) << "told before the confirmation left";
    EXPECT_EQ(through.notifications.posted().size(), 1);
    through.mark(60'000);
    through.deliver(R"({"through": "7"})");
    EXPECT_EQ(through.told, (Told{{true, 0}, {false, 2}})) << "once each, and through ends it";
    EXPECT_FALSE(through.marker.holds());

    Receiver timed;
    timed.mark(-1); // over already
    EXPECT_TRUE(timed.told.empty());
    timed.mark(150);
    EXPECT_TRUE(timed.marker.holds());
    EXPECT_TRUE(waitFor([&] { return !timed.marker.holds(); })) << "the mark's time passed";
    EXPECT_EQ(timed.told, (Told{{true, 1}, {false, 2}}));
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch(), timed.marker.until());
}

// A poster whose answer the test chooses, keeping what was asked.
class ScriptedPoster final : public MessagePoster {
public:
    explicit ScriptedPoster(Answer answer)
        : m_answer(answer)
    {
    }
    bool post(const std::string&, const Entries&) override { return true; }
    Answer ask(const std::string& name, const Entries& entries, const std::string& answer, const std::string& application,
        std::chrono::milliseconds) override
    {
        asked.push_back(name + " " + entries.at("until") + " " + answer + " " + application);
        return m_answer;
    }
    std::vector<std::string> asked;

private:
    Answer m_answer;
};

TEST(ConfirmedAnnouncer, HoldsInputBackUntilTheApplicationConfirms)
{
    const std::int64_t limit = ConfirmedAnnouncer::limit.count();
    struct Case {
        MessagePoster::Answer answer;
        std::optional<std::int64_t> until;
    };
    const Case cases[] = {
        {MessagePoster::Answer::answered, 1000 + limit},
        {MessagePoster::Answer::nobodyToAsk, 1000 + limit}, // nothing records: nothing to wait for
        {MessagePoster::Answer::none, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedPoster poster(c.answer);
        ConfirmedAnnouncer announcer(poster);
        EXPECT_EQ(announcer.announce(1000), c.until) << int(c.answer);
        EXPECT_EQ(poster.asked, std::vector<std::string>{"sh.tessellon.synthesising " + std::to_string(1000 + limit)
                                    + " sh.tessellon.synthesising.confirmed sh.tessellon.app"});
    }
}

struct FakeInputDriver {
    FakeSyntheticInput input;
    static std::string skipReason() { return {}; }
    void focusTypingTarget() {}
    QString typed(const QString&) { return input.typed(); }
};

struct X11InputDriver {
    x11::X11SyntheticInput input;
    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("typed.txt"));

    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        if (auto lacking = XSession::lacking("xterm"); !lacking.empty())
            return lacking;
        return XSession::lacking("xdotool");
    }
    // A terminal whose input lands in a file, line by line.
    void focusTypingTarget()
    {
        const QString ready = folder.filePath(QStringLiteral("ready"));
        XSession::instance().launch({"xterm", "-u8", "-T", "typing", "-e", "sh", "-c",
                                        "stty -echo; touch " + ready.toStdString() + "; exec cat > " + file.toStdString()},
            {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
        const auto id = XSession::instance().read({"xdotool", "search", "--sync", "--name", "^typing$"});
        const std::string window = id.substr(0, id.find('\n'));
        XSession::instance().run({"xdotool", "windowactivate", "--sync", window});
        waitFor([&] { return QFile::exists(ready) && XSession::instance().read({"xdotool", "getwindowfocus", "-f"}) == window; });
    }
    QString typed(const QString& expected)
    {
        QString text;
        waitFor([&] {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(f.readAll());
            return text.size() >= expected.size();
        });
        return text;
    }
};

template <typename Driver>
class SyntheticInputContract : public DriverTest<Driver> {
protected:
    void SetUp() override
    {
        DriverTest<Driver>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(this->driver->input.isSupported());
    }
};

using InputDrivers = ::testing::Types<FakeInputDriver, X11InputDriver>;
TYPED_TEST_SUITE(SyntheticInputContract, InputDrivers);

TYPED_TEST(SyntheticInputContract, EveryCharacterArrives)
{
    this->driver->focusTypingTarget();
    const QString text = everyKind + QLatin1Char('\n');
    ASSERT_TRUE(this->driver->input.typeText(text));
    EXPECT_EQ(this->driver->typed(text).toStdString(), text.toStdString());
}

TYPED_TEST(SyntheticInputContract, RefusesClicksThatCannotBeMade)
{
    auto& input = this->driver->input;
    EXPECT_FALSE(input.click(QPoint(10, 10), 0, 1));
    EXPECT_FALSE(input.click(QPoint(10, 10), 1, 0));
}

// Keys and clicks as the session sees them: through the key tap and the pointer watch, with the
// marker telling ours from another tool's.
TEST(X11SyntheticInput, KeysAndClicksArriveMarkedAsOursWhileOtherToolsStayTheUsers)
{
    REQUIRE_X_SESSION("xdotool");
    application();
    FakeNotifications notifications;
    SyntheticMarker marker(notifications);
    x11::X11SyntheticInput input(&marker);
    x11::X11KeyTap tap;
    x11::X11PointerWatch watch;
    TestWindows windows;
    const auto target = windows.open("keys", "KeyProbe", QRect(100, 100, 300, 200));
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(target)});

    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> keys; // combo text, ours
    std::vector<PointerEvent> presses;
    tap.setListener([&](const KeyPress& press) {
        std::lock_guard lock(mutex);
        if (press.isKnown)
            keys.emplace_back(press.combo.text(), marker.isOurs(press.time, press.serverTime, press.isSynthetic));
    });
    ASSERT_TRUE(watch.start([&](const PointerEvent& e) {
        std::lock_guard lock(mutex);
        if (e.kind == PointerEvent::Kind::press)
            presses.push_back(e);
    }));

    ASSERT_TRUE(input.pressKey(*KeyCombo::parse("shift+k")));
    ASSERT_TRUE(input.click(QPoint(250, 150), 1, 2));
    EXPECT_EQ(windows.typed(), "K");
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return presses.size() == 2 && !keys.empty();
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(presses[0].position, QPoint(250, 150));
        EXPECT_EQ(presses[1].clickCount, 2);
        EXPECT_EQ(keys, (std::vector<std::pair<std::string, bool>>{{"shift+k", true}}));
        keys.clear();
    }

    // With the mark refused, nothing is sent at all.
    ScriptedPoster refusing(MessagePoster::Answer::none);
    ConfirmedAnnouncer unconfirmed(refusing);
    x11::X11SyntheticInput held(&unconfirmed);
    QString error;
    EXPECT_FALSE(held.pressKey(*KeyCombo::parse("x"), &error));
    EXPECT_FALSE(held.click(QPoint(250, 150), 1, 1, &error));
    EXPECT_FALSE(held.typeText(QStringLiteral("ö"), &error));
    EXPECT_EQ(error, QString::fromLatin1(SyntheticInput::unconfirmed));

    // Once the mark has run out, xdotool's keys are the user's.
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::milliseconds(marker.until() + 50)));
    XSession::instance().run({"xdotool", "type", "q"});
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return !keys.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, bool>>{{"q", false}})) << "the refused key never came";
    EXPECT_EQ(presses.size(), 2u) << "nor the refused click";
}

} // namespace
