// SPDX-License-Identifier: MIT
#include "TessellonCore/DataFolderLock.h"

#include "TessellonCore/DataPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::core {

DataFolderLock::DataFolderLock(const std::filesystem::path& folder)
{
    // A folder that cannot be made holds no database either: the launch says so as it opens it.
    try {
        DataPaths::prepare(folder);
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    const auto path = folder / fileName;
    // Never follows a link, and never waits on a pipe put in its place.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0600);
    // flock needs no write access: a lock file that may only be read still locks.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
        fd = ::open(path.c_str(), O_RDONLY | flags);
    if (fd < 0) {
        m_failure = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        m_failure = "it is not a regular file";
        ::close(fd);
        return;
    }
    int taken = 0;
    do
        taken = ::flock(fd, LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        m_heldByAnother = errno == EWOULDBLOCK;
        if (!m_heldByAnother)
            m_failure = std::strerror(errno);
        ::close(fd);
        return;
    }
    m_fd = fd;
}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace tessellon::core
