// SPDX-License-Identifier: MIT
// Windows of browsers that hide how they run from a first look: in a mount namespace of their
// own, started by a wrapper that was given the private flag, or run by another user.
#include "XSession.h"
#include "XWindows.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11WindowInfo.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Support/TestSeed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace browser_windows {

// A copy of Python under `name` in `folder`, with Chromium's data files beside it when asked.
QString pythonCopy(const QString& folder, const QString& name, bool chromium)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    if (chromium) {
        for (const char* file : {"icudtl.dat", "resources.pak"}) {
            QFile data(folder + QLatin1Char('/') + QLatin1String(file));
            EXPECT_TRUE(data.open(QIODevice::WriteOnly));
        }
    }
    const QString copy = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/bin/python3"), copy));
    return copy;
}

bool works(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Whether the window of that process is private, once the tracker lists it.
std::optional<bool> privateWindowOf(const x11::X11WindowTracker& tracker, qint64 pid)
{
    std::optional<bool> verdict;
    waitFor(
        [&] {
            for (const auto& info : tracker.windows()) {
                if (info.pid == pid && info.title == QLatin1String("GTK test window"))
                    verdict = info.privateBrowsing;
            }
            return verdict.has_value();
        },
        std::chrono::seconds(20));
    return verdict;
}

void end(QProcess& process)
{
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

// A Chromium build in a mount namespace of its own (as bubblewrap and Flatpak run one), its
// folder bound over one that holds a plain program under the same name: its incognito window is
// private, its normal one recorded.
TEST(X11BrowserWindows, ABrowserInAMountNamespaceOfItsOwn)
{
    REQUIRE_X_SESSION();
    if (!works(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}))
        GTEST_SKIP() << "no user and mount namespaces here";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString installed = root.filePath(QStringLiteral("install"));
    const QString seen = root.filePath(QStringLiteral("view"));
    pythonCopy(installed, QStringLiteral("thorium"), true);
    pythonCopy(seen, QStringLiteral("thorium"), false);
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later));
    for (const bool incognito : {false, true}) {
        SCOPED_TRACE(incognito ? "incognito" : "normal");
        QProcess browser;
        browser.start(QStringLiteral("unshare"),
            {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("mount --bind '%1' '%2' && exec \"$0\" \"$@\"").arg(installed, seen), seen + QStringLiteral("/thorium"),
                QStringLiteral(TESSELLON_GTK_WINDOW), incognito ? QStringLiteral("--incognito") : QStringLiteral("https://example.com")});
        ASSERT_TRUE(browser.waitForReadyRead(20000)) << browser.readAllStandardError().toStdString();
        EXPECT_EQ(privateWindowOf(tracker, browser.processId()), std::optional(incognito));
        end(browser);
    }
}

// A wrapper script given the private flag starts the browser without it: the browser's window is
// private; the same wrapper without the flag leaves it recorded.
TEST(X11BrowserWindows, ABrowserStartedByAWrapperGivenThePrivateFlag)
{
    REQUIRE_X_SESSION();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = pythonCopy(root.filePath(QStringLiteral("install")), QStringLiteral("thorium"), true);
    const QString wrapper = root.filePath(QStringLiteral("mybrowser"));
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The browser keeps the wrapper's input (a job started with '&' would read none) and
        // says its id first.
        script.write(QStringLiteral("#!/bin/sh\nexec 3<&0\n'%1' -c 'import os, runpy, sys; print(os.getpid(), flush=True); "
                                    "sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name=\"__main__\")' '%2' <&3 &\nwait\n")
                         .arg(program, QStringLiteral(TESSELLON_GTK_WINDOW))
                         .toLocal8Bit());
    }
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later));
    for (const bool incognito : {false, true}) {
        SCOPED_TRACE(incognito ? "incognito" : "normal");
        QProcess started;
        started.start(wrapper, {incognito ? QStringLiteral("--incognito") : QStringLiteral("https://example.com")});
        ASSERT_TRUE(started.waitForReadyRead(20000)) << started.readAllStandardError().toStdString();
        const qint64 pid = started.readLine().trimmed().toLongLong();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(privateWindowOf(tracker, pid), std::optional(incognito));
        end(started);
    }
}

// Another user's browser (the probe, in a user namespace of its own, may inspect no process
// outside it): its window's class names nothing, its title's last part names the browser. Its
// program and profile can't be read, so its window is private; the same window read by its own
// user is recorded, and a title that names no browser leaves it so for either.
TEST(X11BrowserWindows, ABrowserOfAnotherUserByItsTitle)
{
    REQUIRE_X_SESSION();
    if (!works(QStringLiteral("unshare"), {QStringLiteral("-U"), QStringLiteral("true")}))
        GTEST_SKIP() << "no user namespaces here";
    struct Case {
        std::string title;
        bool privateToOthers;
    };
    std::vector<Case> cases = {
        {"Quarterly report - Google Chrome", true},
        {"Quarterly report \u2014 Mozilla Firefox", true},
        {"Quarterly report - Chromium", true},
        {"Quarterly report \u2014 Falkon", true},
        {"Quarterly report - qutebrowser", true},
        {"Quarterly report - Personal - Microsoft\u200b Edge", true},
        {"Firefox", true},
        {"Quarterly report - Notes", false},
        {"Chromium tips - Notes", false},
    };
    // Pages of any title, under any brand and separator, drawn from a seed chosen per run.
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* brands[] = {"Google Chrome", "Mozilla Firefox", "Brave", "Vivaldi", "Opera", "Falkon", "qutebrowser"};
    const char* separators[] = {" - ", " \u2013 ", " \u2014 "};
    for (int i = 0; i < 3; ++i) {
        std::string page;
        for (std::size_t n = 1 + random() % 24; page.size() < n;)
            page += "abcdefghijklmnopqrstuvwxyz -.:0123456789"[random() % 40];
        cases.push_back({page + separators[random() % std::size(separators)] + brands[random() % std::size(brands)], true});
    }
    TestWindows windows;
    x11::X11Connection x;
    ASSERT_TRUE(x.isOpen());
    const ApplicationIds ids(QStringList{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto window = windows.open(c.title, "standin", QRect(40, 40, 200, 120));
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
            {QStringLiteral("-U"), QStringLiteral(TESSELLON_WINDOW_VERDICT_PROBE), QString::number(window)});
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_EQ(probe.readAllStandardOutput().trimmed(), c.privateToOthers ? "1" : "0") << probe.readAllStandardError().toStdString();
        const auto own = x11::readWindowInfos(x, {window}, ids);
        ASSERT_EQ(own.size(), 1U);
        EXPECT_EQ(own.front().title.toStdString(), c.title);
        EXPECT_FALSE(own.front().privateBrowsing);
        windows.close(window);
    }
}

// What a program run had read of it in one trace: the opens and looks at its /proc entries, by name.
std::map<QString, int> procReads(const QString& trace, qint64 pid)
{
    std::map<QString, int> reads;
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return reads;
    const QByteArray prefix = "\"/proc/" + QByteArray::number(pid) + '/';
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto at = line.indexOf(prefix);
        if (at < 0)
            continue;
        const auto begin = at + prefix.size();
        const auto end = line.indexOf('"', begin);
        const QString entry = QString::fromLatin1(line.mid(begin, end - begin));
        // The call too: statx of its program is another fact than the link's name.
        const QString call = QString::fromLatin1(line.mid(0, line.indexOf('(')).split(' ').last());
        ++reads[entry.startsWith(QLatin1String("fd/")) ? QStringLiteral("fd/N") : call + QLatin1Char(' ') + entry];
    }
    return reads;
}

// Each look at a browser's window reads each fact of its process once (its run: the stat line
// before and after, its program's file and link, its command line), however many verdicts ask:
// several looks, as the window tracker makes them, cost that many times one read, and what is
// read once per run (the files beside its program, its sockets) no more.
TEST(X11BrowserWindows, EachLookReadsAProcessOnce)
{
    REQUIRE_X_SESSION();
    if (!works(QStringLiteral("strace"), {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")}))
        GTEST_SKIP() << "no strace, or no tracing allowed here";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = pythonCopy(root.filePath(QStringLiteral("install")), QStringLiteral("thorium"), true);
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later));
    QProcess browser;
    browser.start(program, {QStringLiteral(TESSELLON_GTK_WINDOW), QStringLiteral("https://example.com")});
    ASSERT_TRUE(browser.waitForReadyRead(20000)) << browser.readAllStandardError().toStdString();
    const qint64 pid = browser.processId();
    xcb_window_t window = XCB_NONE;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& info : tracker.windows()) {
                if (info.pid == pid && info.title == QLatin1String("GTK test window"))
                    window = info.id;
            }
            return window != XCB_NONE;
        },
        std::chrono::seconds(20)));
    constexpr int looks = 4;
    const QString trace = root.filePath(QStringLiteral("trace"));
    QProcess probe;
    // The leak check of a sanitizer build can't run under a tracer: it would end the probe.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString sanitizerOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        sanitizerOptions + (sanitizerOptions.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("detect_leaks=0"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), trace,
                                              QStringLiteral("-e"), QStringLiteral("trace=open,openat,statx,newfstatat,readlink,readlinkat"),
                                              QStringLiteral(TESSELLON_WINDOW_VERDICT_PROBE), QString::number(window),
                                              QStringLiteral("--looks"), QString::number(looks)});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "0 0 0 0") << probe.readAllStandardError().toStdString();
    auto reads = procReads(trace, pid);
    std::string seen;
    for (const auto& [entry, count] : reads)
        seen += entry.toStdString() + " " + std::to_string(count) + "; ";
    SCOPED_TRACE(seen);
    EXPECT_EQ(reads[QStringLiteral("openat cmdline")], looks);
    EXPECT_EQ(reads[QStringLiteral("openat stat")], 2 * looks);
    EXPECT_EQ(reads[QStringLiteral("readlink exe")], looks + 1) << "one more by the files beside it";
    EXPECT_EQ(reads[QStringLiteral("statx exe")], looks + 1) << "one more by the files beside it";
    EXPECT_LE(reads[QStringLiteral("openat maps")], 1);
    EXPECT_LE(reads[QStringLiteral("openat net/unix")], 1);
    end(browser);
}

} // namespace browser_windows
