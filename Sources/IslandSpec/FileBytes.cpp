// SPDX-License-Identifier: MIT
#include "IslandSpec/FileBytes.h"

#include <algorithm>
#include <cerrno>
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

} // namespace

std::string readFileBytes(const fs::path& file, std::uintmax_t maxBytes, Links links)
{
    // O_NONBLOCK keeps open() from waiting for a writer when the entry turns out to be a pipe.
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    Descriptor descriptor{::open(file.c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_CLOEXEC)};
    if (descriptor.fd < 0) {
        if (errno == ELOOP)
            fail("is a symbolic link", file, ELOOP);
        fail("cannot open", file, errno);
    }
    struct stat status {};
    if (::fstat(descriptor.fd, &status) != 0)
        fail("cannot read the attributes of", file, errno);
    if (!S_ISREG(status.st_mode))
        fail("not a regular file", file, EINVAL);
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
