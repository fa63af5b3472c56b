// SPDX-License-Identifier: MIT
#include "Platform/FirefoxProfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace tessellon::platform;

namespace {

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

const QByteArray neverRemember = "user_pref(\"browser.privatebrowsing.autostart\", true);\n";

TEST(FirefoxProfiles, ReadsThePreferenceAsFirefoxSetsIt)
{
    struct Case {
        const char* name;
        const char* text;
        bool earlier;
        bool expected;
    };
    const Case cases[] = {
        {"set", "// Mozilla User Preferences\nuser_pref(\"browser.privatebrowsing.autostart\", true);\n", false, true},
        {"set with blanks and a return", "  user_pref( \"browser.privatebrowsing.autostart\" ,\ttrue ) ;\r\n", false, true},
        {"default-style pref", "pref(\"browser.privatebrowsing.autostart\", true);", false, true},
        {"cleared", "user_pref(\"browser.privatebrowsing.autostart\", false);", true, false},
        {"the last line wins", "user_pref(\"browser.privatebrowsing.autostart\", true);\nuser_pref(\"browser.privatebrowsing.autostart\", false);", false, false},
        {"a comment", "// user_pref(\"browser.privatebrowsing.autostart\", true);", false, false},
        {"another preference", "user_pref(\"browser.privatebrowsing.autostart.delay\", true);", false, false},
        {"inside another value", "user_pref(\"note\", \"browser.privatebrowsing.autostart\", true);", false, false},
        {"not a boolean", "user_pref(\"browser.privatebrowsing.autostart\", \"true\");", false, false},
        {"cut short", "user_pref(\"browser.privatebrowsing.autostart\", true", false, false},
        {"earlier file's value kept", "user_pref(\"browser.startup.page\", 3);", true, true},
        {"empty", "", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirefoxProfiles::prefsNeverRememberHistory(c.text, c.earlier), c.expected) << c.name;
}

TEST(FirefoxProfiles, FindsTheProfileFromTheCommandLineElseProfilesIni)
{
    QTemporaryDir home;
    const QString root = home.filePath(QStringLiteral(".mozilla/firefox"));
    write(root + QStringLiteral("/profiles.ini"),
        "[Profile1]\nName=work\nIsRelative=0\nPath=/srv/work-profile\n\n"
        "[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\nDefault=1\n\n"
        "[Install4F96D1932A9F858E]\nDefault=efgh.default-esr\nLocked=1\n\n[General]\nVersion=2\n");
    QTemporaryDir xdgHome;
    write(xdgHome.filePath(QStringLiteral(".config/mozilla/firefox/profiles.ini")),
        "[Profile0]\nName=default\nIsRelative=1\nPath=ijkl.default\nDefault=1\n");

    const auto folders = [&](const QStringList& arguments, const QString& at = {}) {
        return FirefoxProfiles::profileFolders(QStringList{QStringLiteral("firefox")} + arguments, at.isEmpty() ? home.path() : at, {});
    };
    EXPECT_EQ(folders({QStringLiteral("--profile"), QStringLiteral("/p/one")}), QStringList{QStringLiteral("/p/one")});
    EXPECT_EQ(folders({QStringLiteral("-profile"), QStringLiteral("/p/two"), QStringLiteral("https://example.com")}),
        QStringList{QStringLiteral("/p/two")});
    EXPECT_EQ(folders({QStringLiteral("--profile=/p/three")}), QStringList{QStringLiteral("/p/three")});
    EXPECT_EQ(folders({QStringLiteral("-P"), QStringLiteral("work")}), QStringList{QStringLiteral("/srv/work-profile")});
    EXPECT_EQ(folders({QStringLiteral("-P"), QStringLiteral("missing")}), QStringList{});
    // Without one named: the installation's default, before the older Default=1 mark.
    EXPECT_EQ(folders({QStringLiteral("--new-window")}), QStringList{root + QStringLiteral("/efgh.default-esr")});
    EXPECT_EQ(folders({}, xdgHome.path()), QStringList{xdgHome.filePath(QStringLiteral(".config/mozilla/firefox/ijkl.default"))});
    QTemporaryDir empty;
    EXPECT_EQ(folders({}, empty.path()), QStringList{});
}

// The profile of a running process, by its command line or its home's profiles.ini; user.js
// overrides prefs.js; files that are not regular or too large are not read.
TEST(FirefoxProfiles, TellsRunningProcessesByTheirProfile)
{
    QTemporaryDir folder;
    const auto profile = [&](const char* name, const QByteArray& prefs, const QByteArray& user = {}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        write(path + QStringLiteral("/prefs.js"), prefs);
        if (!user.isEmpty())
            write(path + QStringLiteral("/user.js"), user);
        return path;
    };
    const QString never = profile("never", neverRemember);
    const QString normal = profile("normal", "user_pref(\"browser.startup.page\", 3);\n");
    const QString overridden = profile("overridden", neverRemember, "user_pref(\"browser.privatebrowsing.autostart\", false);\n");
    const QString byUser = profile("by-user", "user_pref(\"browser.startup.page\", 3);\n", neverRemember);
    const QString piped = folder.filePath(QStringLiteral("piped"));
    QDir().mkpath(piped);
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped + QStringLiteral("/prefs.js")).constData(), 0600), 0);
    const QString huge = profile("huge", neverRemember);
    QFile hugeFile(huge + QStringLiteral("/prefs.js"));
    ASSERT_TRUE(hugeFile.resize(17 * 1024 * 1024));
    const QString home = folder.filePath(QStringLiteral("home"));
    write(home + QStringLiteral("/.mozilla/firefox/profiles.ini"), "[Install1]\nDefault=" + never.toUtf8() + "\n");

    struct Case {
        const char* name;
        QStringList arguments;
        QString home;
        bool expected;
    };
    const Case cases[] = {
        {"named profile", {QStringLiteral("--profile"), never}, {}, true},
        {"normal profile", {QStringLiteral("--profile"), normal}, {}, false},
        {"user.js clears it", {QStringLiteral("--profile"), overridden}, {}, false},
        {"user.js sets it", {QStringLiteral("--profile=") + byUser}, {}, true},
        {"prefs.js a pipe", {QStringLiteral("--profile"), piped}, {}, false},
        {"prefs.js too large", {QStringLiteral("--profile"), huge}, {}, false},
        {"missing profile", {QStringLiteral("--profile"), folder.filePath(QStringLiteral("gone"))}, {}, false},
        {"home's default", {}, home, true},
        {"relative to its working folder", {QStringLiteral("--profile"), QStringLiteral("never")}, {}, true},
    };
    for (const auto& c : cases) {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), c.home.isEmpty() ? folder.path() : c.home);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)")}
                + c.arguments);
        ASSERT_TRUE(process.waitForReadyRead()) << c.name;
        EXPECT_EQ(FirefoxProfiles::neverRemembersHistory(process.processId()), c.expected) << c.name;
        // Asked again, the answer is the one kept for the process.
        EXPECT_EQ(FirefoxProfiles::neverRemembersHistory(process.processId()), c.expected) << c.name;
        process.kill();
        process.waitForFinished();
    }
    EXPECT_FALSE(FirefoxProfiles::neverRemembersHistory(0));
}

// The GUI thread reads no profile. A Firefox window it lists before that window's profile was read
// (launched just now, say) counts as private, as any window whose state is unknown does, while a
// worker reads the profile; the next question has the profile's own answer.
TEST(FirefoxProfiles, AWindowListedOnTheGUIThreadBeforeItsProfileIsReadCountsAsPrivate)
{
    QTemporaryDir folder;
    const QString normal = folder.filePath(QStringLiteral("normal"));
    write(normal + QStringLiteral("/prefs.js"), "user_pref(\"browser.startup.page\", 3);\n");
    const QString never = folder.filePath(QStringLiteral("never"));
    write(never + QStringLiteral("/prefs.js"), neverRemember);
    const auto browser = [&](const QString& profile) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("--profile"), profile});
        EXPECT_TRUE(process->waitForReadyRead());
        return process;
    };
    const auto normalBrowser = browser(normal);
    const auto neverBrowser = browser(never);

    struct Answers {
        bool normal = false;
        bool never = false;
    } before, after;
    std::thread gui([&] {
        FirefoxProfiles::keepReadsOffThisThread();
        before = {FirefoxProfiles::neverRemembersHistory(normalBrowser->processId()),
            FirefoxProfiles::neverRemembersHistory(neverBrowser->processId())};
        QThreadPool::globalInstance()->waitForDone();
        after = {FirefoxProfiles::neverRemembersHistory(normalBrowser->processId()),
            FirefoxProfiles::neverRemembersHistory(neverBrowser->processId())};
    });
    gui.join();
    EXPECT_TRUE(before.normal) << "not read yet: private";
    EXPECT_TRUE(before.never);
    EXPECT_FALSE(after.normal);
    EXPECT_TRUE(after.never);
    for (QProcess* process : {normalBrowser.get(), neverBrowser.get()}) {
        process->kill();
        process->waitForFinished();
    }
}

} // namespace
