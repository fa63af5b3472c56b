// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/WidgetZip.h"

#include "Tessellon/Archive/LibArchive.h"
#include "Tessellon/Archive/SafeArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <system_error>

namespace tessellon::app::WidgetZip {

namespace {

constexpr const char* cannotWrite = "Couldn't write the zip.";

struct EntryDeleter {
    void operator()(archive_entry* entry) const { libarchive().archive_entry_free(entry); }
};

// Removes the unfinished zip unless it was moved into place.
struct Unfinished {
    std::filesystem::path path;
    bool kept = false;
    ~Unfinished()
    {
        if (!kept) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

void copyData(archive* writer, const std::string& source)
{
    // O_NOFOLLOW: the entry was read as a plain file; a link put there since is not followed.
    const SafeArchive::FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0)
        throw Failure(cannotWrite);
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0)
            throw Failure(cannotWrite);
        if (got == 0)
            return;
        if (libarchive().archive_write_data(writer, buffer.data(), static_cast<size_t>(got)) != got)
            throw Failure(cannotWrite);
    }
}

} // namespace

void write(const std::filesystem::path& folder, const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        throw Failure("The widget's folder is missing.");

    Unfinished partial{file.parent_path() / ("." + file.filename().string() + ".part")};
    SafeArchive::Archive writer(libarchive().archive_write_new());
    SafeArchive::Archive disk(libarchive().archive_read_disk_new());
    if (!writer || !disk || libarchive().archive_write_set_format_zip(writer.get()) != ARCHIVE_OK
        || libarchive().archive_write_open_filename(writer.get(), partial.path.c_str()) != ARCHIVE_OK)
        throw Failure(cannotWrite);
    libarchive().archive_read_disk_set_symlink_physical(disk.get());
    libarchive().archive_read_disk_set_behavior(disk.get(),
        ARCHIVE_READDISK_NO_TRAVERSE_MOUNTS | ARCHIVE_READDISK_NO_XATTR | ARCHIVE_READDISK_NO_ACL | ARCHIVE_READDISK_NO_FFLAGS);
    libarchive().archive_read_disk_set_standard_lookup(disk.get());
    if (libarchive().archive_read_disk_open(disk.get(), folder.c_str()) != ARCHIVE_OK)
        throw Failure(cannotWrite);

    // The widget's folder is the zip's top entry: unzipped anywhere, it comes out as one folder.
    auto normal = folder.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    const std::string root = normal.string();
    const std::string prefix = root + "/";
    const std::string top = normal.filename().string();
    for (;;) {
        std::unique_ptr<archive_entry, EntryDeleter> entry(libarchive().archive_entry_new());
        const int status = libarchive().archive_read_next_header2(disk.get(), entry.get());
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw Failure(cannotWrite);
        const std::string source = libarchive().archive_entry_pathname(entry.get());
        libarchive().archive_read_disk_descend(disk.get());
        const bool isTop = source == root;
        if (!isTop && !source.starts_with(prefix))
            continue;
        const mode_t type = libarchive().archive_entry_filetype(entry.get());
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            continue;
        const std::string name = isTop ? top : top + "/" + source.substr(prefix.size());
        libarchive().archive_entry_set_pathname(entry.get(), name.c_str());
        // Whose files they were stays here.
        libarchive().archive_entry_set_uid(entry.get(), 0);
        libarchive().archive_entry_set_gid(entry.get(), 0);
        libarchive().archive_entry_set_uname(entry.get(), nullptr);
        libarchive().archive_entry_set_gname(entry.get(), nullptr);
        if (libarchive().archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            throw Failure(cannotWrite);
        if (type == AE_IFREG && libarchive().archive_entry_size(entry.get()) > 0)
            copyData(writer.get(), source);
    }
    if (libarchive().archive_write_close(writer.get()) != ARCHIVE_OK)
        throw Failure(cannotWrite);
    std::filesystem::rename(partial.path, file, error);
    if (error)
        throw Failure(cannotWrite);
    partial.kept = true;
}

} // namespace tessellon::app::WidgetZip
