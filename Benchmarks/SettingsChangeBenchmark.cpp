// SPDX-License-Identifier: MIT
// A settings change as the GUI thread pays for it: through Defaults, which leaves the save to its
// worker, against the same change saved in place through QSettings (lock, new file, sync to disk,
// rename), as Defaults did before, in the same iteration and on the same file system. Wall time:
// a save waits for the disk, which costs the thread no processor time. A burst is several changes
// in one turn of the GUI thread (a slider dragged, a list reordered).
#include "Platform/Defaults.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

using tessellon::benchmarks::GuiWallTally;
using tessellon::benchmarks::millisecondsSince;
using tessellon::platform::Defaults;

namespace {

using Clock = std::chrono::steady_clock;


bool readJSON(QIODevice& device, QSettings::SettingsMap& map)
{
    map = QJsonDocument::fromJson(device.readAll()).object().toVariantMap();
    return true;
}

bool writeJSON(QIODevice& device, const QSettings::SettingsMap& map)
{
    return device.write(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson()) >= 0;
}

void BM_SettingsChange(benchmark::State& state)
{
    // Beside the build, on the disk a user's settings are on: a temporary folder may be in memory.
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/settings-benchmark-XXXXXX"));
    const QSettings::Format json = QSettings::registerFormat(QStringLiteral("json"), readJSON, writeJSON);
    Defaults defaults(folder.filePath(QStringLiteral("tessellon/settings.json")));
    QSettings inPlace(folder.filePath(QStringLiteral("in-place/settings.json")), json);
    // About as many settings as a user's file holds.
    for (int i = 0; i < 30; ++i) {
        defaults.setString(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i));
        inPlace.setValue(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i));
    }
    defaults.sync();
    inPlace.sync();

    const int burst = int(state.range(0));
    GuiWallTally tally;
    int value = 0;
    for (auto _ : state) {
        const auto workStart = Clock::now();
        for (int i = 0; i < burst; ++i)
            defaults.setNumber(QStringLiteral("n"), ++value);
        const double workMs = millisecondsSince(workStart);
        // Each burst finds the worker idle, as a user's changes do.
        defaults.sync();

        const auto referenceStart = Clock::now();
        for (int i = 0; i < burst; ++i) {
            inPlace.setValue(QStringLiteral("n"), value);
            inPlace.sync();
        }
        const double referenceMs = millisecondsSince(referenceStart);

        tally.add(workMs, referenceMs);
        state.SetIterationTime(workMs / 1000);
    }
    tally.report(state, "in_place");
}

} // namespace

BENCHMARK(BM_SettingsChange)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
