// SPDX-License-Identifier: MIT
#include "Tessellon/Archive/SafeArchive.h"

#include "Tessellon/Archive/LibArchive.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::SafeArchive {

namespace {

bool isSafe(const std::filesystem::path& path)
{
    if (path.empty() || path.is_absolute() || path.has_root_name())
        return false;
    for (const auto& part : path) {
        const auto text = part.string();
        if (text.empty() || text == "." || text == "..")
            return false;
    }
    return true;
}

void writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Failure(Problem::cannotWrite);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The folder `relative` below `root`, each missing part made (0700) and each part opened without
// following a link: a link on the way refuses the entry `name`, a file there is a name twice.
FileDescriptor openFolder(int root, const std::filesystem::path& relative, const std::string& name)
{
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (current.fd < 0)
        throw Failure(Problem::cannotMakeFolder);
    std::filesystem::path walked;
    for (const auto& part : relative) {
        walked /= part;
        if (::mkdirat(current.fd, part.c_str(), 0700) != 0 && errno != EEXIST)
            throw Failure(Problem::cannotMakeFolder, name);
        FileDescriptor next(::openat(current.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            struct stat info {};
            if (::fstatat(current.fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                throw Failure(Problem::cannotMakeFolder, name);
            if (S_ISLNK(info.st_mode))
                throw Failure(Problem::throughLink, name);
            throw Failure(Problem::fileTwice, walked.string());
        }
        current = std::move(next);
    }
    return current;
}

} // namespace

Failure::Failure(Problem what, std::string name)
    : std::runtime_error("the archive couldn't be unpacked")
    , problem(what)
    , entry(std::move(name))
{
}

void ArchiveDeleter::operator()(archive* a) const
{
    if (a)
        libarchive().archive_free(a);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd >= 0)
        ::close(fd);
}

std::size_t unpack(const std::filesystem::path& file, const std::filesystem::path& target, const Rules& rules)
{
    if (::mkdir(target.c_str(), 0700) != 0)
        throw Failure(Problem::cannotMakeFolder);
    const FileDescriptor root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0)
        throw Failure(Problem::cannotMakeFolder);
    Archive reader(libarchive().archive_read_new());
    libarchive().archive_read_support_format_zip(reader.get());
    if (rules.readTar)
        libarchive().archive_read_support_format_tar(reader.get());
    libarchive().archive_read_support_filter_all(reader.get());
    if (libarchive().archive_read_open_filename(reader.get(), file.c_str(), 65536) != ARCHIVE_OK)
        throw Failure(Problem::notAnArchive);

    std::size_t count = 0;
    std::uint64_t total = 0;
    archive_entry* header = nullptr;
    for (;;) {
        const int status = libarchive().archive_read_next_header(reader.get(), &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw Failure(Problem::damaged);
        if (++count > rules.entries)
            throw Failure(Problem::tooManyEntries);
        const char* pathname = libarchive().archive_entry_pathname(header);
        const std::string name = pathname ? pathname : "";
        Entry entry;
        entry.path = std::filesystem::path(name).lexically_normal();
        if (!entry.path.empty() && !entry.path.has_filename())
            entry.path = entry.path.parent_path();
        const auto type = libarchive().archive_entry_filetype(header);
        const bool safe = isSafe(entry.path);
        const bool taken = type == AE_IFREG || type == AE_IFDIR || (rules.links && type == AE_IFLNK);
        if (!safe || !taken) {
            if (rules.strict)
                throw Failure(safe ? Problem::linkOrSpecial : Problem::pathOutside, name);
            libarchive().archive_read_data_skip(reader.get());
            continue;
        }
        entry.folder = type == AE_IFDIR;
        entry.executable = (libarchive().archive_entry_perm(header) & 0100) != 0;
        if (type == AE_IFLNK) {
            const char* destination = libarchive().archive_entry_symlink(header);
            if (!destination || !*destination)
                throw Failure(Problem::damaged, name);
            entry.link = destination;
        }
        if (rules.check)
            rules.check(entry);

        std::optional<FileDescriptor> folder;
        try {
            folder = openFolder(root.fd, entry.folder ? entry.path : entry.path.parent_path(), name);
        } catch (const Failure&) {
            if (rules.strict)
                throw;
            libarchive().archive_read_data_skip(reader.get());
            continue;
        }
        if (entry.folder)
            continue;
        const auto leaf = entry.path.filename();
        if (entry.link) {
            if (::symlinkat(entry.link->c_str(), folder->fd, leaf.c_str()) != 0) {
                if (errno != EEXIST)
                    throw Failure(Problem::cannotWrite, name);
                if (rules.strict)
                    throw Failure(Problem::fileTwice, name);
            }
            continue;
        }
        const unsigned mode = entry.executable ? rules.executableMode : rules.fileMode;
        FileDescriptor out(::openat(folder->fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (out.fd < 0) {
            if (rules.strict)
                throw Failure(errno == EEXIST ? Problem::fileTwice : Problem::cannotWrite, name);
            libarchive().archive_read_data_skip(reader.get());
            continue;
        }
        std::array<char, 65536> buffer;
        for (;;) {
            const la_ssize_t n = libarchive().archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n < 0)
                throw Failure(Problem::damaged, name);
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            if (total > rules.totalBytes)
                throw Failure(Problem::tooLarge);
            writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n));
        }
        // The umask may have taken bits the caller asked for.
        ::fchmod(out.fd, mode);
    }
    return count;
}

} // namespace tessellon::SafeArchive
