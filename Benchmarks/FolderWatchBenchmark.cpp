// SPDX-License-Identifier: MIT
// Folder watch: the cost of watching a tree, and the time from a change deep in it to the report.
#include "Platform/Linux/InotifyFolderWatcher.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using tessellon::platform::InotifyFolderWatcher;

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "FolderWatchBenchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A tree of `folders` folders, ten to a level, with one file in each.
struct Tree {
    explicit Tree(int folders)
    {
        std::string pattern = (fs::temp_directory_path() / "tessellon-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        for (int i = 0; i < folders; ++i) {
            fs::path folder = root;
            for (int n = i; n > 0; n /= 10)
                folder /= "d" + std::to_string(n % 10);
            fs::create_directories(folder);
            std::ofstream(folder / "file.txt") << i;
            deepest = folder / "file.txt";
        }
    }
    ~Tree() { fs::remove_all(root); }
    fs::path root;
    fs::path deepest;
};

void WatchTree(benchmark::State& state)
{
    application();
    Tree tree(int(state.range(0)));
    for (auto _ : state) {
        InotifyFolderWatcher watcher;
        watcher.watch({QString::fromStdString(tree.root.string())});
        benchmark::DoNotOptimize(watcher.watchedFolderCount());
    }
    state.counters["folders"] = double(state.range(0));
}
BENCHMARK(WatchTree)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void ChangeToReport(benchmark::State& state)
{
    application();
    Tree tree(1000);
    InotifyFolderWatcher watcher;
    QEventLoop loop;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &InotifyFolderWatcher::changed, &loop, &QEventLoop::quit);
    watcher.watch({QString::fromStdString(tree.root.string())});
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::ofstream(tree.deepest) << ++round;
        giveUp.start(2000);
        loop.exec();
        giveUp.stop();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(ChangeToReport)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
