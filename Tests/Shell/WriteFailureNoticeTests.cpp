// SPDX-License-Identifier: MIT
// The user is told when the activity database takes no writes for a while, and nothing recorded
// meanwhile is lost once it takes them again.
#include "Platform/Fake/FakeDesktopNotifications.h"
#include "Recorder/Recorder.h"
#include "Support/EventWait.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/WriteFailureNotice.h"
#include "TessellonCore/EventStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessellon::app::testing {
namespace {

using namespace std::chrono_literals;
using core::Event;

std::size_t stored(const std::filesystem::path& database)
{
    return core::EventStore(database).events(0, std::numeric_limits<std::int64_t>::max()).size();
}

// Another program holds the database's write lock, as a sync tool or a second reader-writer may for minutes.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& database)
        : m_store(database)
    {
        m_store.prepare("BEGIN EXCLUSIVE").step();
    }
    void release() { m_store.prepare("COMMIT").step(); }

private:
    core::EventStore m_store;
};

TEST(WriteFailureNotice, WritesThatFailForAWhileAreToldOnceAndWhatWasRecordedIsWrittenWhenTheyWork)
{
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "notification service" : "no notification service");
        const tessellon::testing::TemporaryFolder home;
        const auto database = home / "tessellon.sqlite";
        recorder::Recorder recorder(recorder::Recorder::storeWriter(database), database);
        platform::FakeDesktopNotifications notifications;
        notifications.setSupported(service);
        WriteFailureNotice notice(recorder, &notifications, 100ms);
        QStringList fallback;
        notice.fallback = [&](const QString& title, const QString& body) { fallback << title + u'|' + body; };

        HeldLock lock(database);
        for (int i = 0; i < 5; ++i)
            recorder.record(Event::Kind::appActivate, {{"bundle", "first"}});
        recorder.flush();
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return notice.told(); }, 20000));
        const QString error = QString::fromStdString(recorder.lastWriteError().value_or(""));
        EXPECT_FALSE(error.isEmpty());
        if (service) {
            ASSERT_EQ(notifications.shown().size(), 1);
            EXPECT_EQ(notifications.shown().first().first, WriteFailureNotice::title());
            EXPECT_TRUE(notifications.shown().first().second.contains(error)) << notifications.shown().first().second.toStdString();
            EXPECT_TRUE(fallback.isEmpty());
        } else {
            EXPECT_TRUE(notifications.shown().isEmpty());
            ASSERT_EQ(fallback.size(), 1);
            EXPECT_TRUE(fallback[0].startsWith(WriteFailureNotice::title() + u'|'));
        }

        // More failures and more events while it fails: told once.
        for (int i = 0; i < 3; ++i)
            recorder.record(Event::Kind::appActivate, {{"bundle", "second"}});
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return recorder.bufferedCount() >= 8; }, 20000));
        EXPECT_EQ(notifications.shown().size() + fallback.size(), 1);

        lock.release();
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return !recorder.lastWriteError(); }, 20000));
        EXPECT_FALSE(notice.told());
        EXPECT_TRUE(notifications.shown().isEmpty()) << "taken away once writes work";
        EXPECT_EQ(fallback.size(), service ? 0 : 1);
        recorder.flush();
        recorder.waitForWrites();
        EXPECT_EQ(stored(database), 8u) << "nothing recorded while it failed is lost";
    }
}

TEST(WriteFailureNotice, AFailureShorterThanTheWaitTellsNothing)
{
    const tessellon::testing::TemporaryFolder home;
    const auto database = home / "tessellon.sqlite";
    recorder::Recorder recorder(recorder::Recorder::storeWriter(database), database);
    platform::FakeDesktopNotifications notifications;
    int fallbacks = 0;
    WriteFailureNotice notice(recorder, &notifications);
    notice.fallback = [&](const QString&, const QString&) { ++fallbacks; };
    {
        HeldLock lock(database);
        recorder.record(Event::Kind::appActivate, {{"bundle", "x"}});
        recorder.flush();
        ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return recorder.lastWriteError().has_value(); }, 20000));
        lock.release();
    }
    ASSERT_TRUE(tessellon::testing::waitForEvents([&] { return !recorder.lastWriteError(); }, 20000));
    EXPECT_FALSE(notice.told());
    EXPECT_TRUE(notifications.shown().isEmpty());
    EXPECT_EQ(fallbacks, 0);
    EXPECT_EQ(stored(database), 1u);
}

} // namespace
} // namespace tessellon::app::testing
