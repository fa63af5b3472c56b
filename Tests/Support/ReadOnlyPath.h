// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tessellon::testing {

// Makes a file refuse writes, or a folder refuse new, renamed and removed entries, for its
// lifetime: by its mode for a normal user, by the immutable flag for root (whom modes do not stop).
class ReadOnlyPath {
public:
    explicit ReadOnlyPath(std::filesystem::path path)
        : m_path(std::move(path))
        , m_folder(std::filesystem::is_directory(m_path))
    {
        namespace fs = std::filesystem;
        m_mode = fs::status(m_path).permissions();
        if (::geteuid() != 0) {
            fs::permissions(m_path, m_folder ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_read);
            m_how = How::mode;
        } else if (setImmutable(true)) {
            m_how = How::flag;
        }
    }
    ~ReadOnlyPath()
    {
        if (m_how == How::mode)
            std::filesystem::permissions(m_path, m_mode);
        else if (m_how == How::flag)
            setImmutable(false);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    // Whether writing really fails here.
    bool holds() const
    {
        if (m_how == How::none)
            return false;
        if (!m_folder) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0)
                return true;
            ::close(fd);
            return false;
        }
        const auto probe = m_path / ".probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | (m_folder ? O_DIRECTORY : 0));
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    enum class How { none, mode, flag };
    std::filesystem::path m_path;
    bool m_folder = false;
    std::filesystem::perms m_mode = std::filesystem::perms::unknown;
    How m_how = How::none;
};

} // namespace tessellon::testing
