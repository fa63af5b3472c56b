// SPDX-License-Identifier: MIT
// Browsers whose files lie where only they see them, that run programs anew at the same addresses,
// that another user runs, and that wrappers start: each read where the process sees itself.
#include "Platform/BrowserProcesses.h"
#include "Support/EventWait.h"

#include <gtest/gtest.h>

#include "Platform/FirefoxProfiles.h"
#include "TessellonCore/ProcessStat.h"
#include "Support/TestSeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <csignal>
#include <cstdio>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tessellon::platform;
using tessellon::core::BrowserFamily;
using BrowserProcesses::Engine;

namespace browser_sight {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A folder holding a copy of `program` under `name`, with these files beside it.
QString install(const QString& folder, const QString& name, const QString& program, const std::vector<const char*>& files)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const char* file : files)
        touch(folder + QLatin1Char('/') + QLatin1String(file));
    const QString copy = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(program, copy));
    return copy;
}

const std::vector<const char*> chromiumFiles = {"icudtl.dat", "resources.pak"};
const std::vector<const char*> firefoxFiles = {"libxul.so", "omni.ja", "browser/omni.ja"};

// Whether `program` runs with these arguments; for the tools a test needs from the system.
bool works(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Waits until the process runs a program with this file name, its exec done.
bool runsNamed(qint64 pid, const QString& name)
{
    return tessellon::testing::waitForEvents(
        [&] {
            QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray first = file.readAll().split('\0').front();
            return QFileInfo(QString::fromLocal8Bit(first)).fileName() == name;
        },
        10000);
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

// The verdict once a settings read it started has ended: a Firefox build or qutebrowser counts as
// private until its files are read.
bool settledVerdict(BrowserFamily family, qint64 pid)
{
    BrowserProcesses::runsPrivately(family, pid);
    FirefoxProfiles::awaitAnswer(pid, std::chrono::seconds(10));
    QThreadPool::globalInstance()->waitForDone();
    return BrowserProcesses::runsPrivately(family, pid);
}

// A browser in a mount namespace of its own, its folder bound over another that holds a plain
// program under the same name: its engine and its profile are the ones the process sees, not
// what lies at those paths here.
TEST(BrowserSight, ReadWhereTheProcessSeesItsFiles)
{
    if (!works(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}))
        GTEST_SKIP() << "no user and mount namespaces here";
    // The program's name, drawn per run: only its files tell what it is.
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    // (Never "sh" or "unshare", which run before it.)
    QString programName = QStringLiteral("z") + QLatin1Char('a' + char(random() % 26));
    for (std::size_t i = 0, n = 1 + random() % 15; i < n; ++i)
        programName += QLatin1Char("abcdefghijklmnopqrstuvwxyz-_.0123456789"[random() % 39]);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Profiles: where the browser sees its profile a never-remember one; here a normal one.
    write(root.filePath(QStringLiteral("hidden-profile/prefs.js")), "user_pref(\"browser.privatebrowsing.autostart\", true);\n");
    write(root.filePath(QStringLiteral("profile/prefs.js")), "user_pref(\"browser.startup.page\", 3);\n");
    struct Case {
        const char* name;
        const std::vector<const char*>* files;
        QStringList arguments;
        bool holdsProfile;
        Engine engine;
        BrowserFamily family;
        bool private_;
    };
    const Case cases[] = {
        {"Chromium normal", &chromiumFiles, {QStringLiteral("https://example.com")}, false, Engine::blink, BrowserFamily::chromium, false},
        {"Chromium incognito", &chromiumFiles, {QStringLiteral("--incognito")}, false, Engine::blink, BrowserFamily::chromium, true},
        {"Firefox with a private window", &firefoxFiles, {QStringLiteral("--private-window")}, false, Engine::gecko,
            BrowserFamily::firefox, true},
        {"Firefox whose profile never remembers", &firefoxFiles, {}, true, Engine::gecko, BrowserFamily::firefox, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString where = root.filePath(QStringLiteral("case%1").arg(n++));
        const QString installed = where + QStringLiteral("/install");
        const QString seen = where + QStringLiteral("/view");
        // A Python that holds its profile's lock open, as the browser's program.
        install(installed, programName, QStringLiteral("/usr/bin/python3"), *c.files);
        // Here: the same name, no engine beside it.
        install(seen, programName, QStringLiteral("/usr/bin/python3"), {});
        const QString script = QStringLiteral(
            "import sys\nif sys.argv[1]: f = open(sys.argv[1] + '/.parentlock', 'w')\nprint('ready', flush=True)\nsys.stdin.readline()\n");
        const QString profileArgument = c.holdsProfile ? root.filePath(QStringLiteral("profile")) : QString();
        const QString binds = QStringLiteral("mount --bind '%1' '%2' && mount --bind '%3' '%4' && exec \"$0\" \"$@\"")
                                  .arg(installed, seen, root.filePath(QStringLiteral("hidden-profile")), root.filePath(QStringLiteral("profile")));
        QProcess process;
        process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), binds,
                                                     seen + QLatin1Char('/') + programName, QStringLiteral("-c"), script, profileArgument}
                + c.arguments);
        ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
        const qint64 pid = process.processId();
        ASSERT_TRUE(runsNamed(pid, programName));
        EXPECT_EQ(BrowserProcesses::engineBeside(seen + QLatin1Char('/') + programName), Engine::none) << "here it is no browser";
        EXPECT_EQ(BrowserProcesses::programEngine(pid), c.engine);
        EXPECT_EQ(BrowserProcesses::engineFamily(BrowserProcesses::programEngine(pid)), c.family);
        EXPECT_EQ(settledVerdict(c.family, pid), c.private_);
        end(process);
    }
}

// The exec of a program at the same addresses (randomisation off) with words of the same length
// is a new run: an answer kept from before counts no more, whether the words changed (--incognito
// for an address) or the program did (a Chromium build for a plain one of the same path length).
TEST(BrowserSight, AnExecAtTheSameAddressesIsANewRun)
{
    if (!works(QStringLiteral("setarch"), {QStringLiteral("-R"), QStringLiteral("true")}))
        GTEST_SKIP() << "setarch -R can't run here";
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString blink = install(root.filePath(QStringLiteral("blink")), QStringLiteral("thorium"), QStringLiteral("/usr/bin/python3"),
        chromiumFiles);
    const QString plain = install(root.filePath(QStringLiteral("plain")), QStringLiteral("thorium"), QStringLiteral("/usr/bin/python3"), {});
    // A normal address as long as "--incognito", drawn per run.
    QString address = QStringLiteral("https://");
    while (address.size() < QStringLiteral("--incognito").size())
        address += QLatin1Char('a' + char(random() % 26));
    const QString incognito = QStringLiteral("--incognito");
    // Says "ready", waits for a line, then runs $NEXT with the same words but the last, made $WORD.
    const QString script = QStringLiteral("import os, sys\n"
                                          "print('ready', flush=True)\n"
                                          "sys.stdin.readline()\n"
                                          "words = open('/proc/self/cmdline', 'rb').read().split(b'\\0')[:-1]\n"
                                          "if words[-1] != os.environb[b'WORD'] or os.environb[b'NEXT'] != os.readlink('/proc/self/exe').encode():\n"
                                          "    os.execv(os.environb[b'NEXT'], words[:-1] + [os.environb[b'WORD']])\n");
    struct Case {
        const char* name;
        QString first, next;
        QString firstWord, nextWord;
        Engine before, after;
        bool privateBefore, privateAfter; // as Chromium's
    };
    const Case cases[] = {
        {"an address, then --incognito", blink, blink, address, incognito, Engine::blink, Engine::blink, false, true},
        {"a plain program, then a Chromium build", plain, blink, incognito, incognito, Engine::none, Engine::blink, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NEXT"), c.next);
        environment.insert(QStringLiteral("WORD"), c.nextWord);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("setarch"), {QStringLiteral("-R"), c.first, QStringLiteral("-c"), script, c.firstWord});
        ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
        process.readAll();
        const qint64 pid = process.processId();
        ASSERT_TRUE(runsNamed(pid, QStringLiteral("thorium")));
        const auto before = tessellon::core::readProcessStat(long(pid));
        ASSERT_TRUE(before);
        EXPECT_EQ(BrowserProcesses::programEngine(pid), c.before);
        EXPECT_EQ(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid), c.privateBefore);
        process.write("go\n");
        QByteArray said;
        while (!said.contains("ready")) {
            ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
            said += process.readAll();
        }
        const auto after = tessellon::core::readProcessStat(long(pid));
        ASSERT_TRUE(after);
        // The order played: the same id, start and addresses, another program run.
        EXPECT_EQ(tessellon::core::processImage(*before), tessellon::core::processImage(*after));
        EXPECT_EQ(BrowserProcesses::programEngine(pid), c.after);
        EXPECT_EQ(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid), c.privateAfter);
        end(process);
    }
}

// What a user who may not inspect the browser's process tells of it (the probe, in a user
// namespace of its own, may inspect no process outside it, as another user may not): a browser
// whose program can't be read is private, whether its window's class or the parts of /proc it can
// read name it; a program that shows no browser is not one; read by its own user, a browser is
// judged as always.
TEST(BrowserSight, ABrowserWhoseProgramCantBeReadIsPrivate)
{
    const QString probe = QStringLiteral(TESSELLON_BROWSER_VERDICT_PROBE);
    if (!works(QStringLiteral("unshare"), {QStringLiteral("-U"), QStringLiteral("true")}))
        GTEST_SKIP() << "no user namespaces here";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Starts a helper with these words when given them, says "ready" and waits.
    const QString script = QStringLiteral(
        "import subprocess, sys\n"
        "helper = subprocess.Popen([sys.executable, '-c', 'import sys; sys.stdin.readline()'] + sys.argv[1].split(), stdin=subprocess.PIPE) "
        "if sys.argv[1] else None\n"
        "print('ready', flush=True)\n"
        "sys.stdin.readline()\n");
    struct Case {
        const char* name;
        const char* program;
        const std::vector<const char*>* files;
        const char* helper;
        const char* family; // the family its window's class names
        int engine;
        int private_; // for that family
    };
    const std::vector<const char*> none;
    const Case cases[] = {
        {"Chromium by its class", "chromium", &none, "", "chromium", int(Engine::unreadableBrowser), 1},
        {"a Chromium build by its files", "thorium", &chromiumFiles, "", "none", int(Engine::unreadableBrowser), 0},
        {"a browser by its helpers", "surfer", &none, "--type=renderer --lang=sv", "none", int(Engine::unreadableBrowser), 0},
        {"a Firefox build by its helpers", "surfer", &none, "-contentproc 12 tab", "none", int(Engine::unreadableBrowser), 0},
        {"Firefox by its class", "surfer", &none, "", "firefox", int(Engine::none), 1},
        {"an editor", "editor", &none, "--wait", "none", int(Engine::none), 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = install(root.filePath(QStringLiteral("case%1").arg(n++)), QString::fromLatin1(c.program),
            QStringLiteral("/usr/bin/python3"), *c.files);
        QProcess process;
        process.start(program, {QStringLiteral("-c"), script, QString::fromLatin1(c.helper)});
        ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
        QProcess asked;
        asked.start(QStringLiteral("unshare"), {QStringLiteral("-U"), probe, QString::number(process.processId()), QString::fromLatin1(c.family)});
        ASSERT_TRUE(asked.waitForFinished(20000));
        const QList<QByteArray> said = asked.readAllStandardOutput().trimmed().split(' ');
        ASSERT_EQ(said.size(), 2) << asked.readAllStandardError().toStdString();
        EXPECT_EQ(said.at(0).toInt(), c.engine);
        EXPECT_EQ(said.at(1).toInt(), c.private_);
        // A window the engine makes a browser's is asked about by that family.
        if (c.engine == int(Engine::unreadableBrowser)) {
            QProcess again;
            again.start(QStringLiteral("unshare"), {QStringLiteral("-U"), probe, QString::number(process.processId()), QStringLiteral("other")});
            ASSERT_TRUE(again.waitForFinished(20000));
            EXPECT_EQ(again.readAllStandardOutput().trimmed().split(' ').value(1).toInt(), 1);
        }
        // Read by its own user, a Chromium build is judged by what it was started with: its
        // normal windows are recorded.
        if (c.files == &chromiumFiles) {
            EXPECT_EQ(BrowserProcesses::programEngine(process.processId()), Engine::blink);
            EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, process.processId()));
        }
        end(process);
    }
}

// A wrapper started with the browser's private flag starts the browser without it: the browser's
// windows are private by the wrapper's words; a shell's own options, a wrapper started without
// the flag and a private browser that starts another change nothing.
TEST(BrowserSight, AWrapperStartedPrivate)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = install(root.filePath(QStringLiteral("install")), QStringLiteral("thorium"), QStringLiteral("/usr/bin/dash"),
        chromiumFiles);
    const QString wrapper = root.filePath(QStringLiteral("mybrowser"));
    // Its browser keeps the wrapper's input (a job started with '&' would read none).
    write(wrapper, QStringLiteral("#!/bin/sh\nexec 3<&0\n'%1' -c 'echo $$; read line' thorium <&3 &\nwait\n").arg(program).toLocal8Bit());
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString incognitoBrowser = install(root.filePath(QStringLiteral("other")), QStringLiteral("chromium"), QStringLiteral("/usr/bin/dash"),
        chromiumFiles);
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        BrowserFamily family;
        bool private_;
    };
    const Case cases[] = {
        {"run by its line", wrapper, {QStringLiteral("--incognito")}, BrowserFamily::chromium, true},
        {"by its shell", QStringLiteral("/bin/sh"), {wrapper, QStringLiteral("--incognito"), QStringLiteral("https://example.com")},
            BrowserFamily::chromium, true},
        {"a Falkon flag to it", QStringLiteral("/bin/bash"), {wrapper, QStringLiteral("-i")}, BrowserFamily::other, true},
        {"without the flag", wrapper, {QStringLiteral("https://example.com")}, BrowserFamily::chromium, false},
        {"a shell's own -i", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral(". '%1'").arg(wrapper), QStringLiteral("sh"), QStringLiteral("-i")},
            BrowserFamily::other, false},
        // A link opened from an incognito browser starts another browser, which is no wrapper's.
        {"started by an incognito browser", incognitoBrowser,
            {QStringLiteral("-c"), QStringLiteral(". '%1'").arg(wrapper), QStringLiteral("chromium"), QStringLiteral("--incognito")},
            BrowserFamily::chromium, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(c.program, c.arguments);
        ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
        const qint64 browser = process.readLine().trimmed().toLongLong();
        ASSERT_GT(browser, 0);
        ASSERT_TRUE(runsNamed(browser, QStringLiteral("thorium")));
        EXPECT_EQ(BrowserProcesses::programEngine(browser), Engine::blink);
        EXPECT_EQ(BrowserProcesses::runsPrivately(c.family, browser), c.private_);
        EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, browser));
        ::kill(pid_t(browser), SIGKILL);
        end(process);
    }
}

// qutebrowser started again by its :restart (Python running its module with --json-args), and
// its own config: private browsing set there is read from the files the process sees.
TEST(BrowserSight, QutebrowsersRestartAndConfig)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A stand-in for its module: says "ready" and waits.
    write(root.filePath(QStringLiteral("modules/qutebrowser/__init__.py")), "");
    write(root.filePath(QStringLiteral("modules/qutebrowser/__main__.py")), "import sys\nprint('ready', flush=True)\nsys.stdin.readline()\n");
    struct Case {
        const char* name;
        const char* configPy;   // none when absent
        const char* autoconfig; // none when absent
        bool private_;
    };
    const char* privateAutoconfig = "config_version: 2\nsettings:\n  content.private_browsing:\n    global: true\n";
    const Case cases[] = {
        {"nothing", nullptr, nullptr, false},
        {"config.py sets it", "c.content.private_browsing = True\n", nullptr, true},
        {"config.py sets it by config.set", "config.set('content.private_browsing', True)\n", nullptr, true},
        {"autoconfig.yml sets it", nullptr, privateAutoconfig, true},
        {"config.py loads autoconfig.yml", "config.load_autoconfig()\n", privateAutoconfig, true},
        {"config.py leaves autoconfig.yml out", "c.tabs.position = 'left'\n", privateAutoconfig, false},
        {"other settings", "c.tabs.position = 'left'\n", nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const bool restarted : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (restarted ? ", after :restart" : ""));
            const QString base = root.filePath(QStringLiteral("base%1").arg(n++));
            const QString home = base + QStringLiteral("/home");
            // Restarted: its folders in the JSON (as a temporary base folder is passed on); else
            // under its home's config folder.
            const QString configFolder = restarted ? base + QStringLiteral("/basedir/config") : home + QStringLiteral("/.config/qutebrowser");
            QDir().mkpath(configFolder);
            if (c.configPy)
                write(configFolder + QStringLiteral("/config.py"), c.configPy);
            if (c.autoconfig)
                write(configFolder + QStringLiteral("/autoconfig.yml"), c.autoconfig);
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home);
            environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
            environment.insert(QStringLiteral("PYTHONPATH"), root.filePath(QStringLiteral("modules")));
            process.setProcessEnvironment(environment);
            QStringList arguments = {QStringLiteral("-m"), QStringLiteral("qutebrowser")};
            if (restarted) {
                arguments << QStringLiteral("--json-args")
                          << QStringLiteral(R"({"basedir": "%1", "config_py": null, "temp_settings": [], "target": null, "temp_basedir": false, )"
                                            R"("temp_basedir_restarted": true, "override_restore": false, "session": "_restart"})")
                                 .arg(base + QStringLiteral("/basedir"));
            }
            process.start(QStringLiteral("/usr/bin/python3"), arguments);
            ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
            EXPECT_EQ(settledVerdict(BrowserFamily::other, process.processId()), c.private_);
            end(process);
        }
    }
}

// qutebrowser's :set writes autoconfig.yml while it runs, and new windows follow it: private from
// the first question after the file changed, and normal again once it is set back and read.
TEST(BrowserSight, QutebrowsersSettingChangedWhileItRuns)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    write(root.filePath(QStringLiteral("modules/qutebrowser/__init__.py")), "");
    write(root.filePath(QStringLiteral("modules/qutebrowser/__main__.py")), "import sys\nprint('ready', flush=True)\nsys.stdin.readline()\n");
    const QString configFolder = root.filePath(QStringLiteral("base/config"));
    const QString autoconfig = configFolder + QStringLiteral("/autoconfig.yml");
    // As :set saves it: a new file put in place.
    const auto set = [&](const char* value) {
        write(autoconfig + QStringLiteral(".new"),
            QByteArray("config_version: 2\nsettings:\n  content.private_browsing:\n    global: ") + value + "\n");
        ASSERT_TRUE(::rename(QFile::encodeName(autoconfig + QStringLiteral(".new")).constData(), QFile::encodeName(autoconfig).constData()) == 0);
    };
    set("false");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), root.filePath(QStringLiteral("modules")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-m"), QStringLiteral("qutebrowser"), QStringLiteral("--basedir"), root.filePath(QStringLiteral("base"))});
    ASSERT_TRUE(process.waitForReadyRead(20000)) << process.readAllStandardError().toStdString();
    const qint64 pid = process.processId();
    EXPECT_FALSE(settledVerdict(BrowserFamily::other, pid)) << "the normal window is recorded";
    set("true");
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, pid)) << "at once, before the file is read again";
    EXPECT_TRUE(settledVerdict(BrowserFamily::other, pid));
    set("false");
    EXPECT_FALSE(settledVerdict(BrowserFamily::other, pid));
    end(process);
}

} // namespace browser_sight
