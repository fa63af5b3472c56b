// SPDX-License-Identifier: MIT
// Painting the island: the expanded card of a typical widget (7 blocks with a 30-point sparkline,
// 5 list rows and 3 keys) into a 2x image, and an island at rest (no timer, no paint).
#include "Widgets/IslandSamples.h"

#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace tessellon;
using namespace tessellon::app;

namespace {

struct Island {
    QTemporaryDir folder;
    QtTextMeasurer measurer{[](std::string_view name) { return SymbolSet::standard().contains(name); }};
    GlyphWidths widths{measurer};
    ImageStore images;
    IslandModel model{nullptr, widths};
    IslandView view{model, images};

    explicit Island(bool expanded)
    {
        test::writeSamplePictures(folder.path());
        view.resize(900, 760);
        IslandContent content;
        content.rendered = test::typicalCard();
        content.base = folder.path();
        content.key = QStringLiteral("typical");
        model.setRingDots(IslandModel::RingDots{1, 4});
        model.setContent(content);
        model.setExpanded(expanded);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        view.settle();
    }
};

// The island's own rectangle at twice its size, as a 2x screen shows it.
QImage islandImage(const Island& island)
{
    QImage image(island.view.islandRect().size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void BM_PaintExpandedCard2x(benchmark::State& state)
{
    Island island(true);
    QImage image = islandImage(island);
    const QPointF origin = island.view.islandRect().topLeft();
    for (auto _ : state) {
        // Cleared by hand: QImage::fill hands large images to worker threads.
        std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
        QPainter painter(&image);
        painter.translate(-origin);
        island.view.paintIsland(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintExpandedCard2x)->Unit(benchmark::kMillisecond);

// The first paint after a new rendering: the card is rebuilt, laid out and painted.
void BM_RenderAndPaintExpandedCard2x(benchmark::State& state)
{
    Island island(true);
    QImage image = islandImage(island);
    const QPointF origin = island.view.islandRect().topLeft();
    int tick = 0;
    for (auto _ : state) {
        IslandContent content = *island.model.content();
        auto& blocks = content.rendered.expanded->blocks;
        std::get<spec::Rendered::Block::Text>(blocks[1].payload).text = "Updated " + std::to_string(++tick);
        island.model.setContent(content);
        // Cleared by hand: QImage::fill hands large images to worker threads.
        std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
        QPainter painter(&image);
        painter.translate(-origin);
        island.view.paintIsland(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderAndPaintExpandedCard2x)->Unit(benchmark::kMillisecond);

// An island at rest: one second of the event loop; counts the frame timer's runs and paints.
void BM_IslandAtRest(benchmark::State& state)
{
    Island island(false);
    island.view.show();
    island.view.settle();
    int paints = 0;
    int timers = 0;
    struct Counter : QObject {
        int* paints;
        int* timers;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*paints;
            if (event->type() == QEvent::Timer)
                ++*timers;
            return false;
        }
    } counter;
    counter.paints = &paints;
    counter.timers = &timers;
    QApplication::processEvents();
    island.view.installEventFilter(&counter);
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["animating"] = island.view.isAnimating() ? 1 : 0;
    state.counters["paints"] = paints;
    state.counters["timerEvents"] = timers;
}
BENCHMARK(BM_IslandAtRest)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reading the symbol set compiled into the program, once per process at the first island.
void BM_LoadSymbolSet(benchmark::State& state)
{
    QFile symbols(QStringLiteral(":/symbols/phosphor.json"));
    QFile aliases(QStringLiteral(":/symbols/aliases.json"));
    symbols.open(QIODevice::ReadOnly);
    aliases.open(QIODevice::ReadOnly);
    const QByteArray symbolBytes = symbols.readAll();
    const QByteArray aliasBytes = aliases.readAll();
    for (auto _ : state) {
        SymbolSet set(symbolBytes, aliasBytes);
        benchmark::DoNotOptimize(set.size());
    }
}
BENCHMARK(BM_LoadSymbolSet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
