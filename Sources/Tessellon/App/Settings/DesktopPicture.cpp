// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/DesktopPicture.h"

#include "Tessellon/App/Settings/CappedFile.h"
#include "Platform/DesktopPicture.h"
#include "Platform/Screens.h"

#include <QFile>
#include <QImageReader>


#include <algorithm>
#include <chrono>

namespace tessellon::app {

namespace {

// The server's pixels wrapped without a copy, then scaled into an image of its own.
QImage scaledPicture(const core::PixelBuffer& picture, int maxSide)
{
    if (!picture.isValid())
        return {};
    const QImage::Format format
        = picture.format == core::PixelFormat::bgrx8 ? QImage::Format_RGB32 : QImage::Format_RGBA8888;
    const QImage wrapped(picture.bytes.data(), picture.width, picture.height, picture.stride, format);
    const QSize size = DesktopPicture::fitted(wrapped.size(), maxSide);
    if (size == wrapped.size())
        return wrapped.copy();
    return wrapped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

DesktopPicture::DesktopPicture(platform::DesktopPicture* source, platform::Screens* screens, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_screens(screens)
{
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(5000);
    m_timer.setInterval(std::chrono::seconds(refreshSeconds));
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DesktopPicture::reload);
    if (m_source)
        connect(m_source, &platform::DesktopPicture::changed, this, &DesktopPicture::reload);
}

DesktopPicture::~DesktopPicture()
{
    if (m_source && m_viewers > 0)
        m_source->setWatching(false);
    m_worker.clear();
    m_worker.waitForDone();
}

void DesktopPicture::reload()
{
    if (!m_source)
        return;
    const std::uint64_t number = ++m_requested;
    m_newest->store(number);
    QRect area(0, 0, 32767, 32767);
    if (m_screens)
        if (const auto primary = m_screens->primary())
            area = primary->frame;
    const platform::DesktopPicture* source = m_source;
    m_worker.start([this, source, area, number, newest = m_newest] {
        if (newest->load() != number)
            return; // a later refresh is queued behind this one
        QImage picture = read(*source, area);
        // The destructor waits for this task, so the object still lives; a posted call to it
        // is dropped if it goes before the call runs.
        QMetaObject::invokeMethod(this, [this, number, picture = std::move(picture)] { apply(number, picture); },
            Qt::QueuedConnection);
    });
}

void DesktopPicture::apply(std::uint64_t number, const QImage& picture)
{
    if (number != m_requested || picture.isNull())
        return;
    m_image = picture;
    m_applied = number;
    emit imageChanged();
}

void DesktopPicture::addViewer()
{
    if (++m_viewers != 1 || !m_source)
        return;
    m_source->setWatching(true);
    m_timer.start();
    reload();
}

void DesktopPicture::removeViewer()
{
    if (m_viewers == 0 || --m_viewers != 0)
        return;
    m_timer.stop();
    if (m_source)
        m_source->setWatching(false);
}

QImage DesktopPicture::read(const platform::DesktopPicture& source, const QRect& area, int maxSide)
{
    if (const auto file = source.wallpaperFile()) {
        QImage picture = readFile(*file, maxSide);
        if (!picture.isNull())
            return picture;
    }
    if (const auto pixmap = source.rootPixmap(area))
        return scaledPicture(*pixmap, maxSide);
    if (const auto window = source.desktopWindow(area))
        return scaledPicture(*window, maxSide);
    return {};
}

QImage DesktopPicture::readFile(const QString& path, int maxSide)
{
    const auto file = openCappedFile(path, maxFileBytes);
    if (!file)
        return {};
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && fitted(size, maxSide) != size)
        reader.setScaledSize(fitted(size, maxSide)); // JPEG decodes at the smaller size
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    const QSize wanted = fitted(picture.size(), maxSide);
    if (wanted != picture.size())
        picture = picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QSize DesktopPicture::fitted(QSize size, int maxSide)
{
    const int longer = std::max(size.width(), size.height());
    if (size.isEmpty() || longer <= maxSide)
        return size;
    const double scale = double(maxSide) / longer;
    return {std::max(1, int(size.width() * scale + 0.5)), std::max(1, int(size.height() * scale + 0.5))};
}

} // namespace tessellon::app

#include "moc_DesktopPicture.cpp"
