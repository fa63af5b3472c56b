// SPDX-License-Identifier: MIT
#include "IslandSpec/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tessellon::spec {

namespace {

[[noreturn]] void fail(const char* what, const fs::path& file, int error)
{
    throw fs::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens the file for reading only once it is known to be a regular file: the path is first opened
// as a bare reference (O_PATH runs no device's open and takes no terminal), checked on that, and
// then the same file is opened through it. So a pipe never holds the reader and a terminal never
// becomes this process's controlling terminal, whatever the path is swapped for meanwhile.
int openChecked(const fs::path& file, Links links, struct stat& status)
{
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    Descriptor reference{::open(file.c_str(), O_PATH | noFollow | O_CLOEXEC)};
    if (reference.fd < 0)
        fail("cannot open", file, errno);
    if (::fstat(reference.fd, &status) != 0)
        fail("cannot read the attributes of", file, errno);
    if (S_ISLNK(status.st_mode))
        fail("is a symbolic link", file, ELOOP);
    if (!S_ISREG(status.st_mode))
        fail("not a regular file", file, EINVAL);
    char through[64];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d", reference.fd);
    // The flags stay for safety should the reference ever name something else.
    const int fd = ::open(through, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open", file, errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        fail("not a regular file", file, EINVAL);
    }
    status = opened;
    return fd;
}

} // namespace

int openRegularFile(const fs::path& file, Links links)
{
    struct stat status {};
    return openChecked(file, links, status);
}

std::string readFileBytes(const fs::path& file, std::uintmax_t maxBytes, Links links)
{
    struct stat status {};
    Descriptor descriptor{openChecked(file, links, status)};
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        fail("file too large", file, EFBIG);

    std::string bytes;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    for (;;) {
        // The file may grow while it is read: one byte past the cap is enough to know.
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes)
                fail("file too large", file, EFBIG);
            bytes.resize(std::min<std::uintmax_t>(maxBytes + 1, bytes.size() + 65536));
        }
        const ssize_t got = ::read(descriptor.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read", file, errno);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxBytes)
        fail("file too large", file, EFBIG);
    bytes.resize(filled);
    return bytes;
}

void writeFileAtomically(const fs::path& file, std::string_view bytes)
{
    const fs::path folder = file.parent_path();
    std::string pattern = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
    Descriptor descriptor{::mkostemp(pattern.data(), O_CLOEXEC)};
    if (descriptor.fd < 0)
        fail("cannot create a temporary file for", file, errno);
    const fs::path temporary = pattern;
    const auto abandon = [&](const char* what, int error) {
        ::unlink(temporary.c_str());
        fail(what, file, error);
    };

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(descriptor.fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            abandon("cannot write", errno);
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(descriptor.fd) != 0)
        abandon("cannot write", errno);
    const int fd = descriptor.fd;
    descriptor.fd = -1;
    if (::close(fd) != 0)
        abandon("cannot write", errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        abandon("cannot replace", errno);
}

} // namespace tessellon::spec
