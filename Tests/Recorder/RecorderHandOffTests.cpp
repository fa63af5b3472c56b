// SPDX-License-Identifier: MIT
// The recorder's hand-offs from worker threads back to the main thread, built with Qt's assertions
// compiled in (as a debug build has them; release builds leave them out), so a continuation that
// reaches an object already gone aborts this suite instead of passing unnoticed.
#include "Platform/Defaults.h"
#include "Recorder/Recorder.h"
#include "RecorderTesting.h"
#include "TessellonCore/EventStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace tessellon::recorder {
namespace {

using testing::application;
using testing::waitFor;

constexpr const char* secretTitle = "API_KEY=abc123 — editor";

std::string storedTitle(const std::string& path)
{
    core::EventStore store(path);
    const auto events = store.events(0, std::numeric_limits<std::int64_t>::max());
    return events.empty() ? std::string() : events.front().window.value_or("").str();
}

class StoredSecretsRedaction : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(folder.isValid());
        core::EventStore store(database);
        core::Event event;
        event.ts = 1000;
        event.bootID = "boot";
        event.kind = core::Event::Kind::windowTitle;
        event.window = secretTitle;
        store.append({event});
    }

    QTemporaryDir folder;
    std::string database = folder.filePath(QStringLiteral("activity.sqlite")).toStdString();
    std::unique_ptr<platform::Defaults> defaults =
        std::make_unique<platform::Defaults>(folder.filePath(QStringLiteral("settings.json")));
};

TEST_F(StoredSecretsRedaction, SettingsGoneBeforeTheRewriteEndsAreLeftAlone)
{
    // Another connection's write lock holds the rewrite back until the settings are gone.
    core::EventStore blocker(database);
    blocker.prepare("BEGIN IMMEDIATE").step();
    Recorder::redactStoredSecretsOnce(*defaults, database);
    defaults.reset();
    blocker.prepare("COMMIT").step();

    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(storedTitle(database), "API_KEY=[secret] — editor");
}

TEST_F(StoredSecretsRedaction, MarksItselfDoneOnceTheRewriteSucceeded)
{
    Recorder::redactStoredSecretsOnce(*defaults, database);
    EXPECT_TRUE(waitFor([&] { return defaults->boolValue(QStringLiteral("storedSecretsRedacted"), false); }));
    EXPECT_EQ(storedTitle(database), "API_KEY=[secret] — editor");
}

// Text stored before the redaction learnt a shape is rewritten once more, then left alone.
TEST_F(StoredSecretsRedaction, RunsAgainWhenTheRulesLearntNewShapes)
{
    defaults->setBool(QStringLiteral("storedSecretsRedacted"), true); // done with the first rules
    Recorder::redactStoredSecretsOnce(*defaults, database);
    EXPECT_TRUE(waitFor([&] { return defaults->number(QStringLiteral("storedSecretsRedactionRules")).has_value(); }));
    EXPECT_EQ(storedTitle(database), "API_KEY=[secret] — editor");

    core::EventStore(database).prepare("UPDATE events SET window = 'API_KEY=abcdefgh12345678abcdefgh — editor'").step();
    Recorder::redactStoredSecretsOnce(*defaults, database);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(storedTitle(database), "API_KEY=abcdefgh12345678abcdefgh — editor") << "done with these rules";
}

// A store rewritten with the rules before prompts, cookies and the like were known is rewritten
// once more.
TEST_F(StoredSecretsRedaction, RunsAgainAfterTheRulesOfTheLastRewrite)
{
    core::EventStore(database).prepare("UPDATE events SET window = 'Enter password: hunter2 — terminal'").step();
    defaults->setBool(QStringLiteral("storedSecretsRedacted"), true);
    defaults->setNumber(QStringLiteral("storedSecretsRedactionRules"), 2);
    Recorder::redactStoredSecretsOnce(*defaults, database);
    EXPECT_TRUE(waitFor([&] { return defaults->number(QStringLiteral("storedSecretsRedactionRules")).value_or(2) > 2; }));
    EXPECT_EQ(storedTitle(database), "Enter password: [secret] — terminal");
}


// Quitting in the middle of the rewrite of a big store: the pass stops within a second and keeps
// where it got to, and the next launch goes on from there (a row before that point, given a
// secret again meanwhile, is not read again), to the end.
TEST_F(StoredSecretsRedaction, AQuitMidPassStopsAtOnceAndTheNextLaunchGoesOnFromThere)
{
    constexpr int rows = 400000;
    {
        core::EventStore store(database);
        std::vector<core::Event> events(rows);
        for (int i = 0; i < rows; ++i) {
            events[std::size_t(i)].ts = 2000 + i;
            events[std::size_t(i)].bootID = "boot";
            events[std::size_t(i)].kind = core::Event::Kind::windowTitle;
            events[std::size_t(i)].window = "API_KEY=abc" + std::to_string(i) + " \u2014 editor";
        }
        store.append(events);
    }
    const auto count = [this](const std::string& where) {
        core::EventStore store(database);
        auto statement = store.prepare("SELECT count(*) FROM events WHERE " + where);
        return statement.step() ? statement.integer(0) : -1;
    };
    Recorder::redactStoredSecretsOnce(*defaults, database);
    ASSERT_TRUE(waitFor([&] { return count("window LIKE 'API_KEY=[secret]%'") > 0; }, std::chrono::seconds(60)));
    const auto begun = std::chrono::steady_clock::now();
    Recorder::stopStoredTextRewrite();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
    const auto upTo = std::int64_t(defaults->number(QStringLiteral("storedSecretsRedactionUpTo")).value_or(0));
    ASSERT_GT(upTo, 0);
    ASSERT_LT(upTo, count("1")) << "the pass ended before it was stopped";
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("storedSecretsRedacted"), false));
    EXPECT_EQ(count("window NOT LIKE '%[secret]%' AND id <= " + std::to_string(upTo)), 0);
    EXPECT_EQ(count("window LIKE '%[secret]%' AND id > " + std::to_string(upTo)), 0);

    core::EventStore(database).prepare("UPDATE events SET window = 'API_KEY=again' WHERE id = 1").step();
    Recorder::redactStoredSecretsOnce(*defaults, database);
    ASSERT_TRUE(waitFor([&] { return defaults->boolValue(QStringLiteral("storedSecretsRedacted"), false); }, std::chrono::seconds(120)));
    EXPECT_EQ(count("window NOT LIKE '%[secret]%' AND id > 1"), 0);
    EXPECT_EQ(count("window = 'API_KEY=again'"), 1) << "the pass started over instead of going on";
    EXPECT_FALSE(defaults->number(QStringLiteral("storedSecretsRedactionUpTo")).has_value());
}

} // namespace
} // namespace tessellon::recorder
