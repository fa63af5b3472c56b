// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include "IslandSpec/WidgetFolders.h"
#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::widgets::SharedWidgets {

namespace {

struct ArchiveDeleter {
    void operator()(archive* a) const
    {
        if (a)
            archive_free(a);
    }
};
using Archive = std::unique_ptr<archive, ArchiveDeleter>;

struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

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

void addFile(archive* zip, const std::filesystem::path& file, const std::string& name, const struct stat& info)
{
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_mtime(entry.get(), info.st_mtime, 0);
    if (S_ISDIR(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        if (archive_write_header(zip, entry.get()) != ARCHIVE_OK)
            throw Error(cannotWrite);
        return;
    }
    FD in{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0)
        throw Error(cannotWrite);
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), (info.st_mode & 0111) ? 0755 : 0644);
    archive_entry_set_size(entry.get(), info.st_size);
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK)
        throw Error(cannotWrite);
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Error(cannotWrite);
        if (n == 0)
            break;
        if (archive_write_data(zip, buffer.data(), static_cast<size_t>(n)) != n)
            throw Error(cannotWrite);
    }
}

void addTree(archive* zip, const std::filesystem::path& folder, const std::string& name)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        throw Error(cannotWrite);
    addFile(zip, folder, name + "/", info);
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error)
        throw Error(cannotWrite);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        struct stat child {};
        if (::lstat(entry.c_str(), &child) != 0)
            continue;
        const std::string childName = name + "/" + entry.filename().string();
        // Links, pipes and devices stay home: a shared widget is its plain files.
        if (S_ISDIR(child.st_mode))
            addTree(zip, entry, childName);
        else if (S_ISREG(child.st_mode))
            addFile(zip, entry, childName, child);
    }
}

void writeAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error(cannotOpen);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

void exportFolder(const std::filesystem::path& folder, const std::filesystem::path& destination)
{
    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw Error(cannotWrite);
    const auto temporary = destination.parent_path() / ("." + destination.filename().string() + "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    try {
        Archive zip(archive_write_new());
        if (!zip || archive_write_set_format_zip(zip.get()) != ARCHIVE_OK || archive_write_open_filename(zip.get(), temporary.c_str()) != ARCHIVE_OK)
            throw Error(cannotWrite);
        auto normal = folder.lexically_normal();
        if (!normal.has_filename())
            normal = normal.parent_path();
        addTree(zip.get(), normal, normal.filename().string());
        if (archive_write_close(zip.get()) != ARCHIVE_OK)
            throw Error(cannotWrite);
        std::filesystem::rename(temporary, destination);
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw Error(cannotWrite);
    }
}

std::filesystem::path unpack(const std::filesystem::path& zipFile, const std::filesystem::path& temporaryRoot, const Limits& limits)
{
    const auto target = temporaryRoot / ("import-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    std::error_code error;
    std::filesystem::create_directories(temporaryRoot, error);
    if (::mkdir(target.c_str(), 0700) != 0)
        throw Error(cannotOpen);

    Archive reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), zipFile.c_str(), 65536) != ARCHIVE_OK)
        throw Error(cannotOpen);

    std::size_t count = 0;
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw Error(cannotOpen);
        if (++count > limits.entries)
            throw Error(tooLarge);
        const char* name = archive_entry_pathname(entry);
        const std::filesystem::path relative = name ? std::filesystem::path(name).lexically_normal() : std::filesystem::path();
        const auto type = archive_entry_filetype(entry);
        // Only plain files and folders at plain relative paths; links, devices and pipes are
        // never made, and nothing lands outside the import folder.
        std::filesystem::path clean = relative;
        if (!clean.empty() && !clean.has_filename())
            clean = clean.parent_path();
        if (!isSafe(clean) || (type != AE_IFREG && type != AE_IFDIR)) {
            archive_read_data_skip(reader.get());
            continue;
        }
        const auto path = target / clean;
        // Parent folders are made here, never followed through links (none are ever made).
        std::filesystem::create_directories(type == AE_IFDIR ? path : path.parent_path(), error);
        if (error)
            throw Error(cannotOpen);
        if (type == AE_IFDIR)
            continue;
        const bool executable = (archive_entry_perm(entry) & 0100) != 0;
        FD out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0700 : 0600)};
        if (out.fd < 0) {
            archive_read_data_skip(reader.get());
            continue; // a second entry of the same name
        }
        std::array<char, 65536> buffer;
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n < 0)
                throw Error(cannotOpen);
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            if (total > limits.totalBytes)
                throw Error(tooLarge);
            writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n));
        }
    }
    if (count == 0)
        throw Error(cannotOpen);

    std::vector<std::filesystem::path> candidates{target};
    for (std::filesystem::directory_iterator it(target, error), end; !error && it != end; it.increment(error))
        candidates.push_back(it->path());
    for (const auto& candidate : candidates) {
        struct stat info {};
        if (::lstat((candidate / "widget.json").c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return candidate;
    }
    throw Error(noWidget);
}

QFuture<std::variant<std::filesystem::path, std::string>> unpackInBackground(std::filesystem::path zip, std::filesystem::path temporaryRoot)
{
    return QtConcurrent::run([zip = std::move(zip), temporaryRoot = std::move(temporaryRoot)]() -> std::variant<std::filesystem::path, std::string> {
        try {
            return unpack(zip, temporaryRoot);
        } catch (const Error& error) {
            return error.description();
        } catch (const std::exception&) {
            return std::string(cannotOpen);
        }
    });
}

std::string install(const std::filesystem::path& folder, const spec::WidgetFolders& folders, platform::Defaults& defaults,
                    WidgetRuntime& runtime)
{
    const std::string id = folders.install(folder);
    auto switches = defaults.boolMap(QStringLiteral("widgetSwitches")).value_or(QMap<QString, bool>{});
    switches.insert(QString::fromStdString(id), false);
    defaults.setBoolMap(QStringLiteral("widgetSwitches"), switches);
    runtime.reloadIfChanged(true);
    return id;
}

} // namespace tessellon::widgets::SharedWidgets
