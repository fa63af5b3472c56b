// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <cstdint>

namespace tessellon::platform {
class DesktopPicture;
class Screens;
} // namespace tessellon::platform

namespace tessellon::app {

// The one copy of the user's desktop picture that every preview backdrop in the process draws.
// Each refresh is read on a worker thread of its own (the wallpaper file a desktop setting names,
// else the root window's background pixmap, else a desktop window's own contents, each cut to the
// primary display) and scaled so that its longer side is at most maxSide. Refreshes are numbered:
// only the newest one's picture is applied, so a slow read can never put back a replaced
// wallpaper. A refresh that finds nothing leaves the picture as it was.
//
// It follows the desktop only while a view shows it: the first viewer starts a refresh, the
// 300 s timer and the source's change reports (a desktop switch, a new wallpaper); the last one
// to leave stops them, so nothing runs at rest.
//
//     DesktopPicture picture(&platformSource, &screens);   // made once by the composition root
//     Wallpaper backdrop(picture, 2.0);                    // each preview
// Main thread only.
class DesktopPicture : public QObject {
    Q_OBJECT

public:
    static constexpr int maxSide = 1600;
    // Wallpaper files larger than this are not read (a 3840×2160 PNG is about 25 MB).
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
    static constexpr int refreshSeconds = 300;

    // Either may be null (no desktop): the picture then stays none. Both must outlive this.
    DesktopPicture(platform::DesktopPicture* source, platform::Screens* screens, QObject* parent = nullptr);
    // Waits for a read in flight.
    ~DesktopPicture() override;

    // The current picture; null until one was read.
    const QImage& image() const { return m_image; }
    // Starts a refresh and returns at once.
    void reload();

    // A view that shows the picture holds it while it is on screen.
    void addViewer();
    void removeViewer();
    int viewers() const { return m_viewers; }
    // The timer and the change reports run.
    bool follows() const { return m_timer.isActive(); }
    // The number of the newest refresh started, and of the one whose picture shows (0: none yet).
    std::uint64_t requested() const { return m_requested; }
    std::uint64_t applied() const { return m_applied; }

    // One refresh's picture, as the worker reads it; null when no source gives one. Blocking.
    static QImage read(const platform::DesktopPicture& source, const QRect& area, int maxSide = DesktopPicture::maxSide);
    // A wallpaper file: only a regular file (links followed, the setting is the desktop's own) of at
    // most maxFileBytes, decoded at its scaled size where the format allows. Null when refused or
    // unreadable. Blocking.
    static QImage readFile(const QString& path, int maxSide = DesktopPicture::maxSide);
    // `size` shrunk, aspect kept, so that its longer side is at most `maxSide`; never enlarged.
    static QSize fitted(QSize size, int maxSide = DesktopPicture::maxSide);

signals:
    void imageChanged();

private:
    void apply(std::uint64_t number, const QImage& picture);

    platform::DesktopPicture* m_source;
    platform::Screens* m_screens;
    QImage m_image;
    QTimer m_timer;
    int m_viewers = 0;
    std::uint64_t m_requested = 0;
    std::uint64_t m_applied = 0;
    // The newest number, read by the worker to skip refreshes that were overtaken while queued.
    std::shared_ptr<std::atomic<std::uint64_t>> m_newest = std::make_shared<std::atomic<std::uint64_t>>(0);
    QThreadPool m_worker;
};

} // namespace tessellon::app
