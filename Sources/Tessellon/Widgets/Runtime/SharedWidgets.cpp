// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include "IslandSpec/FileBytes.h"
#include "IslandSpec/WidgetFolders.h"
#include "IslandSpec/WidgetReview.h"
#include "Platform/Defaults.h"
#include "Tessellon/Archive/LibArchive.h"
#include "Tessellon/Archive/SafeArchive.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellon::widgets::SharedWidgets {

namespace {

struct EntryDeleter {
    void operator()(archive_entry* e) const { libarchive().archive_entry_free(e); }
};

void addFile(archive* zip, const std::filesystem::path& file, const std::string& name, const struct stat& info)
{
    std::unique_ptr<archive_entry, EntryDeleter> entry(libarchive().archive_entry_new());
    libarchive().archive_entry_set_pathname(entry.get(), name.c_str());
    libarchive().archive_entry_set_mtime(entry.get(), info.st_mtime, 0);
    if (S_ISDIR(info.st_mode)) {
        libarchive().archive_entry_set_filetype(entry.get(), AE_IFDIR);
        libarchive().archive_entry_set_perm(entry.get(), 0755);
        if (libarchive().archive_write_header(zip, entry.get()) != ARCHIVE_OK)
            throw Error(cannotWrite);
        return;
    }
    SafeArchive::FileDescriptor in;
    try {
        in.fd = spec::openRegularFile(file);
    } catch (const std::filesystem::filesystem_error&) {
        throw Error(cannotWrite);
    }
    libarchive().archive_entry_set_filetype(entry.get(), AE_IFREG);
    libarchive().archive_entry_set_perm(entry.get(), (info.st_mode & 0111) ? 0755 : 0644);
    libarchive().archive_entry_set_size(entry.get(), info.st_size);
    if (libarchive().archive_write_header(zip, entry.get()) != ARCHIVE_OK)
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
        if (libarchive().archive_write_data(zip, buffer.data(), static_cast<size_t>(n)) != n)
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

// Why the zip was refused, naming the entry at fault as it shows on one line.
std::string refusal(const SafeArchive::Failure& failure, const Limits& limits)
{
    using Problem = SafeArchive::Problem;
    const std::string entry = "\u201C" + spec::visibleLine(failure.entry) + "\u201D";
    switch (failure.problem) {
    case Problem::notAnArchive:
        break;
    case Problem::damaged:
        return failure.entry.empty() ? "It's damaged: its entries can't be read." : "It's damaged: " + entry + " can't be read.";
    case Problem::tooManyEntries:
        return "It has more than " + std::to_string(limits.entries) + " entries, too many for a widget.";
    case Problem::tooLarge:
        return "It unpacks to more than " + std::to_string(limits.totalBytes / (1024 * 1024)) + " MB, too large for a widget.";
    case Problem::pathOutside:
        return failure.entry.empty() ? "It holds an entry without a name."
                                     : entry + " would land outside the widget's folder.";
    case Problem::linkOrSpecial:
        return entry + " is a device, pipe or socket, which a widget can't hold.";
    case Problem::fileTwice:
        return entry + " is in it twice.";
    case Problem::throughLink:
        return entry + " would be written through a link.";
    case Problem::cannotMakeFolder:
    case Problem::cannotWrite:
        return "It couldn't be unpacked here (the disk may be full).";
    }
    return cannotOpen;
}

} // namespace

void exportFolder(const std::filesystem::path& folder, const std::filesystem::path& destination)
{
    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw Error(cannotWrite);
    const auto temporary = destination.parent_path() / ("." + destination.filename().string() + "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    try {
        SafeArchive::Archive zip(libarchive().archive_write_new());
        if (!zip || libarchive().archive_write_set_format_zip(zip.get()) != ARCHIVE_OK || libarchive().archive_write_open_filename(zip.get(), temporary.c_str()) != ARCHIVE_OK)
            throw Error(cannotWrite);
        auto normal = folder.lexically_normal();
        if (!normal.has_filename())
            normal = normal.parent_path();
        addTree(zip.get(), normal, normal.filename().string());
        if (libarchive().archive_write_close(zip.get()) != ARCHIVE_OK)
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
    // A refused archive leaves nothing behind, whatever part of it was written.
    struct Cleanup {
        std::filesystem::path folder;
        bool keep = false;
        ~Cleanup()
        {
            std::error_code ignored;
            if (!keep)
                std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{target};
    SafeArchive::Rules rules;
    // A widget is its files, folders and links (the review shows where each link leads): a zip
    // with a device or a path out of its folder is not one to take in part.
    rules.strict = true;
    rules.links = true;
    rules.entries = limits.entries;
    rules.totalBytes = limits.totalBytes;
    try {
        if (SafeArchive::unpack(zipFile, target, rules) == 0)
            throw Error(cannotOpen);
    } catch (const SafeArchive::Failure& failure) {
        throw Error(refusal(failure, limits));
    }

    std::vector<std::filesystem::path> candidates{target};
    for (std::filesystem::directory_iterator it(target, error), end; !error && it != end; it.increment(error))
        candidates.push_back(it->path());
    // The listing's order is the file system's: the same zip must give the same widget everywhere.
    std::sort(candidates.begin() + 1, candidates.end());
    for (const auto& candidate : candidates) {
        // A link to a folder elsewhere is no widget folder of this zip's.
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        if (::lstat((candidate / "widget.json").c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            cleanup.keep = true;
            return candidate;
        }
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
    setImported(defaults, id, true);
    runtime.reloadIfChanged(true);
    return id;
}

bool isImported(const platform::Defaults& defaults, const std::string& id)
{
    return defaults.stringList(QString::fromLatin1(importedKey)).value_or(QStringList{}).contains(QString::fromStdString(id));
}

void setImported(platform::Defaults& defaults, const std::string& id, bool imported)
{
    QStringList ids = defaults.stringList(QString::fromLatin1(importedKey)).value_or(QStringList{});
    const QString name = QString::fromStdString(id);
    if (ids.contains(name) == imported)
        return;
    if (imported)
        ids.push_back(name);
    else
        ids.removeAll(name);
    defaults.setStringList(QString::fromLatin1(importedKey), ids);
}

bool isTrusted(const platform::Defaults& defaults, const std::string& id, bool on)
{
    return on || !isImported(defaults, id);
}

} // namespace tessellon::widgets::SharedWidgets
