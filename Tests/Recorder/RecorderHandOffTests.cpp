// SPDX-License-Identifier: MIT
// The recorder's hand-offs from worker threads back to the main thread, built with Qt's assertions
// compiled in (as a debug build has them; release builds leave them out), so a continuation that
// reaches an object already gone aborts this suite instead of passing unnoticed.
#include "Platform/Defaults.h"
#include "Platform/LongWork.h"
#include "Recorder/Recorder.h"
#include "RecorderTesting.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/RedactionVersion.h"
#include "TessellonCore/Secrets.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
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

    // A big store: titles that each hold a secret, after the one above.
    void addSecretTitles(int rows)
    {
        core::EventStore store(database);
        std::vector<core::Event> events(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            events[std::size_t(i)].ts = 2000 + i;
            events[std::size_t(i)].bootID = "boot";
            events[std::size_t(i)].kind = core::Event::Kind::windowTitle;
            events[std::size_t(i)].window = "API_KEY=abc" + std::to_string(i) + " \u2014 editor";
        }
        store.append(events);
    }

    // The number of stored events where the condition holds.
    std::int64_t count(const std::string& where) const
    {
        core::EventStore store(database);
        auto statement = store.prepare("SELECT count(*) FROM events WHERE " + where);
        return statement.step() ? statement.integer(0) : -1;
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

    ASSERT_TRUE(tessellon::platform::longWork().waitForDone(10000));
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
    EXPECT_TRUE(waitFor([&] { return defaults->string(QStringLiteral("storedSecretsRedactionRules")).has_value(); }));
    EXPECT_EQ(storedTitle(database), "API_KEY=[secret] — editor");

    core::EventStore(database).prepare("UPDATE events SET window = 'API_KEY=abcdefgh12345678abcdefgh — editor'").step();
    Recorder::redactStoredSecretsOnce(*defaults, database);
    ASSERT_TRUE(tessellon::platform::longWork().waitForDone(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(storedTitle(database), "API_KEY=abcdefgh12345678abcdefgh — editor") << "done with these rules";
}

// The digest script's answer for the redaction's folder at `folder`: the digest and the names of
// the files it counted.
struct Digest {
    std::string value;
    QStringList counted;
};

Digest digestOf(const QString& folder, const QString& work)
{
    QProcess script;
    script.start(QStringLiteral(TESSELLON_CMAKE),
        {QStringLiteral("-DFOLDER=") + folder, QStringLiteral("-DCOMPILER=" TESSELLON_CXX), QStringLiteral("-DLIST=ON"),
            QStringLiteral("-DWORK=") + work, QStringLiteral("-P"), QStringLiteral(TESSELLON_SOURCE_DIR "/cmake/RedactionDigest.cmake")});
    if (!script.waitForFinished(60000) || script.exitCode() != 0)
        return {};
    Digest digest;
    for (const QString& line : QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("-- counted ")))
            digest.counted << line.mid(11);
        else if (line.startsWith(QStringLiteral("-- digest ")))
            digest.value = line.mid(10).toStdString();
    }
    return digest;
}

// The rules' version is the digest the build made of the redaction's code, and of every file of
// the project it uses: this build's version is the script's answer for the sources as they are (a
// stale build or a version written by hand fails here); comments and blank lines leave it alone
// wherever they are; a change of code in a file the rules use (the grapheme reader) changes it.
TEST(RedactionRulesVersion, IsTheDigestOfTheRulesCodeAndEveryFileItUses)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString sources = QStringLiteral(TESSELLON_SOURCE_DIR "/Sources/TessellonCore");
    const Digest built = digestOf(sources, work.filePath(QStringLiteral("code.cpp")));
    EXPECT_EQ(built.value, core::redactionRulesVersion());
    const QDir folder(sources);
    QStringList expected{QStringLiteral("TessellonCore/Graphemes.cpp"), QStringLiteral("TessellonCore/Graphemes.h")};
    for (const QString& name : folder.entryList({QStringLiteral("Secret*.cpp"), QStringLiteral("Secret*.h")}, QDir::Files))
        expected << QStringLiteral("TessellonCore/") + name;
    for (const QString& name : expected)
        EXPECT_TRUE(built.counted.contains(name)) << name.toStdString() << " is not counted";

    // A copy of the counted files, reworded: a comment and blank lines at the top, between the
    // lines of code and after them, and blanks at line ends.
    const QDir copy(work.filePath(QStringLiteral("TessellonCore")));
    ASSERT_TRUE(QDir().mkpath(copy.path()));
    const auto writeCopy = [&](const QString& name, const QByteArray& text) {
        QFile file(copy.filePath(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };
    for (const QString& counted : built.counted) {
        const QString name = counted.section(QLatin1Char('/'), 1);
        QFile original(folder.filePath(name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << name.toStdString();
        QByteArray text = original.readAll();
        text.replace("\n}\n", "\n}   \n\n// a wording that changed\n\n");
        ASSERT_TRUE(writeCopy(name, "/* Reworded.\n   Twice. */\n\n" + text + "\n\n// The end.\n")) << name.toStdString();
    }
    EXPECT_EQ(digestOf(copy.path(), work.filePath(QStringLiteral("code.cpp"))).value, built.value);

    QFile graphemes(copy.filePath(QStringLiteral("Graphemes.cpp")));
    ASSERT_TRUE(graphemes.open(QIODevice::Append));
    graphemes.write("namespace tessellon::core { int graphemeCodeChanged = 0; }\n");
    graphemes.close();
    EXPECT_NE(digestOf(copy.path(), work.filePath(QStringLiteral("code.cpp"))).value, built.value);
}

// A store the last release left: text it kept under its weaker rules, and its mark (a number) of
// the rules it was rewritten by. Any mark but this build's version rewrites it once; this build's
// version leaves it alone.
TEST_F(StoredSecretsRedaction, AStoreLeftUnderOtherRulesIsRewrittenOnce)
{
    struct Row {
        std::string window, url, text, redacted;
    };
    const std::vector<Row> rows{
        {"API_KEY=$Tr0ub4dor3xQ — terminal", "postgres://app:$Tr0ub4dor3xQ@db/app", "DB_PASSWORD=\"&abXde7Qzxyzw\"",
            "API_KEY=[secret] — terminal"},
        {"notes — editor", "https://example.org/a", "ordinary text", "notes — editor"},
    };
    const std::vector<std::pair<const char*, QVariant>> marks{
        {"the last release's number", QVariant(3.0)},
        {"an earlier release's number", QVariant(2.0)},
        {"other rules' digest", QVariant(QString(64, QLatin1Char('0')))},
        {"this build's version", QVariant(QString::fromLatin1(core::redactionRulesVersion().data(),
                                      qsizetype(core::redactionRulesVersion().size())))},
    };
    for (const auto& [name, mark] : marks) {
        SCOPED_TRACE(name);
        const bool current = mark.typeId() == QMetaType::QString && mark.toString().toStdString() == core::redactionRulesVersion();
        {
            core::EventStore store(database);
            store.prepare("DELETE FROM events").step();
            std::vector<core::Event> events;
            for (const Row& row : rows) {
                core::Event event;
                event.ts = 1000;
                event.bootID = "boot";
                event.kind = core::Event::Kind::windowTitle;
                event.window = row.window;
                event.url = row.url;
                event.payload = {{"text", core::JSONValue(row.text)}};
                events.push_back(std::move(event));
            }
            store.append(events);
        }
        defaults->setBool(QStringLiteral("storedSecretsRedacted"), true);
        defaults->setJSON(QStringLiteral("storedSecretsRedactionRules"), platform::Defaults::fromVariant(mark));
        Recorder::redactStoredSecretsOnce(*defaults, database);
        ASSERT_TRUE(tessellon::platform::longWork().waitForDone(30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(defaults->string(QStringLiteral("storedSecretsRedactionRules")).value_or(QString()).toStdString(),
            core::redactionRulesVersion());
        const auto stored = core::EventStore(database).events(0, std::numeric_limits<std::int64_t>::max());
        ASSERT_EQ(stored.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& event = stored[i];
            const std::string text = event.payload.find("text")->second.string() ? *event.payload.find("text")->second.string() : "";
            if (current) {
                EXPECT_EQ(event.window.value_or("").str(), rows[i].window);
                EXPECT_EQ(text, rows[i].text);
                continue;
            }
            EXPECT_EQ(event.window.value_or("").str(), rows[i].redacted);
            for (const char* secret : {"Tr0ub4dor3xQ", "abXde7Qzxyzw"}) {
                EXPECT_EQ(event.url.value_or("").str().find(secret), std::string::npos) << event.url.value_or("").str();
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
            }
        }
    }
}

// Text read from the screen was stored by screen text's redaction, which takes what the exact
// rules leave (a key's body shown in a narrow window, without its boundary lines): a store kept
// under other rules has its screen text rewritten by that redaction, and the same text copied
// (a copy's text is exact text) by the exact rules, which keep it.
TEST_F(StoredSecretsRedaction, ScreenTextIsRewrittenByTheScreenRules)
{
    const std::string shown = "$ cat id_ed25519\nPtYgjmUhBel31iEl2hpChYgCfrL1\nspNxnyVmihA/2O76UMFxFkM/R5Kj\n"
                              "p1vRt+1fjORS/6ilI8ihN5KXSc7T\nvo/hBKqFYY/kv5ZJr3J1TWDtkwtD\nDb+xHKas1VOqg6YYZYn9ZhyiA4uo\n$ ls";
    ASSERT_EQ(core::redactSecrets(shown), shown) << "the exact rules keep the body";
    {
        core::EventStore store(database);
        store.prepare("DELETE FROM events").step();
        std::vector<core::Event> events(2);
        for (auto& event : events) {
            event.ts = 1000;
            event.bootID = "boot";
            event.window = "API_KEY=abc123 — terminal";
        }
        events[0].kind = core::Event::Kind::screenshot;
        events[0].payload = {{"reason", core::JSONValue("switch")}, {"ocr_text", core::JSONValue(shown)}};
        events[1].kind = core::Event::Kind::clipboardCopy;
        events[1].payload = {{"text", core::JSONValue(shown)}};
        store.append(events);
    }
    defaults->setBool(QStringLiteral("storedSecretsRedacted"), true);
    defaults->setString(QStringLiteral("storedSecretsRedactionRules"), QString(64, QLatin1Char('0')));
    Recorder::redactStoredSecretsOnce(*defaults, database);
    ASSERT_TRUE(tessellon::platform::longWork().waitForDone(30000));
    QCoreApplication::processEvents();
    const auto stored = core::EventStore(database).events(0, std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(stored.size(), 2u);
    const auto text = [](const core::Event& event, const char* key) {
        const auto member = event.payload.find(key);
        return member != event.payload.end() && member->second.string() ? *member->second.string() : std::string();
    };
    EXPECT_EQ(text(stored[0], "ocr_text"), "$ cat id_ed25519\n[secret]\n$ ls");
    EXPECT_EQ(text(stored[0], "reason"), "switch");
    EXPECT_EQ(text(stored[1], "text"), shown);
    for (const auto& event : stored)
        EXPECT_EQ(event.window.value_or("").str(), "API_KEY=[secret] — terminal");
}

std::atomic<int> storeWaits = 0;

// A store that another connection holds past the busy time-out when the pass begins: the pass waits
// its turn and ends in the same launch once the store is let go.
TEST_F(StoredSecretsRedaction, ABusyStoreIsWaitedForAndThePassEndsInTheSameLaunch)
{
    QLoggingCategory::setFilterRules(QStringLiteral("sh.tessellon.app.recorder.info=true"));
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("waits for the store")))
            ++storeWaits;
    });
    storeWaits = 0;
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Recorder::redactStoredSecretsOnce(*defaults, database);
    EXPECT_TRUE(waitFor([] { return storeWaits > 0; }, std::chrono::seconds(60)));
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("storedSecretsRedacted"), false));
    EXPECT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    EXPECT_TRUE(waitFor([&] { return defaults->boolValue(QStringLiteral("storedSecretsRedacted"), false); }, std::chrono::seconds(60)));
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(storedTitle(database), "API_KEY=[secret] — editor");
}

// Quitting in the middle of the rewrite of a big store: the pass stops within a second and keeps
// where it got to, and the next launch goes on from there (a row before that point, given a
// secret again meanwhile, is not read again), to the end.
TEST_F(StoredSecretsRedaction, AQuitMidPassStopsAtOnceAndTheNextLaunchGoesOnFromThere)
{
    addSecretTitles(400000);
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

// The application's own order when it quits: store work is interrupted first, so the pass may end
// on its own, having committed batches since it last remembered its progress, before the recorder
// asks it to stop. What it remembers is still where its last committed batch ended.
TEST_F(StoredSecretsRedaction, AQuitThatInterruptsStoreWorkFirstRemembersTheLastCommittedBatch)
{
    constexpr int rows = 400000;
    addSecretTitles(rows);
    Recorder::redactStoredSecretsOnce(*defaults, database);
    ASSERT_TRUE(waitFor([&] { return count("window LIKE 'API_KEY=[secret]%'") > 0; }, std::chrono::seconds(60)));
    core::EventStore::interruptWork();
    ASSERT_TRUE(tessellon::platform::longWork().waitForDone(30000));
    const auto redacted = count("window LIKE '%[secret]%'");
    ASSERT_LT(redacted, rows) << "the pass ended before it was interrupted";
    Recorder::stopStoredTextRewrite();
    const auto upTo = std::int64_t(defaults->number(QStringLiteral("storedSecretsRedactionUpTo")).value_or(0));
    EXPECT_GT(upTo, 0) << redacted << " rows were redacted and no progress kept";
    EXPECT_EQ(count("window NOT LIKE '%[secret]%' AND id <= " + std::to_string(upTo)), 0);
    EXPECT_EQ(count("window LIKE '%[secret]%' AND id > " + std::to_string(upTo)), 0)
        << "batches committed after the remembered id " << upTo;
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("storedSecretsRedacted"), false));
}

} // namespace
} // namespace tessellon::recorder
