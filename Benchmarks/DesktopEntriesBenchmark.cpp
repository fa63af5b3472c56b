// SPDX-License-Identifier: MIT
// What the GUI thread pays for the application ids at launch: the desktop entries read on a
// worker (the ids made unread, the read started) against the same entries read on the calling
// thread, as the application did before, for as many entries as a desktop installs. Each entry is
// about 4 KB, most of it translated names and comments, as installed entries are.
#include "Platform/ApplicationIds.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

using tessellon::benchmarks::GuiWallTally;
using tessellon::benchmarks::millisecondsSince;
using tessellon::platform::ApplicationIds;

namespace {

using Clock = std::chrono::steady_clock;


void writeEntries(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QByteArray text = "[Desktop Entry]\nType=Application\nName=Program " + QByteArray::number(i) + "\nExec=program-"
            + QByteArray::number(i) + " %U\nIcon=program\nStartupWMClass=Program" + QByteArray::number(i) + "\n";
        for (int language = 0; language < 30; ++language) {
            const QByteArray code = QByteArray::number(language, 36) + "x";
            text += "Name[" + code + "]=Program " + QByteArray::number(i) + " in language " + code + "\n";
            text += "Comment[" + code + "]=What this program does, said in language " + code + " at some length\n";
        }
        QFile file(folder + QStringLiteral("/org.example.Program%1.desktop").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
}

void BM_ApplicationIdsAtLaunch(benchmark::State& state)
{
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/entries-benchmark-XXXXXX"));
    const QStringList folders{root.filePath(QStringLiteral("applications"))};
    writeEntries(folders.front(), int(state.range(0)));
    GuiWallTally tally;
    for (auto _ : state) {
        const auto workStart = Clock::now();
        auto ids = ApplicationIds::unread();
        ids->readOnWorker(folders);
        const double workMs = millisecondsSince(workStart);
        QThreadPool::globalInstance()->waitForDone();

        const auto referenceStart = Clock::now();
        const ApplicationIds now(folders);
        const double referenceMs = millisecondsSince(referenceStart);

        tally.add(workMs, referenceMs);
        state.SetIterationTime(workMs / 1000);
    }
    tally.report(state, "read_now");
}

} // namespace

BENCHMARK(BM_ApplicationIdsAtLaunch)->Arg(50)->Arg(200)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
