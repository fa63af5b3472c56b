// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <system_error>

namespace tessellon::spec {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& file, std::errc code)
{
    throw fs::filesystem_error(what, file, std::make_error_code(code));
}

[[noreturn]] void failWithErrno(const char* what, const fs::path& file)
{
    throw fs::filesystem_error(what, file, std::error_code(errno, std::generic_category()));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

std::string readWidgetFile(const fs::path& file)
{
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        failWithErrno("cannot read", file);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        failWithErrno("cannot read", file);
    if (S_ISDIR(info.st_mode))
        fail("cannot read", file, std::errc::is_a_directory);
    if (!S_ISREG(info.st_mode))
        fail("cannot read", file, std::errc::invalid_argument);
    if (static_cast<std::uintmax_t>(info.st_size) > maxWidgetFileBytes)
        fail("cannot read", file, std::errc::file_too_large);

    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failWithErrno("cannot read", file);
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > maxWidgetFileBytes)
            fail("cannot read", file, std::errc::file_too_large);
    }
    return bytes;
}

bool liesWithin(const fs::path& path, const fs::path& root)
{
    auto p = path.begin();
    for (const fs::path& part : root) {
        if (part.empty())
            continue; // the trailing separator of a folder path
        if (p == path.end() || *p != part)
            return false;
        ++p;
    }
    return true;
}

void replaceFile(const fs::path& file, std::string_view text)
{
    // A fresh name beside the file, made with the user's usual mode (mkstemp's would be private).
    static std::atomic<unsigned> counter{0};
    fs::path temporary;
    Descriptor fd(-1);
    for (int attempt = 0; fd.get() < 0; ++attempt) {
        temporary = file.parent_path()
            / ("." + file.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++));
        fd = Descriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.get() < 0 && (errno != EEXIST || attempt >= 100))
            failWithErrno("cannot write", file);
    }
    const auto discard = [&](const char* what) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        failWithErrno(what, file);
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            discard("cannot write");
        written += static_cast<std::size_t>(count);
    }
    if (::close(fd.release()) != 0)
        discard("cannot write");
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        discard("cannot write");
}

} // namespace tessellon::spec
