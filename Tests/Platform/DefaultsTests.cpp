// SPDX-License-Identifier: MIT
#include "Platform/Defaults.h"
#include "Platform/SettingsFile.h"

#include "Support/TemporaryFolder.h"

#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

using tessellon::core::JSONValue;
using tessellon::platform::Defaults;
using tessellon::testing::TemporaryFolder;

namespace {

class DefaultsTest : public ::testing::Test {
protected:
    QString settingsPath() const { return QString::fromStdString((m_temp / "tessellon" / "settings.json").string()); }
    TemporaryFolder m_temp;
};

mode_t defaultsModeOf(const QString& path)
{
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info.st_mode & 07777;
}

TEST(DefaultsPath, FollowsTheConfigHome)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Defaults::standardFilePath(), QString::fromLocal8Bit(config) + QStringLiteral("/tessellon/settings.json"));
}

TEST_F(DefaultsTest, TypedValuesRoundTripThroughTheFile)
{
    {
        Defaults defaults(settingsPath());
        defaults.setBool(QStringLiteral("recording"), true);
        defaults.setNumber(QStringLiteral("idleSeconds"), 120);
        defaults.setString(QStringLiteral("agent"), QStringLiteral("codex"));
        defaults.setStringList(QStringLiteral("widgetOrder"), {QStringLiteral("b"), QStringLiteral("a")});
        defaults.setBoolMap(QStringLiteral("widgetSwitches"), {{QStringLiteral("ai"), false}});
        defaults.setJSON(QStringLiteral("shape"), JSONValue::object({{"x", JSONValue::array({1, "two", nullptr})}}));
    }
    const std::string text = tessellon::testing::readFile(settingsPath().toStdString());
    EXPECT_EQ(text, "{\n  \"agent\": \"codex\",\n  \"idleSeconds\": 120,\n  \"recording\": true,\n"
                    "  \"shape\": {\n    \"x\": [\n      1,\n      \"two\",\n      null\n    ]\n  },\n"
                    "  \"widgetOrder\": [\n    \"b\",\n    \"a\"\n  ],\n"
                    "  \"widgetSwitches\": {\n    \"ai\": false\n  }\n}\n");

    Defaults reread(settingsPath());
    EXPECT_EQ(reread.boolValue(QStringLiteral("recording")), true);
    EXPECT_EQ(reread.number(QStringLiteral("idleSeconds")), 120.0);
    EXPECT_EQ(reread.string(QStringLiteral("agent")), QStringLiteral("codex"));
    EXPECT_EQ(reread.stringList(QStringLiteral("widgetOrder")), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(reread.boolMap(QStringLiteral("widgetSwitches")), (QMap<QString, bool>{{QStringLiteral("ai"), false}}));
    EXPECT_EQ(reread.json(QStringLiteral("shape")), JSONValue::object({{"x", JSONValue::array({1, "two", nullptr})}}));
    EXPECT_FALSE(reread.json(QStringLiteral("missing")));
}

TEST_F(DefaultsTest, WrongTypesReadAsTheFallback)
{
    m_temp.write("tessellon/settings.json",
        R"({"flag": "yes", "count": true, "name": 3, "list": ["a", 1], "map": {"a": 1}})");
    Defaults defaults(settingsPath());
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag"), true));
    EXPECT_EQ(defaults.number(QStringLiteral("count"), 7), 7);
    EXPECT_EQ(defaults.string(QStringLiteral("name"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(defaults.stringList(QStringLiteral("list")));
    EXPECT_FALSE(defaults.boolMap(QStringLiteral("map")));
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("missing")));
    EXPECT_EQ(defaults.json(QStringLiteral("count")), JSONValue(true));
}

TEST_F(DefaultsTest, AMalformedFileGivesDefaults)
{
    for (const char* text : {"not json", "[1,2]", "{\"a\":"}) {
        m_temp.write("tessellon/settings.json", text);
        Defaults defaults(settingsPath());
        EXPECT_FALSE(defaults.contains(QStringLiteral("a"))) << text;
        EXPECT_EQ(defaults.number(QStringLiteral("a"), 5), 5) << text;
    }
}

QStringList& capturedWarnings()
{
    static QStringList warnings;
    return warnings;
}

TEST_F(DefaultsTest, ABrokenFileIsKeptAsideNotOverwritten)
{
    struct Case {
        std::string text;
        const char* said; // in the warning besides the paths
    };
    const Case cases[] = {
        {"{\"theme\": \"dark\",\n  \"privateApps\": [\"a\",]\n}\n", "is not JSON at line 2, column 23"},
        {"[1, 2]", "is not a JSON object"},
        {"{\"a\": 1} trailing", "is not JSON at line 1, column 12"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(m_temp / "tessellon");
        m_temp.write("tessellon/settings.json", c.text);
        capturedWarnings().clear();
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            capturedWarnings().append(text);
        });
        {
            Defaults defaults(settingsPath());
            EXPECT_EQ(defaults.string(QStringLiteral("theme"), QStringLiteral("light")), QStringLiteral("light")) << c.text;
            defaults.setBool(QStringLiteral("launchAtLogin"), true);
        }
        qInstallMessageHandler(previous);

        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(m_temp / "tessellon")) {
            if (entry.path().filename().string().rfind("settings.json.broken-", 0) == 0)
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u) << c.text;
        EXPECT_EQ(tessellon::testing::readFile(aside[0]), c.text) << "kept byte for byte";
        EXPECT_EQ(defaultsModeOf(QString::fromStdString(aside[0].string())), 0600u) << "still private";
        EXPECT_EQ(*JSONValue::parse(tessellon::testing::readFile(m_temp / "tessellon" / "settings.json")),
            JSONValue::object({{"launchAtLogin", true}}));
        EXPECT_EQ(defaultsModeOf(settingsPath()), 0600u);
        const QString warning = capturedWarnings().join(QLatin1Char('\n'));
        EXPECT_TRUE(warning.contains(QString::fromLatin1(c.said))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QString::fromStdString(aside[0].string()))) << warning.toStdString();
    }
}

// Neither Defaults nor the tool server's reader may write through a link, block on a pipe or hold
// a huge file: such a path is moved aside whole and the settings start from the defaults.
TEST_F(DefaultsTest, APathThatIsNoRegularFileOfTheUsersIsMovedAsideAndNeverWrittenThrough)
{
    enum class Kind { linkToFile, danglingLink, pipe, folder, huge };
    const Kind kinds[] = {Kind::linkToFile, Kind::danglingLink, Kind::pipe, Kind::folder, Kind::huge};
    const auto folder = m_temp / "tessellon";
    const auto settings = folder / "settings.json";
    const auto target = m_temp.write("elsewhere/target.txt", "{\"theme\": \"dark\"}");
    for (const Kind kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        switch (kind) {
        case Kind::linkToFile:
            std::filesystem::create_symlink(target, settings);
            break;
        case Kind::danglingLink:
            std::filesystem::create_symlink(m_temp / "nowhere.json", settings);
            break;
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
            break;
        case Kind::folder:
            std::filesystem::create_directories(settings / "inside");
            break;
        case Kind::huge:
            m_temp.write("tessellon/settings.json", "{}");
            std::filesystem::resize_file(settings, 300u * 1024 * 1024);
            break;
        }
        // The tool server's reader first: it moves nothing aside.
        EXPECT_FALSE(tessellon::platform::SettingsFile(settings).value("theme"));

        // A pipe would block the read until a writer comes: one comes if the read hangs.
        auto done = std::async(std::launch::async, [&] {
            Defaults defaults(settingsPath());
            const auto theme = defaults.string(QStringLiteral("theme"), QStringLiteral("light"));
            defaults.setBool(QStringLiteral("launchAtLogin"), true);
            return theme;
        });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "reading the settings hung";
            const int writer = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_EQ(done.get(), QStringLiteral("light"));

        EXPECT_EQ(tessellon::testing::readFile(target), "{\"theme\": \"dark\"}") << "the link's target is untouched";
        struct stat written {};
        ASSERT_EQ(::lstat(settings.c_str(), &written), 0);
        EXPECT_TRUE(S_ISREG(written.st_mode));
        EXPECT_EQ(written.st_mode & 07777, 0600u);
        EXPECT_EQ(*JSONValue::parse(tessellon::testing::readFile(settings)), JSONValue::object({{"launchAtLogin", true}}));
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            aside += entry.path().filename().string().rfind("settings.json.broken-", 0) == 0;
        EXPECT_EQ(aside, 1) << "kept aside as it was";
    }
}

TEST_F(DefaultsTest, ChangesAreSignalledAfterTheyAreStored)
{
    Defaults defaults(settingsPath());
    QStringList seen;
    QList<bool> storedWhenSignalled;
    QObject::connect(&defaults, &Defaults::changed, &defaults, [&](const QString& key) {
        seen.append(key);
        storedWhenSignalled.append(defaults.contains(key));
    });
    defaults.setString(QStringLiteral("a"), QStringLiteral("1"));
    defaults.setString(QStringLiteral("gone"), QStringLiteral("1"));
    defaults.remove(QStringLiteral("gone"));
    defaults.remove(QStringLiteral("never"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("gone")}));
    EXPECT_EQ(storedWhenSignalled, (QList<bool>{true, true, false}));
}

TEST_F(DefaultsTest, RefusesNumbersWithoutJSONForm)
{
    Defaults defaults(settingsPath());
    defaults.setNumber(QStringLiteral("n"), 1);
    defaults.setNumber(QStringLiteral("n"), std::numeric_limits<double>::infinity());
    defaults.setJSON(QStringLiteral("j"), JSONValue::array({std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_EQ(defaults.number(QStringLiteral("n")), 1.0);
    EXPECT_FALSE(defaults.contains(QStringLiteral("j")));
}

TEST_F(DefaultsTest, FileAndFolderAreOwnerOnly)
{
    Defaults defaults(settingsPath());
    defaults.setBool(QStringLiteral("a"), true);
    defaults.setBool(QStringLiteral("a"), false);
    defaults.sync();
    EXPECT_EQ(defaultsModeOf(settingsPath()), 0600u);
    EXPECT_EQ(defaultsModeOf(QString::fromStdString((m_temp / "tessellon").string())), 0700u);
}

TEST_F(DefaultsTest, AnotherProcessSeesChangesAfterSync)
{
    Defaults defaults(settingsPath());
    defaults.setString(QStringLiteral("mine"), QStringLiteral("1"));
    defaults.sync();
    QProcess other;
    other.start(QStringLiteral(TESSELLON_DEFAULTS_WRITER_PROBE), {QStringLiteral("answer"), settingsPath()});
    ASSERT_TRUE(other.waitForFinished(20000));
    ASSERT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0) << "the other process did not see the synced change";
    defaults.sync();
    EXPECT_EQ(defaults.string(QStringLiteral("theirs")), QStringLiteral("2"));
    EXPECT_EQ(defaults.string(QStringLiteral("mine")), QStringLiteral("1"));
}

JSONValue fileValues(const QString& path)
{
    return JSONValue::parse(tessellon::testing::readFile(path.toStdString())).value_or(JSONValue());
}

// Writes go to a worker; every change is seen in this process at once, and the file ends as the
// last state whatever the order in which the writes ran.
TEST_F(DefaultsTest, ABurstOfChangesIsReadAtOnceAndEndsOnDiskAsTheLastState)
{
    Defaults defaults(settingsPath());
    defaults.setString(QStringLiteral("kept"), QStringLiteral("yes"));
    defaults.setBool(QStringLiteral("gone"), true);
    for (int i = 0; i < 300; ++i) {
        defaults.setNumber(QStringLiteral("n"), i);
        ASSERT_EQ(defaults.number(QStringLiteral("n")), double(i));
        defaults.setJSON(QStringLiteral("list"), JSONValue::array({double(i), double(i + 1)}));
        if (i == 150) {
            defaults.remove(QStringLiteral("gone"));
            EXPECT_FALSE(defaults.contains(QStringLiteral("gone")));
        }
    }
    defaults.sync();
    EXPECT_EQ(fileValues(settingsPath()),
        JSONValue::object({{"kept", "yes"}, {"n", 299}, {"list", JSONValue::array({299, 300})}}));
    EXPECT_EQ(defaults.number(QStringLiteral("n")), 299.0);
}

// As QSettings objects of one file do, every Defaults of the file in this process reads a change at
// once, made before it or after, whether or not the file has it yet.
TEST_F(DefaultsTest, EveryDefaultsOfTheFileInThisProcessReadsAChangeAtOnce)
{
    Defaults first(settingsPath());
    Defaults early(settingsPath());
    first.setString(QStringLiteral("theme"), QStringLiteral("dark"));
    Defaults late(settingsPath());
    EXPECT_EQ(early.string(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_EQ(late.string(QStringLiteral("theme")), QStringLiteral("dark"));
    late.remove(QStringLiteral("theme"));
    EXPECT_FALSE(first.contains(QStringLiteral("theme")));
    first.sync();
    EXPECT_EQ(fileValues(settingsPath())["theme"], nullptr);
}

// A quit right after a change: the process ends as soon as Defaults goes, and the change is on disk.
TEST_F(DefaultsTest, AChangeRightBeforeTheProcessEndsIsWritten)
{
    {
        Defaults first(settingsPath());
        first.setString(QStringLiteral("before"), QStringLiteral("1"));
    }
    QProcess quitting;
    quitting.start(QStringLiteral(TESSELLON_DEFAULTS_WRITER_PROBE), {QStringLiteral("quit"), settingsPath()});
    ASSERT_TRUE(quitting.waitForFinished(20000));
    ASSERT_EQ(quitting.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quitting.exitCode(), 0);
    EXPECT_EQ(fileValues(settingsPath()), JSONValue::object({{"before", "1"}, {"last", 20}}));
}

// The settings' lock is held elsewhere (the tool server, a second instance) while the user changes a
// setting: the change reads at once and is written once the lock goes, and nothing waited for it.
TEST_F(DefaultsTest, AChangeDoesNotWaitForTheFileLock)
{
    Defaults defaults(settingsPath());
    defaults.setString(QStringLiteral("theme"), QStringLiteral("light"));
    defaults.sync();
    QLockFile lock(settingsPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock());
    auto changed = std::async(std::launch::async, [&] {
        defaults.setString(QStringLiteral("theme"), QStringLiteral("dark"));
        return defaults.string(QStringLiteral("theme"));
    });
    if (changed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the change waited for the lock";
        lock.unlock();
    }
    EXPECT_EQ(changed.get(), QStringLiteral("dark"));
    EXPECT_EQ(fileValues(settingsPath()), JSONValue::object({{"theme", "light"}})) << "not written under another's lock";
    lock.unlock();
    defaults.sync();
    EXPECT_EQ(fileValues(settingsPath()), JSONValue::object({{"theme", "dark"}}));
}

// A write that fails says so, and its changes go with the next write that can be made.
TEST_F(DefaultsTest, AFailedWriteIsReportedAndItsChangesGoWithTheNext)
{
    const auto folder = m_temp / "tessellon";
    m_temp.write("tessellon", "a file where the folder should be");
    capturedWarnings().clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        capturedWarnings().append(text);
    });
    Defaults defaults(settingsPath());
    defaults.setString(QStringLiteral("first"), QStringLiteral("1"));
    defaults.sync();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(capturedWarnings().join(QLatin1Char('\n')).contains(QStringLiteral("could not write the settings file")))
        << capturedWarnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(defaults.string(QStringLiteral("first")), QStringLiteral("1")) << "still this process's value, after a sync too";

    std::filesystem::remove(folder);
    defaults.setString(QStringLiteral("second"), QStringLiteral("2"));
    defaults.sync();
    EXPECT_EQ(fileValues(settingsPath()), JSONValue::object({{"first", "1"}, {"second", "2"}}));
}

} // namespace

namespace {

TEST(DefaultsFile, ReadingMakesNoFile)
{
    TemporaryFolder temp;
    const QString path = QString::fromStdString((temp / "tessellon" / "settings.json").string());
    Defaults defaults(path);
    defaults.sync();
    EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
    EXPECT_FALSE(std::filesystem::exists(temp / "tessellon"));
}

} // namespace

namespace {

// The tool server reads the settings without Qt: it must see what Defaults wrote, at the same path.
TEST_F(DefaultsTest, TheSettingsFileReaderSeesWhatDefaultsWrote)
{
    {
        Defaults defaults(settingsPath());
        defaults.setString(QStringLiteral("devWidgetsPath"), QStringLiteral("/w é"));
        defaults.setJSON(QStringLiteral("widgetSwitches"), JSONValue::object({{"timer", false}, {"notes", true}}));
        defaults.setNumber(QStringLiteral("n"), 2.5);
    }
    const tessellon::platform::SettingsFile file(settingsPath().toStdString());
    EXPECT_EQ(file.value("devWidgetsPath"), JSONValue("/w é"));
    EXPECT_EQ(file.value("widgetSwitches"), JSONValue::object({{"timer", false}, {"notes", true}}));
    EXPECT_EQ(file.value("n"), JSONValue(2.5));
    EXPECT_FALSE(file.value("absent"));

    for (const char* text : {"not json", "[1,2]", "{\"devWidgetsPath\":"}) {
        m_temp.write("tessellon/settings.json", text);
        EXPECT_FALSE(file.value("devWidgetsPath")) << text;
    }
    EXPECT_FALSE(tessellon::platform::SettingsFile(m_temp / "missing.json").value("devWidgetsPath"));
}

TEST(DefaultsPath, TheSettingsFileReaderUsesTheSamePath)
{
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* config;
        const char* home;
    };
    for (const Case& c : {Case{"/x/config", "/h"}, Case{nullptr, "/h"}, Case{"relative", "/h"}, Case{"", "/h"}}) {
        c.config ? ::setenv("XDG_CONFIG_HOME", c.config, 1) : ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(tessellon::platform::SettingsFile::standardPath().string(), Defaults::standardFilePath().toStdString())
            << (c.config ? c.config : "unset");
    }
    savedConfig.empty() ? ::unsetenv("XDG_CONFIG_HOME") : ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
