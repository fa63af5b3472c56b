// SPDX-License-Identifier: MIT
#include "Platform/FirefoxProfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>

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
        {"blanks before the parenthesis", "user_pref (\"browser.privatebrowsing.autostart\", true);", false, true},
        {"single quotes", "user_pref('browser.privatebrowsing.autostart', true);", false, true},
        {"two on one line, the second wins", "user_pref(\"browser.privatebrowsing.autostart\", true); user_pref(\"browser.privatebrowsing.autostart\", false);", false, false},
        {"after another on its line", "user_pref(\"a\", 1);user_pref(\"browser.privatebrowsing.autostart\", true);", false, true},
        {"over several lines", "user_pref(\n  \"browser.privatebrowsing.autostart\",\n  true\n);", false, true},
        {"an escaped name", "user_pref(\"browser.\\x70rivatebrowsing.autostart\", true);", false, true},
        {"in a block comment", "/* user_pref(\"browser.privatebrowsing.autostart\", true); */", false, false},
        {"after a block comment", "/* old */ user_pref(\"browser.privatebrowsing.autostart\", true);", false, true},
        {"a hash comment", "# user_pref(\"browser.privatebrowsing.autostart\", true);", false, false},
        {"inside a string of another", "user_pref(\"note\", \"x); user_pref('browser.privatebrowsing.autostart', true);\");", false, false},
        {"after a broken statement", "user_pref(\"a\", ); user_pref(\"browser.privatebrowsing.autostart\", true);", false, true},
        {"a locked default", "pref(\"browser.privatebrowsing.autostart\", true, locked);", false, true},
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
    // Firefox's options ignore case and take one dash or two.
    EXPECT_EQ(folders({QStringLiteral("-p"), QStringLiteral("work")}), QStringList{QStringLiteral("/srv/work-profile")});
    EXPECT_EQ(folders({QStringLiteral("--P=work")}), QStringList{QStringLiteral("/srv/work-profile")});
    EXPECT_EQ(folders({QStringLiteral("-Profile"), QStringLiteral("/p/four")}), QStringList{QStringLiteral("/p/four")});
    EXPECT_EQ(folders({QStringLiteral("--PROFILE=/p/five")}), QStringList{QStringLiteral("/p/five")});
    // The profile manager lets the user pick any of them.
    EXPECT_EQ(folders({QStringLiteral("-P")}), (QStringList{QStringLiteral("/srv/work-profile"), root + QStringLiteral("/abcd.default")}));
    EXPECT_EQ(folders({QStringLiteral("--ProfileManager"), QStringLiteral("--new-window")}),
        (QStringList{QStringLiteral("/srv/work-profile"), root + QStringLiteral("/abcd.default")}));
    // The environment names one as a restart does.
    const auto inEnvironment = [&](const QStringList& environment, const QStringList& arguments = {}) {
        return FirefoxProfiles::profileFolders(QStringList{QStringLiteral("firefox")} + arguments, home.path(), {}, environment);
    };
    EXPECT_EQ(inEnvironment({QStringLiteral("XRE_PROFILE_PATH=/p/six")}), QStringList{QStringLiteral("/p/six")});
    EXPECT_EQ(inEnvironment({QStringLiteral("XRE_PROFILE_NAME=work")}), QStringList{QStringLiteral("/srv/work-profile")});
    EXPECT_EQ(inEnvironment({QStringLiteral("XRE_PROFILE_PATH=/p/six")}, {QStringLiteral("--profile"), QStringLiteral("/p/seven")}),
        (QStringList{QStringLiteral("/p/six"), QStringLiteral("/p/seven")}));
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
    write(home + QStringLiteral("/.mozilla/firefox/profiles.ini"),
        "[Install1]\nDefault=" + normal.toUtf8() + "\n[Profile0]\nName=Never\nPath=" + never.toUtf8() + "\n[Install2]\nDefault="
            + never.toUtf8() + "\n");
    const QString normalHome = folder.filePath(QStringLiteral("normal-home"));
    write(normalHome + QStringLiteral("/.mozilla/firefox/profiles.ini"),
        "[Install1]\nDefault=" + normal.toUtf8() + "\n[Profile0]\nName=Never\nPath=" + never.toUtf8() + "\n");

    struct Case {
        const char* name;
        QStringList arguments;
        QString home;
        bool expected;
        QStringList environment = {};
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
        {"home's default, a normal one", {}, normalHome, false},
        {"-p in lower case", {QStringLiteral("-p"), QStringLiteral("Never")}, normalHome, true},
        {"-Profile", {QStringLiteral("-Profile"), never}, normalHome, true},
        {"XRE_PROFILE_PATH", {}, normalHome, true, {QStringLiteral("XRE_PROFILE_PATH=") + never}},
        {"XRE_PROFILE_NAME", {}, normalHome, true, {QStringLiteral("XRE_PROFILE_NAME=Never")}},
    };
    for (const auto& c : cases) {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), c.home.isEmpty() ? folder.path() : c.home);
        environment.remove(QStringLiteral("XRE_PROFILE_PATH"));
        environment.remove(QStringLiteral("XRE_PROFILE_NAME"));
        for (const auto& entry : c.environment)
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)")}
                + c.arguments);
        ASSERT_TRUE(process.waitForReadyRead()) << c.name;
        // Read on a worker: until then the process counts as private.
        EXPECT_TRUE(FirefoxProfiles::neverRemembersHistory(process.processId())) << c.name;
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(FirefoxProfiles::neverRemembersHistory(process.processId()), c.expected) << c.name;
        // Asked again, the answer is the one kept for the process.
        EXPECT_EQ(FirefoxProfiles::neverRemembersHistory(process.processId()), c.expected) << c.name;
        process.kill();
        process.waitForFinished();
    }
    EXPECT_FALSE(FirefoxProfiles::neverRemembersHistory(0));
}

// No thread that asks reads a profile, whichever it is (the X event thread asks while it holds its
// lock, the GUI thread while the user waits): a process whose profile was not read yet counts as
// private while a worker reads it, and the listeners hear when its answer is kept.
TEST(FirefoxProfiles, NoThreadThatAsksReadsTheProfileAndListenersHearTheAnswer)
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

    std::mutex heardMutex;
    std::set<qint64> heard;
    const auto listener = FirefoxProfiles::addListener([&](qint64 pid) {
        std::lock_guard lock(heardMutex);
        heard.insert(pid);
    });
    EXPECT_TRUE(FirefoxProfiles::neverRemembersHistory(normalBrowser->processId())) << "not read yet: private";
    EXPECT_TRUE(FirefoxProfiles::neverRemembersHistory(neverBrowser->processId()));
    QThreadPool::globalInstance()->waitForDone();
    {
        std::lock_guard lock(heardMutex);
        EXPECT_EQ(heard, (std::set<qint64>{normalBrowser->processId(), neverBrowser->processId()}));
    }
    EXPECT_FALSE(FirefoxProfiles::neverRemembersHistory(normalBrowser->processId()));
    EXPECT_TRUE(FirefoxProfiles::neverRemembersHistory(neverBrowser->processId()));
    FirefoxProfiles::removeListener(listener);
    for (QProcess* process : {normalBrowser.get(), neverBrowser.get()}) {
        process->kill();
        process->waitForFinished();
    }
}

// A thread that may stall (the tool server's, which has no GUI) waits for the worker's answer on
// the worker itself, without an event loop, within its bound; past the bound the process stays
// private, a never-remembering one as a normal one. The stand-in's read is slow: it holds as many
// open files as it may, each of which the read looks at.
TEST(FirefoxProfiles, AThreadThatMayWaitHasTheAnswerWithinItsBoundAndStaysPrivateBeyondIt)
{
    QTemporaryDir folder;
    const QString normal = folder.filePath(QStringLiteral("normal"));
    write(normal + QStringLiteral("/prefs.js"), "user_pref(\"browser.startup.page\", 3);\n");
    const QString never = folder.filePath(QStringLiteral("never"));
    write(never + QStringLiteral("/prefs.js"), neverRemember);
    const QString slowBrowser = QStringLiteral(
        "import os, resource, time\n"
        "soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)\n"
        "files = 20000 if hard == resource.RLIM_INFINITY else min(hard, 20000)\n"
        "resource.setrlimit(resource.RLIMIT_NOFILE, (files, hard))\n"
        "null = os.open('/dev/null', os.O_RDONLY)\n"
        "for fd in range(null + 1, files - 512): os.dup2(null, fd)\n"
        "print('ready', flush=True)\n"
        "time.sleep(60)\n");
    const struct {
        const char* name;
        QString profile;
        bool expected;
    } cases[] = {{"a normal profile", normal, false}, {"a never-remembering profile", never, true}};
    for (const auto& c : cases) {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), slowBrowser, QStringLiteral("--profile"), c.profile});
        ASSERT_TRUE(process.waitForReadyRead(30000)) << c.name;
        const qint64 pid = process.processId();
        EXPECT_FALSE(FirefoxProfiles::awaitAnswer(pid, std::chrono::seconds(1))) << c.name << ": never asked, nothing to wait for";
        EXPECT_TRUE(FirefoxProfiles::neverRemembersHistory(pid)) << c.name << ": not read yet";
        EXPECT_FALSE(FirefoxProfiles::awaitAnswer(pid, std::chrono::milliseconds(0))) << c.name << ": beyond the bound";
        EXPECT_TRUE(FirefoxProfiles::neverRemembersHistory(pid)) << c.name << ": still private";
        EXPECT_TRUE(FirefoxProfiles::awaitAnswer(pid, std::chrono::seconds(30))) << c.name;
        EXPECT_EQ(FirefoxProfiles::neverRemembersHistory(pid), c.expected) << c.name;
        // Kept: answered at once.
        EXPECT_TRUE(FirefoxProfiles::awaitAnswer(pid, std::chrono::milliseconds(0))) << c.name;
        process.kill();
        process.waitForFinished();
    }
    QThreadPool::globalInstance()->waitForDone();
}

// A profile picked in Firefox's dialog (StartWithLastProfile=0, -P without a name) is written only
// after the pick: until the process has a profile open it can't be known and counts as private, at
// every question; once open, the profile it has open decides, whatever the settings say.
TEST(FirefoxProfiles, APickedProfileIsTheOneTheProcessHasOpen)
{
    QTemporaryDir folder;
    const QString normal = folder.filePath(QStringLiteral("normal"));
    write(normal + QStringLiteral("/prefs.js"), "user_pref(\"browser.startup.page\", 3);\n");
    const QString never = folder.filePath(QStringLiteral("never"));
    write(never + QStringLiteral("/prefs.js"), neverRemember);
    const QByteArray profiles = "[Install1]\nDefault=" + normal.toUtf8() + "\n[Profile0]\nName=Never\nPath=" + never.toUtf8()
        + "\n[Profile1]\nName=Normal\nPath=" + normal.toUtf8() + "\n";
    const QString picking = folder.filePath(QStringLiteral("picking"));
    write(picking + QStringLiteral("/.mozilla/firefox/profiles.ini"), "[General]\nStartWithLastProfile=0\n" + profiles);
    const QString remembering = folder.filePath(QStringLiteral("remembering"));
    write(remembering + QStringLiteral("/.mozilla/firefox/profiles.ini"), "[General]\nStartWithLastProfile=1\n" + profiles);

    struct Case {
        const char* name;
        QString home;
        QStringList arguments;
        QString opened; // the file it has open once the profile is picked
        bool beforeOpen, afterOpen;
        QString openFromStart = {};
    };
    const Case cases[] = {
        {"the dialog, the never-remembering profile picked", picking, {}, never + QStringLiteral("/.parentlock"), true, true},
        {"the dialog, the normal profile picked", picking, {}, normal + QStringLiteral("/.parentlock"), true, false},
        {"picked by its history file", picking, {}, never + QStringLiteral("/places.sqlite"), true, true},
        {"-P without a name", remembering, {QStringLiteral("-P")}, normal + QStringLiteral("/lock"), true, false},
        {"a profile named: no dialog", picking, {QStringLiteral("-P"), QStringLiteral("Normal")}, {}, false, false},
        // Open from the start: it is what the process runs, whatever the settings' default.
        {"another profile open than the default", remembering, {}, {}, true, true, never + QStringLiteral("/.parentlock")},
    };
    const QString script = QStringLiteral(
        "import os, sys, time\nfiles = [open(os.environ['OPEN'], 'a')] if os.environ.get('OPEN') else []\nprint('ready', flush=True)\n"
        "for line in sys.stdin:\n    files.append(open(line.strip(), 'a'))\n    print('opened', flush=True)\ntime.sleep(60)\n");
    for (const auto& c : cases) {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), c.home);
        environment.remove(QStringLiteral("XRE_PROFILE_PATH"));
        environment.remove(QStringLiteral("XRE_PROFILE_NAME"));
        environment.insert(QStringLiteral("OPEN"), c.openFromStart);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + c.arguments);
        ASSERT_TRUE(process.waitForReadyRead()) << c.name;
        while (!process.readAll().contains("ready"))
            ASSERT_TRUE(process.waitForReadyRead()) << c.name;
        for (int ask = 0; ask < 2; ++ask) {
            FirefoxProfiles::neverRemembersHistory(process.processId());
            QThreadPool::globalInstance()->waitForDone();
            EXPECT_EQ(FirefoxProfiles::neverRemembersHistory(process.processId()), c.beforeOpen) << c.name << ", ask " << ask;
        }
        if (!c.opened.isEmpty()) {
            process.write(c.opened.toUtf8() + "\n");
            QByteArray told;
            while (!told.contains("opened")) {
                ASSERT_TRUE(process.waitForReadyRead()) << c.name;
                told += process.readAll();
            }
        }
        FirefoxProfiles::neverRemembersHistory(process.processId());
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(FirefoxProfiles::neverRemembersHistory(process.processId()), c.afterOpen) << c.name;
        process.kill();
        process.waitForFinished();
    }
    const QStringList none;
    EXPECT_TRUE(FirefoxProfiles::userPicksProfile({QStringLiteral("firefox")}, picking, {}));
    EXPECT_FALSE(FirefoxProfiles::userPicksProfile({QStringLiteral("firefox")}, remembering, {}));
    EXPECT_FALSE(FirefoxProfiles::userPicksProfile({QStringLiteral("firefox")}, picking, {}, {QStringLiteral("XRE_PROFILE_PATH=") + never}));
    EXPECT_TRUE(FirefoxProfiles::userPicksProfile({QStringLiteral("firefox"), QStringLiteral("--ProfileManager")}, remembering, {}));
    EXPECT_EQ(FirefoxProfiles::openProfileFolders(0), none);
}

// One pass over the text, however long its lines: a setting's name repeated along one 4 MiB line
// costs about what a common prefs.js of the same size does (processor time, in the same test).
TEST(FirefoxProfiles, ReadsALongLineOfRepeatedNamesInOnePass)
{
    constexpr std::size_t size = 4 * 1024 * 1024;
    std::string repeated;
    repeated.reserve(size + 64);
    while (repeated.size() < size)
        repeated += "user_pref(\"browser.privatebrowsing.autostart\" ";
    repeated += ", true);\n";
    std::string common;
    common.reserve(size + 128);
    for (int i = 0; common.size() < size; ++i)
        common += "user_pref(\"extensions.example.setting" + std::to_string(i) + "\", \"a value of some length\");\n";
    const auto cpuSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    double start = cpuSeconds();
    EXPECT_FALSE(FirefoxProfiles::prefsNeverRememberHistory(common));
    const double reference = cpuSeconds() - start;
    start = cpuSeconds();
    EXPECT_FALSE(FirefoxProfiles::prefsNeverRememberHistory(repeated));
    const double work = cpuSeconds() - start;
    EXPECT_LT(work, 10 * reference + 0.05) << "repeated names " << work << " s against " << reference << " s";
}

} // namespace
