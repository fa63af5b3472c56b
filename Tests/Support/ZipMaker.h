// SPDX-License-Identifier: MIT
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::testing {

// One entry of a hand-made archive: a file with its contents, or a link, folder or device.
struct ZipEntry {
    ZipEntry(std::string entryName, std::string entryContents, unsigned entryType = AE_IFREG, std::string target = {})
        : name(std::move(entryName)), contents(std::move(entryContents)), type(entryType), linkTarget(std::move(target))
    {
    }
    std::string name;
    std::string contents;
    unsigned type;
    std::string linkTarget;
};

// Writes the entries as they are, unsafe ones included, into a zip at `file`.
inline void makeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries)
{
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_filename(zip, file.c_str());
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (!e.linkTarget.empty())
            archive_entry_set_symlink(entry, e.linkTarget.c_str());
        archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.contents.size()) : 0);
        archive_write_header(zip, entry);
        if (e.type == AE_IFREG)
            archive_write_data(zip, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

} // namespace tessellon::testing
