// SPDX-License-Identifier: MIT
#include "Platform/BrowserProcesses.h"

#include <gtest/gtest.h>

#include "Platform/FirefoxProfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#include <tuple>

using namespace tessellon::platform;
using tessellon::core::BrowserFamily;

namespace {

TEST(BrowserProcesses, GnomeWebsPrivateInstancesByTheirArguments)
{
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("--incognito-mode"), QStringLiteral("https://bank.example")}, true},
        {{QStringLiteral("https://bank.example"), QStringLiteral("--private-instance")}, true},
        {{QStringLiteral("--automation-mode")}, true},
        {{QStringLiteral("-i")}, true},
        {{QStringLiteral("-p")}, true},
        {{QStringLiteral("-np")}, true},
        {{QStringLiteral("-l/home/pia/session.xml")}, false},
        {{QStringLiteral("--new-window"), QStringLiteral("https://bank.example")}, false},
        {{QStringLiteral("--application-mode"), QStringLiteral("--profile=/home/u/.local/share/app")}, false},
        {{QStringLiteral("--"), QStringLiteral("-i")}, false},
        {{}, false},
    };
    for (const auto& [arguments, private_] : cases)
        EXPECT_EQ(BrowserProcesses::epiphanyArgumentsPrivate(arguments), private_) << arguments.join(QLatin1Char(' ')).toStdString();
}

// Private-mode options of every family, as each browser's option parser takes them.
TEST(BrowserProcesses, PrivateModeOptionsOfEveryFamily)
{
    struct Case {
        BrowserFamily family;
        QStringList commandLine;
        bool private_;
    };
    const auto words = [](const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' ')); };
    const Case cases[] = {
        {BrowserFamily::other, words("falkon --private-browsing"), true},
        {BrowserFamily::other, words("/usr/bin/falkon -i https://bank.example"), true},
        {BrowserFamily::other, words("falkon -ei"), true},
        {BrowserFamily::other, words("falkon -e"), false},
        {BrowserFamily::other, words("falkon --new-window https://example.com"), false},
        {BrowserFamily::other, words("falkon -- -i"), false},
        {BrowserFamily::other, words("konqueror -ei"), false},
        {BrowserFamily::other, words("konqueror -i"), true},
        {BrowserFamily::other, words("konqueror --private"), true},
        {BrowserFamily::other, words("midori -private"), true},
        {BrowserFamily::chromium, words("chromium --incognito"), true},
        {BrowserFamily::chromium, words("chromium --INCOGNITO https://bank.example"), true},
        {BrowserFamily::chromium, words("microsoft-edge --inprivate"), true},
        {BrowserFamily::chromium, words("chromium -i"), false},
        {BrowserFamily::chromium, words("chromium --incognito-mode-off"), false},
        {BrowserFamily::chromium, words("chromium https://example.com/--incognito"), false},
        {BrowserFamily::firefox, words("firefox-esr -private-window https://bank.example"), true},
        {BrowserFamily::firefox, words("firefox --private-window=https://bank.example"), true},
        {BrowserFamily::firefox, words("firefox -P private"), false},
        {BrowserFamily::firefox, words("firefox --new-window"), false},
        {BrowserFamily::epiphany, words("epiphany -i"), true},
        {BrowserFamily::none, words("falkon -i"), false},
        {BrowserFamily::other, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserProcesses::privateModeArguments(c.family, c.commandLine), c.private_)
            << c.commandLine.join(QLatin1Char(' ')).toStdString();
    }
    const std::tuple<const char*, const char*, bool> classes[] = {
        {"falkon", "Falkon Browser (Private Window)", true},
        {"Incognito", "Chromium", true},
        {"falkon", "Falkon", false},
        {"Navigator", "firefox-esr", false},
        {"", "", false},
    };
    for (const auto& [instance, windowClass, private_] : classes)
        EXPECT_EQ(BrowserProcesses::windowClassPrivate(QString::fromLatin1(instance), QString::fromLatin1(windowClass)), private_) << windowClass;
}

// Read from a running process's command line; one that can't be read is private.
TEST(BrowserProcesses, TellsARunningGnomeWebByItsCommandLine)
{
    const auto runs = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)")} + arguments);
        EXPECT_TRUE(process.waitForReadyRead());
        const bool epiphany = BrowserProcesses::runsPrivately(BrowserFamily::epiphany, process.processId());
        const bool other = BrowserProcesses::runsPrivately(BrowserFamily::other, process.processId());
        EXPECT_FALSE(other) << "only GNOME Web's arguments count";
        process.kill();
        process.waitForFinished();
        return epiphany;
    };
    EXPECT_TRUE(runs({QStringLiteral("--incognito-mode")}));
    EXPECT_FALSE(runs({QStringLiteral("https://example.com")}));
    // Every family's own options, read from the process.
    QProcess incognito;
    incognito.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("--private-browsing")});
    ASSERT_TRUE(incognito.waitForReadyRead());
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, incognito.processId()));
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, incognito.processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, incognito.processId()));
    incognito.kill();
    incognito.waitForFinished();
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::epiphany, 0));
    // Any browser's window whose process can't be read: none named, a kernel thread (a sandbox's
    // own numbering names one), or one that ended.
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, 0));
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::firefox, 2));
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, incognito.processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, 0));
}

// qutebrowser's own forms, for itself and for its script run by Python.
TEST(BrowserProcesses, QutebrowsersPrivateWindows)
{
    const auto words = [](const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' ')); };
    const std::pair<QStringList, bool> cases[] = {
        {words("qutebrowser --target private-window https://bank.example"), true},
        {words("qutebrowser --target=private-window"), true},
        // As Python's argparse reads them: a long option by a prefix that begins it alone.
        {words("qutebrowser --ta private-window"), true},
        {words("qutebrowser --targ=private-window"), true},
        {words("qutebrowser --se content.private_browsing true"), true},
        {words("qutebrowser --s content.private_browsing yes"), true},
        {words("qutebrowser -ds content.private_browsing 1"), true},
        {words("qutebrowser -B /tmp/q --target private-window"), true},
        {words("qutebrowser https://example.com --target private-window"), true},
        {words("python3 -W ignore /usr/bin/qutebrowser --target private-window"), true},
        {words("python3 -Wignore -X dev /usr/bin/qutebrowser --target private-window"), true},
        {words("python3 -bm qutebrowser --target private-window"), true},
        {words("python3 -m qutebrowser --ta private-window"), true},
        // -T is --temp-basedir; "--t" begins three options and is refused.
        {words("qutebrowser -T"), false},
        {words("qutebrowser -T private-window"), false},
        {words("qutebrowser --t private-window"), false},
        {words("qutebrowser --temp-basedir"), false},
        {words("qutebrowser --untrusted-args --target private-window"), false},
        {words("qutebrowser -B --target"), false},
        {words("qutebrowser -s content.private_browsing"), false},
        {words("python3 -c qutebrowser --target private-window"), false},
        {words("python3 -m other --target private-window"), false},
        {words("/usr/bin/python3 /usr/bin/qutebrowser -s content.private_browsing true"), true},
        {words("python3.11 -m qutebrowser --set content.private_browsing True"), true},
        {words("/usr/bin/python3 -E /usr/bin/qutebrowser --set content.private_browsing on"), true},
        {words("qutebrowser --set content.private_browsing false"), false},
        {words("qutebrowser --set content.javascript.enabled true"), false},
        {words("qutebrowser --target window https://example.com/private-window"), false},
        {words("qutebrowser -- --target private-window"), false},
        {words("/usr/bin/python3 /home/u/other.py --target private-window"), false},
    };
    for (const auto& [commandLine, private_] : cases)
        EXPECT_EQ(BrowserProcesses::privateModeArguments(BrowserFamily::other, commandLine), private_)
            << commandLine.join(QLatin1Char(' ')).toStdString();
}

// A browser built on Firefox under a name of its own has its open profile read too.
TEST(BrowserProcesses, ReadsTheProfileOfEveryFirefoxBuild)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto profile = [&](const QString& name, const QByteArray& line) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        QFile prefs(path + QStringLiteral("/prefs.js"));
        EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(line);
        return path;
    };
    const QString never = profile(QStringLiteral("never.profile"), "user_pref(\"browser.privatebrowsing.autostart\", true);\n");
    const QString normal = profile(QStringLiteral("normal.profile"), "user_pref(\"browser.startup.page\", 3);\n");
    // A copy of Python as the browser's program, holding its profile's lock open.
    const auto runIn = [&](const QString& build, bool gecko, const QString& open) {
        QDir().mkpath(folder.filePath(build));
        const QString program = folder.filePath(build + QStringLiteral("/surfer"));
        EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/bin/python3"), program));
        if (gecko) {
            QFile libxul(folder.filePath(build + QStringLiteral("/libxul.so")));
            EXPECT_TRUE(libxul.open(QIODevice::WriteOnly));
        }
        auto process = std::make_unique<QProcess>();
        process->start(program, {QStringLiteral("-c"),
            QStringLiteral("import sys, time; f = open(sys.argv[1], 'w'); print('ready', flush=True); time.sleep(60)"),
            open + QStringLiteral("/.parentlock")});
        EXPECT_TRUE(process->waitForReadyRead());
        return process;
    };
    const auto geckoNever = runIn(QStringLiteral("gecko"), true, never);
    const auto geckoNormal = runIn(QStringLiteral("gecko2"), true, normal);
    const auto plainNever = runIn(QStringLiteral("plain"), false, never);
    EXPECT_TRUE(BrowserProcesses::firefoxBuild(geckoNever->processId()));
    EXPECT_FALSE(BrowserProcesses::firefoxBuild(plainNever->processId()));
    // Until its profile is read a Firefox build counts as private; then by what the profile says.
    for (const auto& process : {geckoNever.get(), geckoNormal.get()})
        BrowserProcesses::runsPrivately(BrowserFamily::other, process->processId());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, geckoNever->processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::other, geckoNormal->processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::other, plainNever->processId())) << "not a Firefox build";
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, geckoNever->processId())) << "no browser";
    for (const auto& process : {geckoNever.get(), geckoNormal.get(), plainNever.get()}) {
        process->kill();
        process->waitForFinished();
    }
}

// Answers are kept per process, never past its end: a window whose process ended is private.
TEST(BrowserProcesses, NeverAnswersForAProcessThatEnded)
{
    QProcess normal;
    normal.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("https://example.com")});
    ASSERT_TRUE(normal.waitForReadyRead());
    const qint64 pid = normal.processId();
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
    normal.kill();
    normal.waitForFinished();
    // Gone: private, and never the answer kept for it.
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
}

} // namespace
