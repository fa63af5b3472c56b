// SPDX-License-Identifier: MIT
#include "Platform/ProcessFiles.h"

#include <gtest/gtest.h>

#include "Platform/BrowserProcesses.h"
#include "Platform/BrowserTrees.h"
#include "Platform/ProcessRun.h"
#include "Support/HungMount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <thread>

#include <signal.h>

using namespace tessellon::platform;
using tessellon::core::BrowserFamily;
using BrowserProcesses::Engine;
using tessellon::testing::HungMount;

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

// Programs started from a file system that then stops answering. One read before keeps what was
// read of it (its run is known from the kernel's own record, not its file system); one not read yet
// can't be read, so it is private; the question costs one budget, later ones nothing; a thread
// that must not wait waits for none of it; another process's verdict, asked while a look at the
// hung one waits, is not held. Once the file system answers, the threads left waiting end, what
// they read is kept and told, and the programs are read again.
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
    const auto readBefore = run(mounted + QStringLiteral("/thorium"));
    const auto stuck = run(mounted + QStringLiteral("/thorium"));
    const auto second = run(mounted + QStringLiteral("/thorium"));
    const auto onWaitFree = run(mounted + QStringLiteral("/thorium"));
    const auto normal = run(chromiumShaped(root.filePath(QStringLiteral("local"))));
    const auto incognito = run(root.filePath(QStringLiteral("local/thorium")), {QStringLiteral("--incognito")});
    ASSERT_EQ(BrowserProcesses::programEngine(readBefore->processId()), Engine::blink) << "read while its file system answers";
    const auto runBefore = readProcessRun(readBefore->processId());
    ASSERT_TRUE(runBefore && runBefore->executableRead());
    std::mutex toldMutex;
    std::vector<qint64> told;
    const auto listener = BrowserProcesses::addListener([&](qint64 pid) {
        std::lock_guard lock(toldMutex);
        told.push_back(pid);
    });
    const auto wasTold = [&](qint64 pid) {
        std::lock_guard lock(toldMutex);
        return std::find(told.begin(), told.end(), pid) != told.end();
    };

    mount.stop();
    const qint64 budget = processFilesBudget.count();
    // Well past one budget, far short of a file system that never answers.
    const qint64 bound = budget * 8;
    std::optional<ProcessRun> seen;
    EXPECT_LT(timed([&] { seen = readProcessRun(readBefore->processId()); }), budget);
    EXPECT_EQ(seen, runBefore) << "the same run, its executable known without its file system";
    Engine engine = Engine::none;
    EXPECT_LT(timed([&] { engine = BrowserProcesses::programEngine(readBefore->processId()); }), budget);
    EXPECT_EQ(engine, Engine::blink) << "what was read of a run is kept while its file system hangs";

    bool unreadable = false;
    EXPECT_LT(timed([&] { unreadable = BrowserProcesses::programUnreadable(stuck->processId()); }), bound);
    EXPECT_TRUE(unreadable) << "a program whose files do not answer can't be read";
    EXPECT_TRUE(processfiles::hangs(stuck->processId()));
    bool isPrivate = false;
    EXPECT_LT(timed([&] { isPrivate = BrowserProcesses::runsPrivately(BrowserFamily::chromium, stuck->processId()); }), budget)
        << "a process known to hang answers at once";
    EXPECT_TRUE(isPrivate) << "a browser that can't be read is private";

    // A thread that must not wait (the GUI's, an X event thread) leaves the look to a reader.
    qint64 tookWaitFree = 0;
    bool waitFreePrivate = false;
    std::thread([&] {
        markWaitFree();
        tookWaitFree = timed([&] { waitFreePrivate = BrowserProcesses::runsPrivately(BrowserFamily::chromium, onWaitFree->processId()); });
    }).join();
    EXPECT_LT(tookWaitFree, budget / 2) << "a thread that must not wait waited for the hung file system";
    EXPECT_TRUE(waitFreePrivate) << "can't be read yet: private";
    EXPECT_TRUE(processfiles::hangs(onWaitFree->processId()));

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
    EXPECT_GE(processfiles::waiting(), 3) << "the looks that did not answer are left waiting, not joined";
    EXPECT_FALSE(wasTold(onWaitFree->processId())) << "nothing answered while the file system hangs";

    mount.resume();
    EXPECT_TRUE(waitFor([] { return processfiles::waiting() == 0; }, 10000))
        << "the threads left waiting end once their file system answers";
    EXPECT_FALSE(processfiles::hangs(stuck->processId()));
    EXPECT_TRUE(wasTold(onWaitFree->processId())) << "the answer left to a reader is told";
    EXPECT_EQ(BrowserProcesses::programEngine(onWaitFree->processId()), Engine::blink) << "and kept";
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, onWaitFree->processId()));
    EXPECT_TRUE(waitFor(
        [&] { return BrowserProcesses::programEngine(stuck->processId()) == Engine::blink; }, 10000))
        << "read again once its file system answers";
    BrowserProcesses::removeListener(listener);
    for (const auto* process : {&readBefore, &stuck, &second, &onWaitFree, &normal, &incognito})
        end(**process);
}

} // namespace process_files
