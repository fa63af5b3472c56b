// SPDX-License-Identifier: MIT
// The desktop picture behind previews, for a 3840×2160 wallpaper: one refresh from a JPEG file,
// from a PNG file and from a root pixmap already in memory, each beside the plain decode of the
// same file at full size (the reference: what reading the picture costs without shrinking it).
//
//     DesktopPictureBenchmark                    the timings
//     DesktopPictureBenchmark --write DIR        writes DIR/wall.jpg and DIR/wall.png
//     DesktopPictureBenchmark --gui FILE         20 refreshes from FILE one after another: their time,
//     DesktopPictureBenchmark --gui-root         or from the X server's root pixmap ($DISPLAY), and
//                                                the GUI thread's longest stall meanwhile, beside
//                                                the same time idle and the same reads on a plain
//                                                thread that never reaches the GUI (the references);
//                                                the process's peak memory before and after
#include "Platform/Fake/FakeDesktopPicture.h"
#include "Platform/X11/X11DesktopPicture.h"
#include "Tessellon/App/Settings/DesktopPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace tessellon;

namespace {

// A wallpaper with detail everywhere, so the encoders do real work.
QImage wallpaper()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3840, 2160);
    gradient.setColorAt(0, QColor(0x1d, 0x3b, 0x5a));
    gradient.setColorAt(1, QColor(0xc8, 0x7a, 0x3e));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QPen(QColor::fromHsv(i * 7 % 360, 160, 220), 3));
        painter.drawEllipse(QPointF((i * 977) % 3840, (i * 571) % 2160), 40 + i % 90, 30 + i % 70);
    }
    return image;
}

struct Files {
    QTemporaryDir folder;
    QString jpeg = folder.filePath(QStringLiteral("wall.jpg"));
    QString png = folder.filePath(QStringLiteral("wall.png"));
    Files()
    {
        const QImage image = wallpaper();
        image.save(jpeg, "JPG", 90);
        image.save(png, "PNG");
    }
};

Files& files()
{
    static Files made;
    return made;
}

core::PixelBuffer pixmap()
{
    const QImage image = wallpaper();
    core::PixelBuffer picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.stride = int(image.bytesPerLine());
    picture.format = core::PixelFormat::bgrx8;
    picture.bytes.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    return picture;
}

void refreshFromFile(benchmark::State& state, const QString& file)
{
    platform::FakeDesktopPicture source;
    source.setWallpaperFile(file);
    for (auto _ : state) {
        const QImage picture = app::DesktopPicture::read(source, QRect(0, 0, 3840, 2160));
        benchmark::DoNotOptimize(picture.constBits());
        if (picture.size() != QSize(1600, 900))
            state.SkipWithError("unexpected size");
    }
}

void decodeFull(benchmark::State& state, const QString& file)
{
    for (auto _ : state) {
        QImageReader reader(file);
        const QImage picture = reader.read();
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_RefreshJPEG(benchmark::State& state) { refreshFromFile(state, files().jpeg); }
void BM_DecodeFullJPEG(benchmark::State& state) { decodeFull(state, files().jpeg); }
void BM_RefreshPNG(benchmark::State& state) { refreshFromFile(state, files().png); }
void BM_DecodeFullPNG(benchmark::State& state) { decodeFull(state, files().png); }

void BM_RefreshRootPixmap(benchmark::State& state)
{
    platform::FakeDesktopPicture source;
    source.setRootPixmap(pixmap());
    for (auto _ : state) {
        const QImage picture = app::DesktopPicture::read(source, QRect(0, 0, 3840, 2160));
        benchmark::DoNotOptimize(picture.constBits());
    }
}

BENCHMARK(BM_RefreshJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFullJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFullPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshRootPixmap)->Unit(benchmark::kMillisecond);

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The longest gap between ticks of a 1 ms timer on the GUI thread while `work` runs.
template <typename Work>
double longestStallMs(QApplication& application, int milliseconds, Work work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    work();
    QTimer::singleShot(milliseconds, &application, &QApplication::quit);
    application.exec();
    return double(longest) / 1e6;
}

int gui(int argc, char** argv)
{
    const bool root = std::strcmp(argv[1], "--gui-root") == 0;
    if (!root)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const long before = peakKilobytes();
    std::unique_ptr<platform::DesktopPicture> source;
    if (root) {
        source = std::make_unique<platform::x11::X11DesktopPicture>(QString());
    } else {
        auto fake = std::make_unique<platform::FakeDesktopPicture>();
        fake->setWallpaperFile(QString::fromLocal8Bit(argv[2]));
        source = std::move(fake);
    }
    const QRect area(0, 0, 3840, 2160);
    const double idle = longestStallMs(application, 2000, [] {});
    // The same reads on a thread of their own: what the machine's cores being busy costs the GUI.
    std::thread plain;
    const double beside = longestStallMs(application, 3000, [&] {
        plain = std::thread([&source, area] {
            for (int i = 0; i < 20; ++i)
                benchmark::DoNotOptimize(app::DesktopPicture::read(*source, area).constBits());
        });
    });
    plain.join();

    app::DesktopPicture picture(source.get(), nullptr);
    int refreshes = 0;
    QElapsedTimer refreshClock;
    qint64 refreshTotal = 0;
    QObject::connect(&picture, &app::DesktopPicture::imageChanged, [&] {
        refreshTotal += refreshClock.nsecsElapsed();
        if (++refreshes < 20) {
            refreshClock.restart();
            picture.reload();
        }
    });
    const double loaded = longestStallMs(application, 3000, [&] {
        refreshClock.start();
        picture.reload();
    });
    std::printf("source: %s\n", root ? "root pixmap" : argv[2]);
    std::printf("refreshes applied: %d, mean refresh (reload to picture on the GUI thread): %.1f ms\n", refreshes,
        refreshes ? double(refreshTotal) / refreshes / 1e6 : 0.0);
    std::printf("GUI thread longest stall: %.2f ms while refreshing; %.2f ms idle, %.2f ms beside the same reads on a plain "
                "thread\n",
        loaded, idle, beside);
    std::printf("peak memory: %ld kB at start, %ld kB after (+%ld kB); the picture kept: %lld kB (%dx%d)\n", before,
        peakKilobytes(), peakKilobytes() - before, static_cast<long long>(picture.image().sizeInBytes() / 1024),
        picture.image().width(), picture.image().height());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--write") == 0) {
        const QImage image = wallpaper();
        const QString folder = QString::fromLocal8Bit(argv[2]);
        return image.save(folder + QStringLiteral("/wall.jpg"), "JPG", 90) && image.save(folder + QStringLiteral("/wall.png"), "PNG") ? 0 : 1;
    }
    if ((argc > 2 && std::strcmp(argv[1], "--gui") == 0) || (argc > 1 && std::strcmp(argv[1], "--gui-root") == 0))
        return gui(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
