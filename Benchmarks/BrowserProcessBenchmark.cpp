// SPDX-License-Identifier: MIT
// A browser window's process asked about at every look at the window list, on the shared X thread:
// the question as it is asked now (the command line kept per process), against reading and
// splitting the command line at every question, as it was asked before. The process holds 20,000
// arguments, as a browser started with a long list of files or flags does. Then the engine of a
// window's program, asked for every window at every look: kept per run, against the first look at
// an executable's folder.
#include "Platform/BrowserProcesses.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>

#include <memory>

using namespace tessellon::platform;

namespace {

std::unique_ptr<QProcess> longCommandLine()
{
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(600)")};
    for (int i = 0; i < 20000; ++i)
        arguments << QStringLiteral("--enable-feature-%1").arg(i);
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("/usr/bin/python3"), arguments);
    process->waitForReadyRead();
    return process;
}

void BM_AskedNow(benchmark::State& state)
{
    const auto process = longCommandLine();
    for (auto _ : state)
        benchmark::DoNotOptimize(BrowserProcesses::runsPrivately(tessellon::core::BrowserFamily::chromium, process->processId()));
    process->kill();
    process->waitForFinished();
}

void BM_ReadEveryTime(benchmark::State& state)
{
    const auto process = longCommandLine();
    for (auto _ : state) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(process->processId()));
        QByteArray commandLine;
        if (file.open(QIODevice::ReadOnly))
            commandLine = file.read(256 * 1024);
        QStringList arguments;
        for (const auto& argument : commandLine.split('\0'))
            arguments << QString::fromLocal8Bit(argument);
        benchmark::DoNotOptimize(BrowserProcesses::privateModeArguments(tessellon::core::BrowserFamily::chromium, arguments));
    }
    process->kill();
    process->waitForFinished();
}

// Every window's process is asked its engine at every read: the answer kept for the run.
void BM_EngineKept(benchmark::State& state)
{
    const auto process = longCommandLine();
    BrowserProcesses::programEngine(process->processId());
    for (auto _ : state)
        benchmark::DoNotOptimize(BrowserProcesses::programEngine(process->processId()));
    process->kill();
    process->waitForFinished();
}

// The first look at an executable: the files beside it.
void BM_EngineBesideFirstLook(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BrowserProcesses::engineBeside(QStringLiteral("/usr/lib/chromium/chromium")));
}

} // namespace

BENCHMARK(BM_EngineKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineBesideFirstLook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AskedNow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadEveryTime)->Unit(benchmark::kMicrosecond);
