// SPDX-License-Identifier: MIT
// The first privacy question about a Firefox process, as the GUI thread pays for it: asked where
// profiles are read on workers, against the same question answered by reading the profile in place,
// as the GUI thread did before. A fresh process each time, since answers are kept per process; its
// profile's prefs.js is 1 MB, as a profile used for a while has.
#include "Platform/FirefoxProfiles.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace tessellon::platform;
using tessellon::benchmarks::GuiWallTally;
using tessellon::benchmarks::millisecondsSince;

namespace {

using Clock = std::chrono::steady_clock;


std::unique_ptr<QProcess> browser(const QString& profile)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("--profile"), profile});
    process->waitForReadyRead();
    return process;
}

void BM_FirstFirefoxQuestion(benchmark::State& state)
{
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/firefox-benchmark-XXXXXX"));
    const QString profile = folder.filePath(QStringLiteral("profile"));
    QDir().mkpath(profile);
    QFile prefs(profile + QStringLiteral("/prefs.js"));
    if (prefs.open(QIODevice::WriteOnly)) {
        for (int i = 0; prefs.size() < 1024 * 1024; ++i)
            prefs.write("user_pref(\"extensions.example.setting" + QByteArray::number(i) + "\", \"a value of some length\");\n");
        prefs.close();
    }
    GuiWallTally tally;
    for (auto _ : state) {
        const auto first = browser(profile);
        const auto second = browser(profile);
        double workMs = 0;
        std::thread gui([&] {
            FirefoxProfiles::keepReadsOffThisThread();
            const auto start = Clock::now();
            benchmark::DoNotOptimize(FirefoxProfiles::neverRemembersHistory(first->processId()));
            workMs = millisecondsSince(start);
        });
        gui.join();
        QThreadPool::globalInstance()->waitForDone();

        const auto referenceStart = Clock::now();
        benchmark::DoNotOptimize(FirefoxProfiles::neverRemembersHistory(second->processId()));
        const double referenceMs = millisecondsSince(referenceStart);

        tally.add(workMs, referenceMs);
        state.SetIterationTime(workMs / 1000);
        for (QProcess* process : {first.get(), second.get()}) {
            process->kill();
            process->waitForFinished();
        }
    }
    tally.report(state, "read_in_place");
}

} // namespace

BENCHMARK(BM_FirstFirefoxQuestion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
