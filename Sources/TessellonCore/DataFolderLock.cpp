// SPDX-License-Identifier: MIT
#include "TessellonCore/DataFolderLock.h"

#include "TessellonCore/DataPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessellon::core {

DataFolderLock::DataFolderLock(const std::filesystem::path& folder)
{
    try {
        DataPaths::prepare(folder);
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    const auto path = folder / fileName;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    int taken = 0;
    do
        taken = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        m_heldByAnother = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
    }
}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace tessellon::core
