// SPDX-License-Identifier: MIT
#include "Tessellon/Archive/SafeArchive.h"

#include "Tessellon/Archive/LibArchive.h"

#include <array>
#include <cerrno>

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

} // namespace

Failure::Failure(Problem what) : std::runtime_error("the archive couldn't be unpacked"), problem(what) {}

void ArchiveDeleter::operator()(archive* a) const
{
    if (a)
        libarchive().archive_free(a);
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
        const char* name = libarchive().archive_entry_pathname(header);
        Entry entry;
        entry.path = name ? std::filesystem::path(name).lexically_normal() : std::filesystem::path();
        if (!entry.path.empty() && !entry.path.has_filename())
            entry.path = entry.path.parent_path();
        const auto type = libarchive().archive_entry_filetype(header);
        const bool safe = isSafe(entry.path);
        if (!safe || (type != AE_IFREG && type != AE_IFDIR)) {
            if (rules.strict)
                throw Failure(safe ? Problem::linkOrSpecial : Problem::pathOutside);
            libarchive().archive_read_data_skip(reader.get());
            continue;
        }
        entry.folder = type == AE_IFDIR;
        entry.executable = (libarchive().archive_entry_perm(header) & 0100) != 0;
        if (rules.check)
            rules.check(entry);

        const auto path = target / entry.path;
        std::error_code error;
        // Parents are made here and never followed through links: none are ever made.
        std::filesystem::create_directories(entry.folder ? path : path.parent_path(), error);
        if (error)
            throw Failure(Problem::cannotMakeFolder);
        if (entry.folder)
            continue;
        const unsigned mode = entry.executable ? rules.executableMode : rules.fileMode;
        FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (out.fd < 0) {
            if (rules.strict)
                throw Failure(Problem::fileTwice);
            libarchive().archive_read_data_skip(reader.get());
            continue;
        }
        std::array<char, 65536> buffer;
        for (;;) {
            const la_ssize_t n = libarchive().archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n < 0)
                throw Failure(Problem::damaged);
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
