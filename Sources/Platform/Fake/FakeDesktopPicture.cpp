// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeDesktopPicture.h"

#include <cstring>
#include <utility>

namespace tessellon::platform {

namespace {

std::optional<core::PixelBuffer> cut(const std::optional<core::PixelBuffer>& picture, const QRect& area)
{
    if (!picture)
        return std::nullopt;
    const QRect part = area.intersected(QRect(0, 0, picture->width, picture->height));
    if (part.isEmpty())
        return std::nullopt;
    core::PixelBuffer result;
    result.width = part.width();
    result.height = part.height();
    result.stride = part.width() * 4;
    result.format = picture->format;
    result.bytes.resize(std::size_t(result.stride) * std::size_t(result.height));
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(result.bytes.data() + std::size_t(y) * std::size_t(result.stride),
            picture->bytes.data() + std::size_t(part.top() + y) * std::size_t(picture->stride) + std::size_t(part.left()) * 4,
            std::size_t(result.stride));
    return result;
}

} // namespace

FakeDesktopPicture::~FakeDesktopPicture()
{
    releaseReads();
}

std::optional<QString> FakeDesktopPicture::wallpaperFile() const
{
    std::unique_lock lock(m_mutex);
    ++m_reads;
    const auto found = m_file;
    if (std::exchange(m_holdNext, false))
        m_release.wait(lock, [this] { return m_released; });
    return found;
}

std::optional<core::PixelBuffer> FakeDesktopPicture::rootPixmap(const QRect& area) const
{
    std::lock_guard lock(m_mutex);
    return cut(m_root, area);
}

std::optional<core::PixelBuffer> FakeDesktopPicture::desktopWindow(const QRect& area) const
{
    std::lock_guard lock(m_mutex);
    return cut(m_window, area);
}

void FakeDesktopPicture::setWallpaperFile(std::optional<QString> path)
{
    std::lock_guard lock(m_mutex);
    m_file = std::move(path);
}

void FakeDesktopPicture::setRootPixmap(std::optional<core::PixelBuffer> picture)
{
    std::lock_guard lock(m_mutex);
    m_root = std::move(picture);
}

void FakeDesktopPicture::setDesktopWindow(std::optional<core::PixelBuffer> picture)
{
    std::lock_guard lock(m_mutex);
    m_window = std::move(picture);
}

void FakeDesktopPicture::change()
{
    if (m_watching)
        emit changed();
}

void FakeDesktopPicture::holdNextRead()
{
    std::lock_guard lock(m_mutex);
    m_holdNext = true;
    m_released = false;
}

void FakeDesktopPicture::releaseReads()
{
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_release.notify_all();
}

int FakeDesktopPicture::reads() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

} // namespace tessellon::platform

#include "moc_FakeDesktopPicture.cpp"
