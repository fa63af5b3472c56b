// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::app::UpdateArchive {

namespace {

struct ArchiveDeleter {
    void operator()(archive* a) const
    {
        if (a)
            archive_free(a);
    }
};
using Archive = std::unique_ptr<archive, ArchiveDeleter>;

struct FD {
    int fd = -1;
    ~FD()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A relative path of plain names: no root, no "." or "..", no empty parts.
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
            throw Error("it couldn't be unpacked (the disk may be full)");
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

const std::filesystem::path executable = "bin/tessellon";

} // namespace

bool signatureMatches(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

void unpack(const std::filesystem::path& archiveFile, const std::filesystem::path& target, const Limits& limits)
{
    if (::mkdir(target.c_str(), 0700) != 0)
        throw Error("it couldn't be unpacked");
    Archive reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), archiveFile.c_str(), 65536) != ARCHIVE_OK)
        throw Error("it isn't an archive");

    std::size_t count = 0;
    std::uint64_t total = 0;
    bool hasExecutable = false;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw Error("it is damaged");
        if (++count > limits.entries)
            throw Error("it has too many files");
        const char* name = archive_entry_pathname(entry);
        std::filesystem::path clean = name ? std::filesystem::path(name).lexically_normal() : std::filesystem::path();
        if (!clean.empty() && !clean.has_filename())
            clean = clean.parent_path();
        const auto type = archive_entry_filetype(entry);
        if (!isSafe(clean))
            throw Error("it holds a path outside its folder");
        if (type != AE_IFREG && type != AE_IFDIR)
            throw Error("it holds a link or a special file");
        const auto top = clean.begin()->string();
        if (top != "bin" && top != "share")
            throw Error("it holds files outside bin and share");
        const auto path = target / clean;
        std::error_code error;
        // Parents are made here and never followed through links: none are ever made.
        std::filesystem::create_directories(type == AE_IFDIR ? path : path.parent_path(), error);
        if (error)
            throw Error("it couldn't be unpacked");
        if (type == AE_IFDIR)
            continue;
        const bool isExecutable = (archive_entry_perm(entry) & 0100) != 0;
        FD out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, isExecutable ? 0755 : 0644)};
        if (out.fd < 0)
            throw Error("it holds a file twice");
        std::array<char, 65536> buffer;
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n < 0)
                throw Error("it is damaged");
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            if (total > limits.totalBytes)
                throw Error("it is too large");
            writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n));
        }
        // The umask may have taken bits the install tree needs.
        ::fchmod(out.fd, isExecutable ? 0755 : 0644);
        if (clean == executable)
            hasExecutable = isExecutable;
    }
    if (!hasExecutable)
        throw Error("it has no bin/tessellon program");
}

void install(const std::filesystem::path& tree, const std::filesystem::path& prefix)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(tree, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files.push_back(it->path().lexically_relative(tree));
    }
    if (error)
        throw Error("its files couldn't be read");
    std::stable_partition(files.begin(), files.end(), [](const auto& file) { return file != executable; });
    for (const auto& file : files) {
        const auto destination = prefix / file;
        std::filesystem::create_directories(destination.parent_path(), error);
        struct stat existing {};
        // A folder in the way is never replaced; links and files are, by rename.
        if (error || (::lstat(destination.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)))
            throw Error("it can't write " + destination.string());
        if (::rename((tree / file).c_str(), destination.c_str()) != 0)
            throw Error("it can't write " + destination.string());
    }
}

} // namespace tessellon::app::UpdateArchive
