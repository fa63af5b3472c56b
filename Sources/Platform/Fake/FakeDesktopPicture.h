// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/DesktopPicture.h"

#include <condition_variable>
#include <mutex>

namespace tessellon::platform {

// A desktop whose wallpaper setting, root pixmap and desktop window the test sets. Sources are
// read under a lock, from any thread; a test can hold reads back to order them.
class FakeDesktopPicture : public DesktopPicture {
    Q_OBJECT

public:
    using DesktopPicture::DesktopPicture;
    ~FakeDesktopPicture() override;

    bool isSupported() const override { return true; }
    std::optional<QString> wallpaperFile() const override;
    std::optional<core::PixelBuffer> rootPixmap(const QRect& area) const override;
    std::optional<core::PixelBuffer> desktopWindow(const QRect& area) const override;
    void setWatching(bool on) override { m_watching = on; }

    // Test controls. Pictures are cut to the asked area as the real sources do.
    void setWallpaperFile(std::optional<QString> path);
    void setRootPixmap(std::optional<core::PixelBuffer> picture);
    void setDesktopWindow(std::optional<core::PixelBuffer> picture);
    // Announces a change, as a desktop switch would; nothing while not watching.
    void change();
    bool watching() const { return m_watching; }
    // The next refresh's read waits, holding the values it found, until released; later ones do not.
    void holdNextRead();
    void releaseReads();
    // Reads begun so far (every source counts once per refresh: the wallpaper setting).
    int reads() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_release;
    std::optional<QString> m_file;
    std::optional<core::PixelBuffer> m_root;
    std::optional<core::PixelBuffer> m_window;
    mutable bool m_holdNext = false;
    bool m_released = true;
    mutable int m_reads = 0;
    bool m_watching = false;
};

} // namespace tessellon::platform
