// SPDX-License-Identifier: MIT
// The first privacy question about a Firefox process, as the asking thread (X's event thread, the
// GUI thread) pays for it: profiles are read on workers, against reading the profile in place, as
// the askers did before. A fresh process each time, since answers are kept per process; its
// profile's prefs.js is 1 MB, as a profile used for a while has. And the scan of a prefs.js that
// repeats a setting's name along one 4 MiB line, against a common file of the same size.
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
#include <string>

using namespace tessellon::platform;
using tessellon::benchmarks::GuiWallTally;
using tessellon::benchmarks::millisecondsSince;
using tessellon::benchmarks::SideBySide;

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
        const auto start = Clock::now();
        benchmark::DoNotOptimize(FirefoxProfiles::neverRemembersHistory(first->processId()));
        const double workMs = millisecondsSince(start);
        QThreadPool::globalInstance()->waitForDone();

        const auto referenceStart = Clock::now();
        benchmark::DoNotOptimize(FirefoxProfiles::profileNeverRemembersHistory(profile));
        const double referenceMs = millisecondsSince(referenceStart);

        tally.add(workMs, referenceMs);
        state.SetIterationTime(workMs / 1000);
        first->kill();
        first->waitForFinished();
    }
    tally.report(state, "read_in_place");
}

// work: the 4 MiB line of repeated names; reference: a common prefs.js of the same size.
void BM_PrefsScan(benchmark::State& state)
{
    constexpr std::size_t size = 4 * 1024 * 1024;
    std::string repeated;
    while (repeated.size() < size)
        repeated += "user_pref(\"browser.privatebrowsing.autostart\" ";
    repeated += ", true);\n";
    std::string common;
    for (int i = 0; common.size() < size; ++i)
        common += "user_pref(\"extensions.example.setting" + std::to_string(i) + "\", \"a value of some length\");\n";
    SideBySide measured;
    for (auto _ : state) {
        measured.work([&] { benchmark::DoNotOptimize(FirefoxProfiles::prefsNeverRememberHistory(repeated)); });
        measured.reference([&] { benchmark::DoNotOptimize(FirefoxProfiles::prefsNeverRememberHistory(common)); });
    }
    measured.report(state);
}

} // namespace

BENCHMARK(BM_PrefsScan)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstFirefoxQuestion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
