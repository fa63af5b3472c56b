// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Platform/Fake/FakeSession.h"
#include "Platform/MergedSession.h"
#include "Platform/X11/X11ScreensAsleep.h"

#include <QTest>

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;
using Reason = Session::Reason;

namespace {

struct FakeAsleepDriver {
    FakeSession session;
    static std::string skipReason() { return {}; }
    void sleep() { session.set(Reason::ScreensAsleep, true); }
    void wake() { session.set(Reason::ScreensAsleep, false); }
};

// The server's screen saver, as a blanking timeout or `xset dpms force off` turns it on. (Xvfb
// has no DPMS extension, so the DPMS reading is not exercised here.)
struct X11AsleepDriver {
    x11::X11ScreensAsleep session;
    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        return XSession::lacking("xset");
    }
    void sleep() { XSession::instance().run({"xset", "s", "activate"}); }
    void wake() { XSession::instance().run({"xset", "s", "reset"}); }
};

template <typename Driver>
class ScreensAsleepContract : public DriverTest<Driver> {
};

using AsleepDrivers = ::testing::Types<FakeAsleepDriver, X11AsleepDriver>;
TYPED_TEST_SUITE(ScreensAsleepContract, AsleepDrivers);

TYPED_TEST(ScreensAsleepContract, ReportsTheScreensGoingToSleepAndWaking)
{
    auto& session = this->driver->session;
    ASSERT_TRUE(session.isSupported(Reason::ScreensAsleep));
    this->driver->wake();
    QTest::qWait(50);
    ASSERT_FALSE(session.holds(Reason::ScreensAsleep));
    std::vector<std::pair<Reason, bool>> seen;
    QObject::connect(&session, &Session::changed, &session, [&](Reason reason, bool holds) { seen.emplace_back(reason, holds); });

    this->driver->sleep();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
    EXPECT_TRUE(session.holds(Reason::ScreensAsleep));
    this->driver->wake();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 5000));
    EXPECT_FALSE(session.holds(Reason::ScreensAsleep));
    const std::vector<std::pair<Reason, bool>> expected{{Reason::ScreensAsleep, true}, {Reason::ScreensAsleep, false}};
    EXPECT_EQ(seen, expected);
}

TEST(X11ScreensAsleep, FollowsOnlyTheScreens)
{
    application();
    if (!XSession::instance().unavailable().empty())
        GTEST_SKIP() << XSession::instance().unavailable();
    const x11::X11ScreensAsleep session;
    for (const Reason reason : {Reason::Asleep, Reason::Locked, Reason::Inactive})
        EXPECT_FALSE(session.isSupported(reason));
}

// A source that follows only some reasons.
class PartialSession final : public Session {
public:
    explicit PartialSession(std::vector<Reason> supported)
        : m_supported(std::move(supported))
    {
    }
    bool isSupported(Reason reason) const override { return std::find(m_supported.begin(), m_supported.end(), reason) != m_supported.end(); }
    bool holds(Reason reason) const override { return m_holds.contains(reason); }
    void set(Reason reason, bool holds)
    {
        holds ? void(m_holds.insert(reason)) : void(m_holds.remove(reason));
        emit changed(reason, holds);
    }

private:
    std::vector<Reason> m_supported;
    QSet<Reason> m_holds;
};

TEST(MergedSession, AReasonHoldsWhileAnySourceThatFollowsItSaysSo)
{
    application();
    auto owned = std::make_unique<FakeSession>();
    auto onlyScreens = std::make_unique<PartialSession>(std::vector<Reason>{Reason::ScreensAsleep});
    auto* bus = owned.get();
    auto* server = onlyScreens.get();
    std::vector<std::unique_ptr<Session>> sources;
    sources.push_back(std::move(owned));
    sources.push_back(std::move(onlyScreens));
    MergedSession merged(std::move(sources));
    std::vector<std::pair<Reason, bool>> seen;
    QObject::connect(&merged, &Session::changed, &merged, [&](Reason reason, bool holds) { seen.emplace_back(reason, holds); });

    struct Step {
        Session* source;
        Reason reason;
        bool holds;
        bool mergedAfter;
        bool reported; // whether the merged session reports a change
    };
    const Step steps[] = {
        {server, Reason::ScreensAsleep, true, true, true},
        {bus, Reason::ScreensAsleep, true, true, false},   // already asleep
        {server, Reason::ScreensAsleep, false, true, false}, // the other still says so
        {bus, Reason::Locked, true, true, true},           // reasons are apart
        {bus, Reason::ScreensAsleep, false, false, true},
        {server, Reason::Locked, true, true, false},       // a source that does not follow it counts for nothing
        {bus, Reason::Locked, false, false, true},
    };
    for (const Step& step : steps) {
        seen.clear();
        if (step.source == bus)
            bus->set(step.reason, step.holds);
        else
            server->set(step.reason, step.holds);
        EXPECT_EQ(merged.holds(step.reason), step.mergedAfter) << int(&step - steps);
        EXPECT_EQ(seen.size(), step.reported ? 1u : 0u) << int(&step - steps);
        if (step.reported && !seen.empty()) {
            EXPECT_EQ(seen.front(), std::make_pair(step.reason, step.mergedAfter));
        }
    }
    EXPECT_TRUE(merged.isSupported(Reason::Inactive));
    const MergedSession none({});
    EXPECT_FALSE(none.isSupported(Reason::ScreensAsleep));
    EXPECT_FALSE(none.holds(Reason::ScreensAsleep));
}

} // namespace
