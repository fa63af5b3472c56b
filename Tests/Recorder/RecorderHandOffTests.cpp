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

#include <limits>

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

} // namespace
} // namespace tessellon::recorder
