// SPDX-License-Identifier: MIT
#include "Platform/ProcessFiles.h"

#include <gtest/gtest.h>

#include "Platform/BrowserProcesses.h"
#include "Platform/BrowserTrees.h"
#include "Platform/ProcessRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <signal.h>

using namespace tessellon::platform;
using tessellon::core::BrowserFamily;
using BrowserProcesses::Engine;

namespace process_files {

namespace {

// Looks at `done` until it holds or `milliseconds` pass (no event loop here: the reads are plain calls).
bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(milliseconds))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A folder of the test's own bound onto another by bindfs, whose daemon the test stops and starts
// again: what a stalled AppImage, sshfs or network home does to every look at a program's files.
// Attributes are never cached, so that each look asks the daemon.
class HungMount {
public:
    bool mount(const QString& source, const QString& target, QString& why)
    {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (bindfs.isEmpty() || !QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            why = QStringLiteral("bindfs or /dev/fuse is missing");
            return false;
        }
        m_target = target;
        m_daemon.start(bindfs, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("attr_timeout=0,entry_timeout=0"), source, target});
        if (!m_daemon.waitForStarted()) {
            why = QStringLiteral("bindfs did not start");
            return false;
        }
        // Mounted once the target shows the source's files.
        const bool mounted = waitFor(
            [&] { return m_daemon.state() == QProcess::Running && !QDir(target).isEmpty(); }, 10000);
        if (!mounted)
            why = QStringLiteral("FUSE can't mount here: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return mounted;
    }
    void stop() { ::kill(pid_t(m_daemon.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_daemon.processId()), SIGCONT); }
    ~HungMount()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        resume();
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), m_target});
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    QProcess m_daemon;
    QString m_target;
};

// A Chromium-shaped install: a shell copied under the browser's name beside its data files.
QString chromiumShaped(const QString& folder)
{
    QDir().mkpath(folder);
    for (const char* name : {"icudtl.dat", "resources.pak"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString program = folder + QStringLiteral("/thorium");
    EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/bin/dash"), program));
    return program;
}

std::unique_ptr<QProcess> run(const QString& program, const QStringList& arguments = {})
{
    auto process = std::make_unique<QProcess>();
    process->start(program, QStringList{QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("thorium")} + arguments);
    EXPECT_TRUE(process->waitForStarted());
    const QString wanted = QFileInfo(program).absoluteFilePath();
    EXPECT_TRUE(waitFor(
        [&] { return processLink(process->processId(), "exe") == wanted && readProcessRun(process->processId()); }, 10000));
    return process;
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

// How long a question takes, in milliseconds.
template <typename Ask> qint64 timed(Ask ask)
{
    QElapsedTimer clock;
    clock.start();
    ask();
    return clock.elapsed();
}

} // namespace

// A browser started from a file system that then stops answering: its program can't be read, so it
// is private; the question costs one budget, later ones nothing, and another process's verdict,
// asked while a look at the hung one waits, is not held. Once the file system answers again, the
// threads left waiting end and the program is read again.
TEST(ProcessFiles, AProgramOnAHungFileSystemCantBeReadAndHoldsNothingElse)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = chromiumShaped(root.filePath(QStringLiteral("source")));
    const QString mounted = root.filePath(QStringLiteral("mounted"));
    ASSERT_TRUE(QDir().mkpath(mounted));
    HungMount mount;
    QString why;
    if (!mount.mount(root.filePath(QStringLiteral("source")), mounted, why))
        GTEST_SKIP() << why.toStdString();
    const auto stuck = run(mounted + QStringLiteral("/thorium"));
    const auto second = run(mounted + QStringLiteral("/thorium"));
    const auto normal = run(chromiumShaped(root.filePath(QStringLiteral("local"))));
    const auto incognito = run(root.filePath(QStringLiteral("local/thorium")), {QStringLiteral("--incognito")});
    ASSERT_EQ(BrowserProcesses::programEngine(stuck->processId()), Engine::blink) << "read while its file system answers";

    mount.stop();
    const qint64 budget = processFilesBudget.count();
    // Well past one budget, far short of a file system that never answers.
    const qint64 bound = budget * 8;
    bool unreadable = false;
    EXPECT_LT(timed([&] { unreadable = BrowserProcesses::programUnreadable(stuck->processId()); }), bound);
    EXPECT_TRUE(unreadable) << "a program whose files do not answer can't be read";
    EXPECT_TRUE(processfiles::hangs(stuck->processId()));
    bool isPrivate = false;
    EXPECT_LT(timed([&] { isPrivate = BrowserProcesses::runsPrivately(BrowserFamily::chromium, stuck->processId()); }), budget)
        << "a process known to hang answers at once";
    EXPECT_TRUE(isPrivate) << "a browser that can't be read is private";
    const auto seen = readProcessRun(stuck->processId());
    ASSERT_TRUE(seen) << "its id, start and command line are read all the same";
    EXPECT_FALSE(seen->executableRead());

    // A look at another program of the hung file system waits its budget on a thread; the
    // verdicts of local processes asked meanwhile are not held by it.
    auto waiting = std::async(std::launch::async, [&] { return BrowserProcesses::runsPrivately(BrowserFamily::chromium, second->processId()); });
    bool normalPrivate = true;
    bool incognitoPrivate = false;
    EXPECT_LT(timed([&] {
        normalPrivate = BrowserProcesses::runsPrivately(BrowserFamily::chromium, normal->processId());
        incognitoPrivate = BrowserProcesses::runsPrivately(BrowserFamily::chromium, incognito->processId());
    }), bound);
    EXPECT_FALSE(normalPrivate);
    EXPECT_TRUE(incognitoPrivate);
    EXPECT_TRUE(waiting.get());
    EXPECT_GE(processfiles::waiting(), 2) << "the looks that did not answer are left waiting, not joined";

    mount.resume();
    EXPECT_TRUE(waitFor([] { return processfiles::waiting() == 0; }, 10000))
        << "the threads left waiting end once their file system answers";
    EXPECT_FALSE(processfiles::hangs(stuck->processId()));
    EXPECT_TRUE(waitFor(
        [&] { return BrowserProcesses::programEngine(stuck->processId()) == Engine::blink; }, 10000))
        << "read again once its file system answers";
    for (const auto* process : {&stuck, &second, &normal, &incognito})
        end(**process);
}

} // namespace process_files
